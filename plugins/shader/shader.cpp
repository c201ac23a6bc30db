// "shader": draws a GLSL fragment shader from a data file over its viewport.
//
//   <add type="shader" name="tunnel"/>
//   <tunnel fragment="tunnel.glsl" vertex="quad.vert" camera="orbit"
//           channel0="sky.png" channel1="@music" channel2="@frame" channel3="@previous"
//           blend="0" u_glow="0.5" u_tint="1,0.5,0.2" music="tune.xm"/>
//
// `fragment` (and `vertex`, optional) name files under data/shaders/. A
// pasted shader-site source that defines `mainImage(out vec4, in vec2)` runs
// unchanged; a source with its own `main` is used as it is (program.h says
// what is added and how errors name the file's lines). Every frame the
// shader gets, by the shader sites' names: iResolution (the viewport in
// pixels, 1), iTime (demo seconds), iTimeDelta (this frame's step),
// iFrameRate, iFrame (frames this effect drew before), iMouse (xy the
// cursor, zw where a button was last released, pixels from the viewport's
// lower left), iDate (year, month from 0, day, seconds since midnight),
// iSampleRate (44100), iChannel0..3 with iChannelResolution[4] and
// iChannelTime[4] (the demo time).
//
// `camera` gives uCameraPos, uCameraView and uCameraProjection (mat4, as
// the object effect sees the camera: the view from pos to lookat turned by
// rot, the perspective of fov over the viewport's height) and uCameraFov in
// degrees; without one the view is the object effect's default, from
// (0, 0, 6) at the origin. A ray-marcher takes its rays from
// inverse(uCameraView).
//
// Params named u_* become uniforms of the type their number of comma-
// separated values gives (float, vec2, vec3, vec4); the shader declares
// them. A later tag changes or adds them.
//
// Channels: a texture by name (as the image effect finds it); `@music`, a
// 512 x 2 picture of the music at the demo time (spectrum.h: row 0 the
// spectrum, row 1 the waveform) decoded from the file `music` names, whose
// time 0 falls on demo time `musicstart` (when not given, the `start` of the
// first musicplay effect); `@frame`, the frame drawn so far in the viewport
// by the effects before this one in the draw order; `@previous`, this
// effect's own output of its previous frame (black at first), kept in
// floats apart from the screen so that feedback is exact.
//
// `blend` 0 opaque, 1 alpha, 2 additive, 3 multiply; `viewport` x, y,
// width, height as fractions of the window (default the whole window).
//
// Errors never stop the demo: a shader that fails to read, compile or link
// logs "ERROR shader <name>: <file>:<line>: <message>" lines and the effect
// draws nothing until a good one comes; an unknown `@` channel does the
// same. The files are checked about once a second: a changed file is
// compiled again at the next frame; if it fails, the last good program keeps
// drawing and its errors are logged once for that change. Nothing else is
// reset: the time is the demo's, the frame count and `@previous` go on.#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shader.h"

cEffect* makeShader();

