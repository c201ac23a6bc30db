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
// reset: the time is the demo's, the frame count and `@previous` go on.
#include <strings.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fx/effect.h"
#include "gl.h"
#include "matrix.h"
#include "platform/audio/analysis.h"
#include "program.h"
#include "spectrum.h"

cEffect* makeShader();

namespace {

// Text params have no type code in the SDK; the host lists this one as
// "unknown" and fxReadParams leaves it to the effect.
constexpr uint32_t PARAM_TEXT = 7;
constexpr int CHANNELS = 4;
constexpr double POLL_SECONDS = 1.0;

enum cChannelKind { CHANNEL_NONE, CHANNEL_TEXTURE, CHANNEL_MUSIC, CHANNEL_FRAME, CHANNEL_PREVIOUS, CHANNEL_UNKNOWN };

struct cChannel {
    std::string value;
    cChannelKind kind = CHANNEL_NONE;
    cTexture* texture = nullptr;
};

// A u_* param: its values and where the program wants them.
struct cUniformParam {
    std::string name;
    float values[4] = {0, 0, 0, 0};
    int count = 1;
    GLint location = -1;
    int components = 0;   // of the uniform in the program; 0: not set
};

struct cLocations {
    GLint resolution, time, timeDelta, frameRate, frame, mouse, date, sampleRate, channelTime, channelResolution;
    GLint channel[CHANNELS];
    GLint cameraPos, cameraView, cameraProjection, cameraFov, origin;
};

// A texture the effect owns.
struct cOwnTexture {
    GLuint id = 0;
    int width = 0, height = 0;

    // Makes it width x height of that format when it is not that size yet
    // (its texels undefined); true when it was (re)made.
    bool ensure(int w, int h, GLint internalFormat, GLenum format, GLenum type)
    {
        if (id && w == width && h == height)
            return false;
        if (!id)
            glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, format, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        width = w;
        height = h;
        return true;
    }
    void release()
    {
        if (id)
            glDeleteTextures(1, &id);
        id = 0;
        width = height = 0;
    }
};

bool finite4(const vec4f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

class cShader : public cEffect {
public:
    cShader()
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
        for (size_t i = 0; i < PARAM_COUNT; ++i)
            pointers[i] = &params_[i];
        listed = {"shader", uint32_t(PARAM_COUNT), pointers};
    }
    ~cShader() override { analysisClose(analysis); }

    cEffectParams* params() override { return &listed; }

    void configure(cTag* tag) override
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

    int load() override
    {
        if (needsBuild)
            build();
        openMusic();
        return program && !channelError ? 0 : -1;
    }

    void unload() override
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

    void update(float step) override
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
    }

    void draw() override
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

    void mouse(int32_t, uint32_t buttons, float* position) override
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

private:
    static constexpr size_t PARAM_COUNT = 11;

    static void readText(cTag* tag, const char* param, std::string& out)
    {
        const char* value = nullptr;
        tag->getString(param, &value);
        if (value)
            out = value;
    }

    bool uses(cChannelKind kind) const
    {
        for (const cChannel& c : channels)
            if (c.kind == kind)
                return true;
        return false;
    }

    // Every u_* param of the tag, kept across tags.
    void readUniformParams(cTag* tag)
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

    void readChannels(cTag* tag)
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