namespace {

bool finite4(const vec4f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

} // namespace

cShader::cShader()
{
    renderState = &state;
    state.setDepth(false, false);
    params_[0] = {PARAM_TEXT, "fragment", {}};
    params_[1] = {PARAM_TEXT, "vertex", {}};
    params_[2] = {FX_PARAM_CAMERA, "camera", {}};
    static const char* const channelNames[CHANNELS] = {"channel0", "channel1", "channel2", "channel3"};
    for (int i = 0; i < CHANNELS; ++i)
        params_[3 + i] = {PARAM_TEXT, channelNames[i], {}};
    params_[7] = {FX_PARAM_INTEGER, "blend", {}};
    params_[7].value.i = FX_BLEND_NONE;
    params_[8] = {PARAM_TEXT, "music", {}};
    params_[9] = {FX_PARAM_FLOAT, "musicstart", {}};
    params_[9].value.f = 0;
    params_[10] = {FX_PARAM_VEC4, "viewport", {}};
    params_[10].value.v4 = {0, 0, 1, 1};
    // Any param named u_<name> is a uniform of the shader's own.
    params_[11] = {PARAM_TEXT, "u_*", {}};
    for (size_t i = 0; i < PARAM_COUNT; ++i)
        pointers[i] = &params_[i];
    listed = {"shader", uint32_t(PARAM_COUNT), pointers};
}

cShader::~cShader()
{
    analysisClose(analysis);
}

void cShader::configure(cTag* tag)
{
    if (!tag)
        return;
    fxReadParams(&listed, tag, host);
    std::string fragment = fragmentName, vertex = vertexName;
    readText(tag, "fragment", fragmentName);
    readText(tag, "vertex", vertexName);
    if (fragment != fragmentName || vertex != vertexName)
        needsBuild = true;
    std::string music = musicName;
    readText(tag, "music", musicName);
    if (music != musicName) {
        analysisClose(analysis);
        analysis = nullptr;
        musicTried = false;
    }
    if (tag->findParam("musicstart")) {
        musicStartGiven = true;
        if (!std::isfinite(params_[9].value.f)) {
            getLog()->print("effect %s: param musicstart is not a number; using 0", name);
            params_[9].value.f = 0;
        }
    }
    int32_t& blend = params_[7].value.i;
    if (blend < FX_BLEND_NONE || blend > FX_BLEND_MULTIPLY) {
        getLog()->print("effect %s: param blend is out of range; using 0", name);
        blend = FX_BLEND_NONE;
    }
    state.setBlend(uint8_t(blend));
    // Inside the window: the copies of the frame are the viewport's size.
    vec4f& v = params_[10].value.v4;
    if (!finite4(v) || v.x < 0 || v.y < 0 || v.z < 0 || v.w < 0 || v.x + v.z > 1.0001f ||
        v.y + v.w > 1.0001f) {
        getLog()->print("effect %s: param viewport is not inside the window; using 0,0,1,1", name);
        v = {0, 0, 1, 1};
    }
    viewport = v;
    readUniformParams(tag);
    readChannels(tag);
}

int cShader::load()
{
    if (needsBuild)
        build();
    openMusic();
    return program && !channelError ? 0 : -1;
}

void cShader::unload()
{
    if (program && gl.glDeleteProgram)
        gl.glDeleteProgram(program);
    program = 0;
    frameCopy.release();
    musicTexture.release();
    for (cOwnTexture& t : feedback)
        t.release();
    if (framebuffer && gl.glDeleteFramebuffers)
        gl.glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    analysisClose(analysis);
    analysis = nullptr;
    musicTried = false;
    needsBuild = true;
}

void cShader::update(float step)
{
    timeDelta = step * 0.01f;
    auto now = std::chrono::steady_clock::now();
    if (needsBuild) {
        build();
    } else if (now - lastPoll >= std::chrono::duration<double>(POLL_SECONDS)) {
        lastPoll = now;
        if (fileStamp(fragmentName) != fragmentStamp || fileStamp(vertexName) != vertexStamp) {
            getLog()->print("effect %s: %s changed; compiling it again", name, fragmentName.c_str());
            build();
        }
    }
    openMusic();
    // The music is followed every frame the effect is updated, drawn or
    // not, so a render that starts inside a range decodes it as a play did.
    if (program && !channelError && analysis && uses(CHANNEL_MUSIC))
        updateMusic();
}

void cShader::draw()
{
    if (!program || channelError)
        return;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    const int width = vp[2], height = vp[3];
    if (width <= 0 || height <= 0)
        return;
    if (uniformsStale)
        bindUniformParams();
    if (uses(CHANNEL_FRAME)) {
        // What the effects before this one drew, before this one draws.
        frameCopy.ensure(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        glBindTexture(GL_TEXTURE_2D, frameCopy.id);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, vp[0], vp[1], width, height);
    }
    if (uses(CHANNEL_MUSIC))
        updateMusic();
    const bool feedbackPass = uses(CHANNEL_PREVIOUS);
    GLint screen = 0;
    GLboolean blending = glIsEnabled(GL_BLEND);
    if (feedbackPass) {
        // Draw into this frame's target; the other holds the previous frame.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
        if (!framebuffer)
            gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        for (int i = 0; i < 2; ++i) {
            if (!feedback[i].ensure(width, height, GL_RGBA32F, GL_RGBA, GL_FLOAT))
                continue;
            // New (or resized): black and transparent, as at the start.
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, feedback[i].id, 0);
            GLfloat clear[4];
            glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(clear[0], clear[1], clear[2], clear[3]);
        }
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, feedback[current].id, 0);
        if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screen));
            glViewport(vp[0], vp[1], width, height);
            if (!feedbackWarned)
                getLog()->print("ERROR shader %s: @previous needs float render targets, which the GL refuses", name);
            feedbackWarned = true;
            return;
        }
        glDisable(GL_BLEND);
    }

    gl.glUseProgram(program);
    setUniforms(vp, feedbackPass);
    bindChannels();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    quad();
    gl.glUseProgram(0);
    gl.glActiveTexture(GL_TEXTURE0);

    if (feedbackPass) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screen));
        glViewport(vp[0], vp[1], width, height);
        if (blending)
            glEnable(GL_BLEND);
        // This frame's output onto the screen, as it is.
        glDisable(GL_LIGHTING);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_FOG);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, feedback[current].id);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glColor4f(1, 1, 1, 1);
        quad();
        glDisable(GL_TEXTURE_2D);
        current = 1 - current;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    ++frameCount;
}

void cShader::mouse(int32_t, uint32_t buttons, float* position)
{
    if (!position || !host || !std::isfinite(position[0]) || !std::isfinite(position[1]))
        return;
    float w = host->getWidth(), h = host->getHeight();
    mouseAt[0] = position[0] * w - viewport.x * w;
    mouseAt[1] = (1 - position[1]) * h - viewport.y * h;
    if (buttons) {
        mouseAt[2] = mouseAt[0];
        mouseAt[3] = mouseAt[1];
    }
}

void cShader::readText(cTag* tag, const char* param, std::string& out)
{
    const char* value = nullptr;
    tag->getString(param, &value);
    if (value)
        out = value;
}

bool cShader::uses(cChannelKind kind) const
{
    for (const cChannel& c : channels)
        if (c.kind == kind)
            return true;
    return false;
}

void cShader::readUniformParams(cTag* tag)
{
    for (const auto& p : tag->params) {
        if (strncasecmp(p->name, "u_", 2) != 0)
            continue;
        cUniformParam* u = nullptr;
        for (cUniformParam& known : uniformParams)
            if (known.name == p->name)
                u = &known;
        if (!u) {
            uniformParams.push_back({});
            u = &uniformParams.back();
            u->name = p->name;
        }
        // One to four numbers, as the tag lookups read them (atof).
        int count = 0;
        const char* at = p->value;
        while (true) {
            float value = float(std::atof(at));
            if (count < 4)
                u->values[count] = std::isfinite(value) ? value : 0.0f;
            ++count;
            at = std::strchr(at, ',');
            if (!at)
                break;
            ++at;
        }
        if (count > 4)
            getLog()->print("effect %s: param %s has %d numbers; using the first 4", name, p->name, count);
        u->count = count > 4 ? 4 : count;
        for (int i = u->count; i < 4; ++i)
            u->values[i] = 0;
        uniformsStale = true;
    }
}

void cShader::readChannels(cTag* tag)
{
    for (int i = 0; i < CHANNELS; ++i) {
        const char* value = nullptr;
        tag->getString(params_[3 + i].name, &value);
        if (!value)
            continue;
        cChannel& c = channels[i];
        c = cChannel();
        c.value = value;
        if (c.value.empty())
            continue;
        if (c.value[0] != '@') {
            c.kind = CHANNEL_TEXTURE;
            c.texture = host ? host->getTexture(value) : nullptr;
        } else if (strcasecmp(value, "@music") == 0) {
            c.kind = CHANNEL_MUSIC;
        } else if (strcasecmp(value, "@frame") == 0) {
            c.kind = CHANNEL_FRAME;
        } else if (strcasecmp(value, "@previous") == 0) {
            c.kind = CHANNEL_PREVIOUS;
        } else {
            c.kind = CHANNEL_UNKNOWN;
            getLog()->print("ERROR shader %s: channel%d: unknown channel %s (known: @music, @frame, @previous "
                            "or a texture name); nothing is drawn",
                            name, i, value);
        }
    }
    channelError = uses(CHANNEL_UNKNOWN);
    if (uses(CHANNEL_MUSIC) && musicName.empty() && !musicWarned) {
        musicWarned = true;
        getLog()->print("effect %s: @music needs the music file in a music param; the channel stays silent", name);
    }
}