    // Reads, wraps, compiles and links the files; the program changes only
    // when that succeeds.
    void build()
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
        GLuint made = linkProgram(name, vertex, vertexName, fragment, fragmentName);
        if (!made)
            return;   // the errors are logged; the last good program stays
        if (program)
            gl.glDeleteProgram(program);
        program = made;
        findLocations();
        bindUniformParams();
        getLog()->print("effect %s: shader %s ready (%s)", name, fragmentName.c_str(), fragment.versionLine.c_str());
    }

    void findLocations()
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

    // Where each u_* param goes, by the type the program declares for it.
    void bindUniformParams()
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

    void openMusic()
    {
        if (analysis || musicTried || musicName.empty() || !uses(CHANNEL_MUSIC))
            return;
        musicTried = true;
        analysis = analysisOpen(musicName.c_str());
    }

    // The demo time at which the music's time 0 falls.
    float musicStart()
    {
        if (musicStartGiven || !host)
            return params_[9].value.f;
        for (int i = 0; i < host->getEffectCount(); ++i) {
            cEffect* e = host->getEffect(uint32_t(i));
            if (!e || strcasecmp(e->type, "musicplay") != 0)
                continue;
            cEffectParams* table = e->params();
            for (uint32_t p = 0; table && table->params && p < table->count; ++p) {
                cEffectParam* param = table->params[p];
                if (param && param->name && param->type == FX_PARAM_FLOAT && strcasecmp(param->name, "start") == 0)
                    return std::isfinite(param->value.f) ? param->value.f : 0.0f;
            }
            return 0;
        }
        return 0;
    }

    void updateMusic()
    {
        bool made = musicTexture.ensure(SPECTRUM_WIDTH, 2, GL_R32F, GL_RED, GL_FLOAT);
        double t = double(host ? host->getTime() : 0) - double(musicStart());
        if (!made && t == musicTime)
            return;
        musicTime = t;
        samples.resize(SPECTRUM_WINDOW);
        texels.resize(2 * SPECTRUM_WIDTH);
        analysisSamples(analysis, t, samples.data(), SPECTRUM_WINDOW);
        spectrum.compute(samples.data(), texels.data());
        glBindTexture(GL_TEXTURE_2D, musicTexture.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SPECTRUM_WIDTH, 2, GL_RED, GL_FLOAT, texels.data());
    }

    // The texture of a channel and its size.
    GLuint channelTexture(const cChannel& c, float size[3])
    {
        size[0] = size[1] = 0;
        size[2] = 1;
        const cOwnTexture* own = nullptr;
        switch (c.kind) {
        case CHANNEL_TEXTURE:
            if (!c.texture || !c.texture->gl.id)
                return 0;
            size[0] = float(c.texture->gl.width);
            size[1] = float(c.texture->gl.height);
            return c.texture->gl.id;
        case CHANNEL_MUSIC: own = &musicTexture; break;
        case CHANNEL_FRAME: own = &frameCopy; break;
        case CHANNEL_PREVIOUS: own = &feedback[1 - current]; break;
        default: return 0;
        }
        size[0] = float(own->width);
        size[1] = float(own->height);
        return own->id;
    }

    void bindChannels()
    {
        for (int i = 0; i < CHANNELS; ++i) {
            gl.glActiveTexture(GLenum(GL_TEXTURE0 + i));
            const cChannel& c = channels[i];
            if (c.kind == CHANNEL_TEXTURE && c.texture && c.texture->gl.id) {
                c.texture->gl.bind();   // the host's textures with their filters
                glDisable(GL_TEXTURE_2D);
                continue;
            }
            float size[3];
            glBindTexture(GL_TEXTURE_2D, channelTexture(c, size));
        }
    }

    void setUniforms(const GLint vp[4], bool ownTarget)
    {
        const float time = host ? host->getTime() : 0.0f;
        gl.glUniform3f(loc.resolution, float(vp[2]), float(vp[3]), 1.0f);
        gl.glUniform1f(loc.time, time);
        gl.glUniform1f(loc.timeDelta, timeDelta);
        gl.glUniform1f(loc.frameRate, timeDelta > 0 ? 1.0f / timeDelta : 0.0f);
        gl.glUniform1i(loc.frame, frameCount);
        gl.glUniform4f(loc.mouse, mouseAt[0], mouseAt[1], mouseAt[2], mouseAt[3]);
        gl.glUniform1f(loc.sampleRate, float(ANALYSIS_RATE));
        gl.glUniform2f(loc.origin, ownTarget ? 0.0f : float(vp[0]), ownTarget ? 0.0f : float(vp[1]));
        if (loc.date >= 0) {
            auto now = std::chrono::system_clock::now();
            std::time_t seconds = std::chrono::system_clock::to_time_t(now);
            std::tm local{};
            localtime_r(&seconds, &local);
            double fraction = std::chrono::duration<double>(now.time_since_epoch()).count();
            fraction -= std::floor(fraction);
            gl.glUniform4f(loc.date, float(local.tm_year + 1900), float(local.tm_mon), float(local.tm_mday),
                           float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction));
        }
        float times[CHANNELS], sizes[CHANNELS * 3];
        for (int i = 0; i < CHANNELS; ++i) {
            times[i] = time;
            channelTexture(channels[i], &sizes[i * 3]);
        }
        gl.glUniform1fv(loc.channelTime, CHANNELS, times);
        gl.glUniform3fv(loc.channelResolution, CHANNELS, sizes);
        for (int i = 0; i < CHANNELS; ++i)
            gl.glUniform1i(loc.channel[i], i);
        for (const cUniformParam& u : uniformParams) {
            switch (u.components) {
            case 1: gl.glUniform1f(u.location, u.values[0]); break;
            case 2: gl.glUniform2f(u.location, u.values[0], u.values[1]); break;
            case 3: gl.glUniform3f(u.location, u.values[0], u.values[1], u.values[2]); break;
            case 4: gl.glUniform4f(u.location, u.values[0], u.values[1], u.values[2], u.values[3]); break;
            default: break;
            }
        }
        if (loc.cameraPos >= 0 || loc.cameraView >= 0 || loc.cameraProjection >= 0 || loc.cameraFov >= 0)
            setCamera(vp);
    }

    // The camera as the object effect sees it (see the opening comment).
    void setCamera(const GLint vp[4])
    {
        cCamera* c = params_[2].value.camera;
        float fov = 50, znear = 0.1f, zfar = 400;
        float eye[3] = {0, 0, 6}, centre[3] = {0, 0, 0};
        vec3f rot = {0, 0, 0};
        if (c) {
            fov = c->fov;
            znear = c->znear;
            zfar = c->zfar;
            if (!(fov > 1 && fov < 179)) {   // also false for NaN
                warn("fov");
                fov = 50;
            }
            if (!(znear > 0 && std::isfinite(znear))) {
                warn("znear");
                znear = 0.1f;
            }
            if (!(zfar > znear && std::isfinite(zfar))) {
                warn("zfar");
                zfar = znear * 4000;
            }
            eye[0] = c->pos.x;
            eye[1] = c->pos.y;
            eye[2] = c->pos.z;
            centre[0] = c->lookat.x;
            centre[1] = c->lookat.y;
            centre[2] = c->lookat.z;
            rot = c->rot;
        }
        cMat4 view = rotation(rot.z, 0, 0, 1) * rotation(rot.x, 1, 0, 0) * rotation(rot.y, 0, 1, 0);
        float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
        float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(length > 1e-5f) || !std::isfinite(length)) {
            view = view * translation(-eye[0], -eye[1], -eye[2]);
        } else {
            // Straight up or down: +y cannot be up, take -z.
            float up[3] = {0, 1, 0}, down[3] = {0, 0, -1};
            view = view * lookAt(eye, centre, std::fabs(d[1]) > 0.999f * length ? down : up);
        }
        float aspect = vp[3] > 0 ? float(vp[2]) / float(vp[3]) : 1.0f;
        cMat4 projection = perspective(fov, aspect > 0 ? aspect : 1.0f, znear, zfar);
        gl.glUniform3f(loc.cameraPos, eye[0], eye[1], eye[2]);
        gl.glUniformMatrix4fv(loc.cameraView, 1, GL_FALSE, view.m);
        gl.glUniformMatrix4fv(loc.cameraProjection, 1, GL_FALSE, projection.m);
        gl.glUniform1f(loc.cameraFov, fov);
    }

    // One log line per effect and camera value, not one per frame.
    void warn(const char* what)
    {
        if (!warned.insert(what).second)
            return;
        getLog()->print("effect %s: camera %s has an unusable %s; using a default", name,
                        params_[2].value.camera->name, what);
    }

    // The viewport's quad in clip space (generic attribute 0), with texture
    // coordinates from 0 to 1.
    static void quad()
    {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 1);
        glEnd();
    }

    cRenderState state;
    cEffectParam params_[PARAM_COUNT];
    cEffectParam* pointers[PARAM_COUNT];
    cEffectParams listed;

    std::string fragmentName, vertexName, musicName;
    cChannel channels[CHANNELS];
    std::vector<cUniformParam> uniformParams;
    bool channelError = false, uniformsStale = false, musicStartGiven = false;

    GLuint program = 0;
    bool needsBuild = true;
    cLocations loc{};
    cFileStamp fragmentStamp, vertexStamp;
    std::chrono::steady_clock::time_point lastPoll;

    float timeDelta = 0;
    int frameCount = 0;
    float mouseAt[4] = {0, 0, 0, 0};
    std::set<std::string> warned;

    cOwnTexture frameCopy, musicTexture, feedback[2];
    int current = 0;   // the feedback target drawn this frame
    GLuint framebuffer = 0;
    bool feedbackWarned = false;

    cMusicAnalysis* analysis = nullptr;
    bool musicTried = false, musicWarned = false;
    double musicTime = -1e30;
    cSpectrum spectrum;
    std::vector<float> samples, texels;
};

} // namespace

cEffect* makeShader()
{
    return new cShader;
}