void cShader::build()
{
    needsBuild = false;
    lastPoll = std::chrono::steady_clock::now();
    fragmentStamp = fileStamp(fragmentName);
    vertexStamp = fileStamp(vertexName);
    if (!loadShaderGL()) {
        getLog()->print("ERROR shader %s: the GL offers no shaders (GL 2.0 entry points missing)", name);
        return;
    }
    if (fragmentName.empty()) {
        getLog()->print("ERROR shader %s: no fragment file; give one in the fragment param", name);
        return;
    }
    std::string fragmentText, vertexText, error;
    if (!readShaderFile(fragmentName, fragmentText, error) ||
        (!vertexName.empty() && !readShaderFile(vertexName, vertexText, error))) {
        getLog()->print("ERROR shader %s: %s", name, error.c_str());
        return;
    }
    const std::string defaultVersion = defaultVersionLine();
    cBuiltSource fragment;
    if (!buildFragment(fragmentText, defaultVersion, fragment, error)) {
        getLog()->print("ERROR shader %s: %s %s", name, fragmentName.c_str(), error.c_str());
        return;
    }
    cBuiltSource vertex = buildVertex(vertexText, vertexText.empty() ? fragment.versionLine : defaultVersion);
    GLuint made = linkProgram(name, vertex, vertexName, fragment, fragmentName, host);
    if (!made)
        return;   // the errors are logged; the last good program stays
    if (program)
        gl.glDeleteProgram(program);
    program = made;
    findLocations();
    bindUniformParams();
    getLog()->print("effect %s: shader %s ready (%s)", name, fragmentName.c_str(), fragment.versionLine.c_str());
}

void cShader::findLocations()
{
    auto at = [this](const char* uniform) { return gl.glGetUniformLocation(program, uniform); };
    loc.resolution = at("iResolution");
    loc.time = at("iTime");
    loc.timeDelta = at("iTimeDelta");
    loc.frameRate = at("iFrameRate");
    loc.frame = at("iFrame");
    loc.mouse = at("iMouse");
    loc.date = at("iDate");
    loc.sampleRate = at("iSampleRate");
    loc.channelTime = at("iChannelTime");
    loc.channelResolution = at("iChannelResolution");
    const char* const samplers[CHANNELS] = {"iChannel0", "iChannel1", "iChannel2", "iChannel3"};
    for (int i = 0; i < CHANNELS; ++i)
        loc.channel[i] = at(samplers[i]);
    loc.cameraPos = at("uCameraPos");
    loc.cameraView = at("uCameraView");
    loc.cameraProjection = at("uCameraProjection");
    loc.cameraFov = at("uCameraFov");
    loc.origin = at("fxOrigin");
}

void cShader::bindUniformParams()
{
    uniformsStale = false;
    if (!program)
        return;
    GLint active = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    for (cUniformParam& u : uniformParams) {
        u.location = -1;
        u.components = 0;
        for (GLint i = 0; i < active; ++i) {
            char uniform[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            gl.glGetActiveUniform(program, GLuint(i), sizeof uniform, &length, &size, &type, uniform);
            if (u.name != uniform)
                continue;
            const GLenum types[] = {GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4};
            for (int n = 0; n < 4; ++n)
                if (type == types[n])
                    u.components = n + 1;
            if (!u.components)
                getLog()->print("effect %s: %s is not a float or vec type in the shader; not set", name,
                                u.name.c_str());
            else if (u.components != u.count)
                getLog()->print("effect %s: param %s gives %d numbers for a shader uniform of %d; the missing "
                                "ones are 0",
                                name, u.name.c_str(), u.count, u.components);
            u.location = gl.glGetUniformLocation(program, u.name.c_str());
        }
    }
}

cEffect* makeShader()
{
    return new cShader;
}
