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
// pixels, 1), iTime and iGlobalTime (demo seconds), iTimeDelta (this
// frame's step), iFrameRate, iFrame (the demo frames this effect was
// updated in before, drawn or not: a render of a range counts as a whole
// render does), iMouse (xy the
// cursor, zw where a button was last released, pixels from the viewport's
// lower left), iDate (year, month from 0, day, seconds since midnight),
// iSampleRate (44100), iChannel0..3 with iChannelResolution[4] and
// iChannelTime[4] (the demo time; for @music the music's own time, for a
// video effect's texture the clip's).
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
// them. A later tag changes or adds them. A value that is not numbers, a
// param the shader does not declare (or never uses) and a count that does
// not fit the uniform are warnings at the tag that gave the param.
//
// Channels: a texture by name (as the image effect finds it); `@music`, a
// 512 x 2 picture of the music at the demo time (spectrum.h: row 0 the
// spectrum, row 1 the waveform) decoded from the file `music` names, whose
// time 0 falls on demo time `musicstart` (when not given, the `start` of the
// first musicplay effect); `@frame`, the frame drawn so far in the viewport
// by the effects before this one in the draw order; `@keyboard`, the
// shader sites' 256 x 3 texture of the window's keys by browser key code
// (row 0 held, 1 pressed since the last frame, 2 toggled); `@cube:...`, a
// cube map (cube.cpp); `@previous`, this
// effect's own output of its previous frame (black at first), kept in
// floats apart from the screen so that feedback is exact (both copies
// together within FEEDBACK_BYTES_MAX). In a render's frames before its
// range, updated and not drawn, a @previous effect still runs its pass, so
// that the range starts from what a whole render has there.
//
// Passes: with `output="NAME"` the effect draws into a float texture of
// the window's size registered under that name, not on the screen; other
// effects and shaders use it by name (as a channel or a picture). A channel
// naming the pass's own output reads its previous frame, one naming an
// earlier pass in the draw order that pass's output of this frame. At most
// PASSES_MAX effects draw into outputs; a name is one pass's. `common`
// names GLSL put before the pass's own code (the sites' Common tab), read,
// checked and reloaded as the fragment file is. `site` names a shader
// site's JSON export (site.h): its buffers run as passes this effect owns,
// before its own image pass; their outputs are "<name>.<pass name>".
//
// `blend` 0 opaque, 1 alpha, 2 additive, 3 multiply; `viewport` x, y,
// width, height as fractions of the window (default the whole window).
//
// Errors never stop the demo: a shader that fails to read, compile or link
// logs "ERROR shader <name>: <file>:<line>: <message>" lines and the effect
// draws nothing until a good one comes; an unknown `@` channel does the
// same. Each is also told to the host as an error at the tag (or the
// file's line), beside the log line. The files are checked once the demo's
// clock has moved a second since the last look (by the wall clock only
// while the clock stands still, paused), so an offline render reads them at
// the same demo times however long it takes: a changed file is compiled
// again at that frame; if it fails, the last good program keeps drawing
// and its errors are logged once for that change. Nothing else is reset:
// the time is the demo's, the frame count and `@previous` go on. Under
// --watch the player leaves data/shaders/ to this reload.

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/stream.h"
#include "shader.h"

cEffect* makeShader();

namespace {

bool finite4(const vec4f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Reads one number of a comma-separated list at `at` (as atof does); false
// when the text up to the next comma is not wholly a finite number.
bool readComponent(const char* at, float& value)
{
    char* end = nullptr;
    errno = 0;
    double number = std::strtod(at, &end);
    value = float(std::atof(at));
    if (!std::isfinite(value))
        value = 0;
    if (end == at)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    return (*end == ',' || *end == 0) && std::isfinite(number) && std::isfinite(float(number));
}

} // namespace

// Puts the common code after what must lead the built source (the version
// and extension lines, the declarations of a wrapped mainImage), before
// the file's own code. Its lines count as inserted ones.
static void insertCommon(cBuiltSource& built, const std::string& common)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < built.text.size()) {
        size_t end = built.text.find('\n', start);
        if (end == std::string::npos)
            end = built.text.size();
        lines.push_back(built.text.substr(start, end - start));
        start = end + 1;
    }
    auto leads = [](const std::string& line) {
        size_t at = line.find_first_not_of(" \t\r");
        if (at == std::string::npos || line.compare(at, 2, "//") == 0)
            return true;
        if (line[at] == '#') {
            size_t word = line.find_first_not_of(" \t", at + 1);
            return word != std::string::npos &&
                   (line.compare(word, 7, "version") == 0 || line.compare(word, 9, "extension") == 0);
        }
        return line.compare(at, 10, "precision ") == 0 || line.compare(at, 25, "uniform vec3 iResolution;") == 0;
    };
    size_t at = 0;
    while (at < lines.size() && at < built.fileLines.size() && leads(lines[at]))
        ++at;
    std::string text;
    std::vector<int> fileLines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == at) {
            text += common;
            if (!common.empty() && common.back() != '\n')
                text += '\n';
            fileLines.insert(fileLines.end(),
                             size_t(std::count(common.begin(), common.end(), '\n')) + (common.back() != '\n' ? 1 : 0),
                             0);
        }
        text += lines[i] + '\n';
        fileLines.push_back(i < built.fileLines.size() ? built.fileLines[i] : 0);
    }
    built.text = text;
    built.fileLines = fileLines;
}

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
    params_[11] = {PARAM_TEXT, "output", {}};
    params_[12] = {PARAM_TEXT, "common", {}};
    params_[13] = {PARAM_TEXT, "site", {}};
    // Any param named u_<name> is a uniform of the shader's own.
    params_[14] = {PARAM_TEXT, "u_*", {}};
    for (size_t i = 0; i < PARAM_COUNT; ++i)
        pointers[i] = &params_[i];
    listed = {"shader", uint32_t(PARAM_COUNT), pointers};
}

cShader::~cShader()
{
    watchKeys(false);
    analysisClose(analysis);
}

void cShader::configure(cTag* tag)
{
    if (!tag)
        return;
    fxReadParams(&listed, tag, host);
    std::string fragment = fragmentName, vertex = vertexName, common = commonName;
    readText(tag, "fragment", fragmentName);
    readText(tag, "vertex", vertexName);
    readText(tag, "common", commonName);
    if (tag->findParam("common"))
        commonTag = tag;
    if (tag->findParam("fragment"))
        fragmentTag = tag;
    if (tag->findParam("vertex"))
        vertexTag = tag;
    if (tag->findParam("music"))
        musicTag = tag;
    if (fragment != fragmentName || vertex != vertexName || common != commonName)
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
    readOutput(tag);
    readChannels(tag);
    const char* site = nullptr;
    tag->getString("site", &site);
    if (site && !siteTried) {
        siteTried = true;
        importSite(tag, site);
    }
}

void cShader::adoptTag(const cTag* tag)
{
    fragmentTag = vertexTag = musicTag = outputTag = commonTag = tag;
    for (cChannel& c : channels)
        c.tag = tag;
    for (cUniformParam& u : uniformParams)
        u.tag = tag;
}

void cShader::importSite(cTag* tag, const char* file)
{
    auto refuse = [&](const std::string& why) {
        getLog()->print("ERROR shader %s: site %s: %s; nothing is drawn", name, file, why.c_str());
        report(FX_ERROR, tag, "site=\"%s\": %s; the shader draws nothing", file, why.c_str());
        channelError = true;
    };
    char path[DATA_PATH_MAX + 1];
    struct stat info;
    const char* refusal = nullptr;
    if (!resolveDataPathInside(file, path, &refusal)) {
        refuse(refusal ? refusal : "the name is too long for a data file");
        return;
    }
    if (std::string problem = sourceFileProblem(path); !problem.empty() || ::stat(path, &info) != 0) {
        refuse(problem.empty() ? std::string("couldn't find ") + path : problem);
        return;
    }
    if (uint64_t(info.st_size) > SITE_PROJECT_MAX) {
        refuse(std::to_string(info.st_size) + " bytes, more than the 4 MB a project may have");
        return;
    }
    cDataFile data(file);
    std::string text(data.handle ? static_cast<const char*>(data.handle) : "", data.handle ? size_t(data.size) : 0);
    std::vector<cSitePass> passes;
    std::string error;
    if (!readSiteProject(text, passes, error)) {
        refuse(error);
        return;
    }
    std::string common;
    const cSitePass* image = nullptr;
    std::vector<const cSitePass*> buffers;
    for (const cSitePass& p : passes) {
        if (p.type == "common")
            common += p.code + "\n";
        else if (p.type == "buffer")
            buffers.push_back(&p);
        else if (p.type == "image" && !image)
            image = &p;
        else
            report(FX_WARNING, tag, "site=\"%s\": the %s pass \"%s\" is not run", file, p.type.c_str(), p.name.c_str());
    }
    if (!image) {
        refuse("the project has no image pass");
        return;
    }
    if (buffers.size() + 1 > size_t(PASSES_MAX)) {
        refuse("the project has " + std::to_string(buffers.size() + 1) + " passes; at most " +
               std::to_string(PASSES_MAX) + " are run");
        return;
    }
    // The buffers' outputs first, so that every pass finds them by name.
    std::map<std::string, std::string> outputs;   // the project's id: our texture name
    for (size_t i = 0; i < buffers.size(); ++i) {
        auto pass = std::make_unique<cShader>();
        pass->host = host;
        std::snprintf(pass->name, sizeof pass->name, "%s", name);
        std::snprintf(pass->type, sizeof pass->type, "shader");
        std::string label = buffers[i]->name.empty() ? "buffer " + std::to_string(i) : buffers[i]->name;
        std::string texture = std::string(name) + "." + label.substr(0, 14);
        for (const auto& known : outputs)
            if (strcasecmp(known.second.c_str(), texture.c_str()) == 0)
                texture = std::string(name) + ".buffer" + std::to_string(i);
        siteTags.push_back(std::make_unique<cTag>());
        siteTags.back()->addParam("output", texture.c_str());
        pass->configure(siteTags.back().get());
        if (!buffers[i]->output.empty())
            outputs[buffers[i]->output] = texture;
        pass->inlineSource = buffers[i]->code;
        pass->inlineCommon = common;
        pass->fragmentName = std::string(file) + ": " + label;
        sitePasses.push_back(std::move(pass));
    }
    // Then every pass's inputs.
    // The file name of a site path ("/media/a/x.png": "x.png"), looked up
    // under data/ as any picture is; no name for a path that ends in none.
    auto basename = [](const std::string& src) {
        std::string name = src.substr(src.find_last_of('/') + 1);
        return name == "." || name == ".." ? std::string() : name;
    };
    auto wire = [&](cShader& pass, const cSitePass& from) {
        siteTags.push_back(std::make_unique<cTag>());
        cTag& t = *siteTags.back();
        for (const cSiteInput& in : from.inputs) {
            const std::string param = "channel" + std::to_string(in.channel);
            std::string value;
            if (in.ctype == "buffer" && outputs.count(in.id)) {
                value = outputs[in.id];
            } else if ((in.ctype == "texture" || in.ctype == "video") && !basename(in.src).empty()) {
                value = basename(in.src);
            } else if (in.ctype == "keyboard") {
                value = "@keyboard";
            } else if ((in.ctype == "music" || in.ctype == "musicstream") && !basename(in.src).empty()) {
                value = "@music";
                t.addParam("music", basename(in.src).c_str());
            } else if (in.ctype == "cubemap" && basename(in.src).find('.') != std::string::npos) {
                // The site's six faces: the file, then _1 to _5 beside it.
                std::string first = basename(in.src), stem = first.substr(0, first.find_last_of('.')),
                            extension = first.substr(first.find_last_of('.') + 1);
                value = "@cube:" + first;
                for (int f = 1; f < 6; ++f)
                    value += "," + stem + "_" + std::to_string(f) + "." + extension;
            } else {
                report(FX_WARNING, tag, "site=\"%s\": %s input %s of the %s pass is not taken", file, in.ctype.c_str(),
                       param.c_str(), (from.name.empty() ? from.type : from.name).c_str());
                continue;
            }
            t.addParam(param.c_str(), value.c_str());
        }
        pass.configure(&t);
        pass.adoptTag(tag);
        for (const cSiteInput& in : from.inputs) {
            pass.channels[in.channel].filter = in.filter;
            pass.channels[in.channel].wrap = in.wrap;
        }
    };
    for (size_t i = 0; i < buffers.size(); ++i)
        wire(*sitePasses[i], *buffers[i]);
    inlineSource = image->code;
    inlineCommon = common;
    fragmentName = std::string(file) + ": " + (image->name.empty() ? "image" : image->name);
    needsBuild = true;
    wire(*this, *image);
}

cShader* cShader::passNamed(const std::string& wanted) const
{
    for (int i = 0; host && !wanted.empty() && i < host->getEffectCount(); ++i) {
        cEffect* e = host->getEffect(uint32_t(i));
        if (!e || strcasecmp(e->type, "shader") != 0)
            continue;
        cShader* pass = dynamic_cast<cShader*>(e);
        if (pass && pass->outputTexture && strcasecmp(pass->outputName.c_str(), wanted.c_str()) == 0)
            return pass;
    }
    return nullptr;
}

void cShader::readOutput(cTag* tag)
{
    const char* value = nullptr;
    tag->getString("output", &value);
    if (!value || !host)
        return;
    if (outputTexture) {   // an output is named once, for the effect's life
        if (strcasecmp(value, outputName.c_str()) != 0)
            report(FX_WARNING, tag, "output=\"%s\": this pass draws into \"%s\" already; it goes on doing so", value,
                   outputName.c_str());
        return;
    }
    if (!*value)
        return;
    if (passNamed(value)) {
        getLog()->print("ERROR shader %s: output %s is another pass's output already; not drawn into", name, value);
        report(FX_ERROR, tag, "output=\"%s\" is another pass's output already; this pass draws on the screen", value);
        return;
    }
    int passes = 0;
    for (int i = 0; i < host->getEffectCount(); ++i) {
        cEffect* e = host->getEffect(uint32_t(i));
        cShader* pass = e && strcasecmp(e->type, "shader") == 0 ? dynamic_cast<cShader*>(e) : nullptr;
        passes += pass && pass->outputTexture ? 1 : 0;
    }
    if (passes >= PASSES_MAX) {
        getLog()->print("ERROR shader %s: output %s: at most %d passes draw into outputs; not drawn into", name, value,
                        PASSES_MAX);
        report(FX_ERROR, tag, "output=\"%s\": at most %d passes draw into outputs; this pass draws on the screen",
               value, PASSES_MAX);
        return;
    }
    // The host's texture is only the name: each draw points it at this pass's
    // float target of the window's size. Asked for at the smallest size the
    // host makes (a window's size is seldom a power of two, which the host
    // refuses with an error line), and black until the first draw.
    constexpr int STAND_IN_SIDE = 8;   // the smallest texture side the host makes
    outputTexture = host->createTexture(STAND_IN_SIDE, STAND_IN_SIDE, 32, false, value);
    if (!outputTexture)
        return;
    if (outputTexture->gl.id) {
        const std::vector<uint8_t> black(STAND_IN_SIDE * STAND_IN_SIDE * 4, 0);
        glBindTexture(GL_TEXTURE_2D, outputTexture->gl.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, STAND_IN_SIDE, STAND_IN_SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    outputName = value;
    outputOwnId = outputTexture->gl.id;
    outputTag = tag;
}

void cShader::resolvePass(cChannel& c)
{
    if (c.kind != CHANNEL_TEXTURE)
        return;
    if (outputTexture && strcasecmp(c.value.c_str(), outputName.c_str()) == 0) {
        c.kind = CHANNEL_PREVIOUS;   // its own output: the frame before
        c.texture = nullptr;
    } else if (cShader* pass = passNamed(c.value)) {
        c.texture = pass->outputTexture;
    }
}

void cShader::passViewport(GLint vp[4]) const
{
    const float w = host ? host->getWidth() : 0.0f, h = host ? host->getHeight() : 0.0f;
    if (outputTexture) {
        vp[0] = vp[1] = 0;
        vp[2] = GLint(w);
        vp[3] = GLint(h);
    } else {
        // As the host sets it for the draw.
        vp[0] = GLint(w * viewport.x);
        vp[1] = GLint(h * viewport.y);
        vp[2] = GLint(w * viewport.z);
        vp[3] = GLint(h * viewport.w);
    }
}

int cShader::load()
{
    int failed = 0;
    for (auto& pass : sitePasses)
        failed |= pass->load();
    // Passes named before their tag was read.
    for (int i = 0; i < CHANNELS; ++i) {
        resolvePass(channels[i]);
        if (channels[i].kind == CHANNEL_CUBE)
            makeCube(channels[i], i);
    }
    if (needsBuild)
        build();
    openMusic();
    return program && !channelError && !failed ? 0 : -1;
}

void cShader::unload()
{
    for (auto& pass : sitePasses)
        pass->unload();
    if (outputTexture) {
        // The host's texture gets its own id back; ours go below.
        outputTexture->gl.id = outputOwnId;
    }
    if (program && gl.glDeleteProgram)
        gl.glDeleteProgram(program);
    program = 0;
    frameCopy.release();
    musicTexture.release();
    keyboardTexture.release();
    watchKeys(false);
    for (cChannel& c : channels)
        releaseChannel(c);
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
    for (auto& pass : sitePasses)
        pass->update(step);
    // A frame updated and never drawn (a render's frames before its range):
    // a feedback pass still runs it, so that @previous holds what a whole
    // run has there.
    if (drawPending && program && !channelError && (uses(CHANNEL_PREVIOUS) || outputTexture))
        drawHidden();
    timeDelta = step * 0.01f;
    frame = updates++;
    drawPending = true;
    pendingTime = host ? host->getTime() : 0.0f;
    if (std::isfinite(step))
        sincePoll += std::fabs(double(step));
    stillFrames = step == 0 ? stillFrames + 1 : 0;
    auto now = std::chrono::steady_clock::now();
    const bool due = sincePoll >= POLL_SECONDS * 100 ||
                     (stillFrames >= 2 && now - lastPoll >= std::chrono::duration<double>(POLL_SECONDS));
    if (needsBuild) {
        build();
    } else if (due) {
        sincePoll = 0;
        lastPoll = now;
        if (fileStamp(fragmentName) != fragmentStamp || fileStamp(vertexName) != vertexStamp ||
            fileStamp(commonName) != commonStamp) {
            getLog()->print("effect %s: %s changed; compiling it again", name, fragmentName.c_str());
            build();
        }
    }
    openMusic();
    // The music is followed every frame the effect is updated, drawn or
    // not, so a render that starts inside a range decodes it as a play did.
    if (program && !channelError && analysis && uses(CHANNEL_MUSIC))
        updateMusic();
    if (uses(CHANNEL_KEYBOARD))
        updateKeyboard();
}

void cShader::draw()
{
    for (auto& pass : sitePasses)
        pass->draw();
    drawPending = false;
    if (!program || channelError)
        return;
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (!outputTexture) {
        drawPass(vp, host ? host->getTime() : 0.0f, true);
        return;
    }
    GLint window[4];
    passViewport(window);
    drawPass(window, host ? host->getTime() : 0.0f, true);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
}

void cShader::drawHidden()
{
    drawPending = false;
    if (!host)
        return;
    GLint vp[4];
    passViewport(vp);
    GLint was[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, was);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    drawPass(vp, pendingTime, false);
    glViewport(was[0], was[1], was[2], was[3]);
}

bool cShader::feedbackTargets(int width, int height)
{
    // Two RGBA float targets of the viewport's size, within their budget.
    const double bytes = double(width) * double(height) * 16.0;
    if (2 * bytes > double(FEEDBACK_BYTES_MAX)) {
        if (!feedbackWarned) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "@previous at %dx%d needs two float buffers of %.0f MiB each, more than the %lld MiB "
                          "both may take; nothing is drawn",
                          width, height, bytes / 1048576.0, static_cast<long long>(FEEDBACK_BYTES_MAX >> 20));
            getLog()->print("ERROR shader %s: %s", name, text);
            report(FX_ERROR, channelTag(CHANNEL_PREVIOUS) ? channelTag(CHANNEL_PREVIOUS) : outputTag, "%s", text);
        }
        feedbackWarned = true;
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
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
    const bool outOfMemory = glGetError() == GL_OUT_OF_MEMORY;
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, feedback[current].id, 0);
    if (!outOfMemory && gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        return true;
    if (!feedbackWarned) {
        char text[256];
        if (outOfMemory)
            std::snprintf(text, sizeof text,
                          "@previous at %dx%d: the GL has no memory for two float buffers of %.0f MiB each; "
                          "nothing is drawn",
                          width, height, bytes / 1048576.0);
        else
            std::snprintf(text, sizeof text, "@previous needs float render targets, which the GL refuses");
        getLog()->print("ERROR shader %s: %s", name, text);
        report(FX_ERROR, channelTag(CHANNEL_PREVIOUS) ? channelTag(CHANNEL_PREVIOUS) : outputTag, "%s", text);
    }
    feedbackWarned = true;
    // A later frame of another size tries again.
    for (cOwnTexture& t : feedback)
        t.release();
    return false;
}

void cShader::drawPass(const GLint vp[4], float time, bool toScreen)
{
    const int width = vp[2], height = vp[3];
    if (width <= 0 || height <= 0)
        return;
    if (uniformsStale)
        bindUniformParams();
    if (toScreen && uses(CHANNEL_FRAME)) {
        // What the effects before this one drew, before this one draws.
        frameCopy.ensure(width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        glBindTexture(GL_TEXTURE_2D, frameCopy.id);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, vp[0], vp[1], width, height);
    }
    if (uses(CHANNEL_MUSIC))
        updateMusic();
    const bool feedbackPass = uses(CHANNEL_PREVIOUS) || outputTexture;
    if (!toScreen && !feedbackPass)
        return;
    GLint screen = 0;
    GLboolean blending = glIsEnabled(GL_BLEND);
    if (feedbackPass) {
        // Draw into this frame's target; the other holds the previous frame.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screen);
        if (!framebuffer)
            gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, width, height);
        if (!feedbackTargets(width, height)) {
            gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screen));
            glViewport(vp[0], vp[1], width, height);
            return;
        }
        glDisable(GL_BLEND);
    }

    gl.glUseProgram(program);
    setUniforms(vp, feedbackPass, time);
    bindChannels();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    quad();
    gl.glUseProgram(0);
    bindChannels(false);
    gl.glActiveTexture(GL_TEXTURE0);

    if (feedbackPass) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(screen));
        glViewport(vp[0], vp[1], width, height);
        if (blending)
            glEnable(GL_BLEND);
        if (outputTexture) {
            // What the later passes and effects read by the output's name.
            outputTexture->gl.id = feedback[current].id;
            outputTexture->gl.width = width;
            outputTexture->gl.height = height;
        } else if (toScreen) {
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
        }
        current = 1 - current;
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void cShader::mouse(int32_t zero, uint32_t buttons, float* position)
{
    for (auto& pass : sitePasses)
        pass->mouse(zero, buttons, position);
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

void cShader::report(int kind, const cTag* at, const char* format, ...)
{
    if (!host)
        return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host->report(kind, at, "%s", text);
}

unsigned cShader::cubeChannels() const
{
    unsigned mask = 0;
    for (int i = 0; i < CHANNELS; ++i)
        mask |= channels[i].kind == CHANNEL_CUBE ? 1u << i : 0u;
    return mask;
}

const cTag* cShader::channelTag(cChannelKind kind) const
{
    for (const cChannel& c : channels)
        if (c.kind == kind)
            return c.tag;
    return nullptr;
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
        auto known = uniformIndex.find(p->name);
        if (known == uniformIndex.end()) {
            known = uniformIndex.emplace(p->name, uniformParams.size()).first;
            uniformParams.push_back({});
            uniformParams.back().name = p->name;
        }
        cUniformParam* u = &uniformParams[known->second];
        u->tag = tag;
        // One to four numbers, as the tag lookups read them (atof).
        int count = 0;
        bool numbers = true;
        const char* at = p->value;
        while (true) {
            float value = 0;
            numbers = readComponent(at, value) && numbers;
            if (count < 4)
                u->values[count] = value;
            ++count;
            at = std::strchr(at, ',');
            if (!at)
                break;
            ++at;
        }
        if (!numbers) {
            getLog()->print("effect %s: param %s is not a list of numbers (%s); read as %g,%g,%g,%g", name, p->name,
                            p->value, double(u->values[0]), double(u->values[1]), double(u->values[2]),
                            double(u->values[3]));
            report(FX_WARNING, tag, "param %s=\"%s\" is not a list of 1 to 4 numbers; what is not a number reads as 0",
                   p->name, p->value);
        }
        if (count > 4) {
            getLog()->print("effect %s: param %s has %d numbers; using the first 4", name, p->name, count);
            report(FX_WARNING, tag, "param %s has %d numbers; a uniform takes at most 4, the rest are left out",
                   p->name, count);
        }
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
        releaseChannel(c);
        c = cChannel();
        c.value = value;
        c.tag = tag;
        if (c.value.empty())
            continue;
        if (c.value[0] != '@') {
            c.kind = CHANNEL_TEXTURE;
            resolvePass(c);
            if (c.kind == CHANNEL_TEXTURE && !c.texture)
                c.texture = host ? host->getTexture(value) : nullptr;
        } else if (strcasecmp(value, "@music") == 0) {
            c.kind = CHANNEL_MUSIC;
        } else if (strcasecmp(value, "@frame") == 0) {
            c.kind = CHANNEL_FRAME;
        } else if (strcasecmp(value, "@previous") == 0) {
            c.kind = CHANNEL_PREVIOUS;
        } else if (strcasecmp(value, "@keyboard") == 0) {
            c.kind = CHANNEL_KEYBOARD;
        } else if (strncasecmp(value, "@cube:", 6) == 0) {
            c.kind = CHANNEL_CUBE;
            for (const char* at = value + 6;;) {
                const char* end = std::strchr(at, ',');
                std::string file(at, end ? size_t(end - at) : std::strlen(at));
                file.erase(0, file.find_first_not_of(" \t"));
                file.erase(file.find_last_not_of(" \t") + 1);
                c.pictures.push_back(file);
                if (!end)
                    break;
                at = end + 1;
            }
        } else {
            c.kind = CHANNEL_UNKNOWN;
            getLog()->print("ERROR shader %s: channel%d: unknown channel %s (known: @music, @frame, @previous "
                            "or a texture name); nothing is drawn",
                            name, i, value);
            report(FX_ERROR, tag,
                   "channel%d: unknown channel %s (known: @music, @frame, @previous, @keyboard or a texture name); the "
                   "shader draws nothing",
                   i, value);
        }
    }
    channelError = uses(CHANNEL_UNKNOWN);
    for (const cChannel& c : channels)
        channelError = channelError || (c.kind == CHANNEL_CUBE && c.cubeTried && !c.cube);
    // A wrapped source declares a cube channel's sampler otherwise.
    if (cubeChannels() != builtCubes)
        needsBuild = true;
    if (uses(CHANNEL_MUSIC) && musicName.empty() && !musicWarned) {
        musicWarned = true;
        getLog()->print("effect %s: @music needs the music file in a music param; the channel stays silent", name);
        report(FX_WARNING, channelTag(CHANNEL_MUSIC),
               "@music needs the music file in a music param; the channel "
               "stays silent");
    }
}

void cShader::build()
{
    needsBuild = false;
    sincePoll = 0;
    lastPoll = std::chrono::steady_clock::now();
    fragmentStamp = fileStamp(fragmentName);
    vertexStamp = fileStamp(vertexName);
    commonStamp = fileStamp(commonName);
    if (!loadShaderGL()) {
        getLog()->print("ERROR shader %s: the GL offers no shaders (GL 2.0 entry points missing)", name);
        report(FX_ERROR, fragmentTag, "the GL offers no shaders (GL 2.0 entry points missing)");
        return;
    }
    if (fragmentName.empty() && inlineSource.empty()) {
        getLog()->print("ERROR shader %s: no fragment file; give one in the fragment param", name);
        report(FX_ERROR, nullptr, "no fragment file; give one in the fragment param");
        return;
    }
    std::string fragmentText, vertexText, commonText, error;
    const struct {
        const std::string& file;
        std::string& text;
        const cTag* tag;
        const char* param;
    } files[] = {{fragmentName, fragmentText, fragmentTag, "fragment"},
                 {vertexName, vertexText, vertexTag, "vertex"},
                 {commonName, commonText, commonTag, "common"}};
    fragmentText = inlineSource;
    commonText = inlineCommon;
    for (const auto& f : files) {
        if (!f.text.empty())
            continue;   // an imported pass's own
        if ((&f == files || !f.file.empty()) && !readShaderFile(f.file, f.text, error)) {
            getLog()->print("ERROR shader %s: %s", name, error.c_str());
            report(FX_ERROR, f.tag, "%s: %s", f.param, error.c_str());
            return;
        }
    }
    const std::string defaultVersion = defaultVersionLine();
    cBuiltSource fragment;
    if (!buildFragment(fragmentText, defaultVersion, fragment, error)) {
        getLog()->print("ERROR shader %s: %s %s", name, fragmentName.c_str(), error.c_str());
        char path[DATA_PATH_MAX + 1];
        if (host && resolveDataPath(fragmentName.c_str(), path))
            host->reportAt(FX_ERROR, fragmentTag, path, 0, "%s", error.c_str());
        return;
    }
    if (!commonText.empty())
        insertCommon(fragment, commonText);
    builtCubes = cubeChannels();
    for (int i = 0; i < CHANNELS && fragment.wrapped; ++i) {
        const std::string flat = "uniform sampler2D iChannel" + std::to_string(i) + ";";
        size_t at = fragment.text.find(flat);
        if (channels[i].kind == CHANNEL_CUBE && at != std::string::npos)
            fragment.text.replace(at, flat.size(), "uniform samplerCube iChannel" + std::to_string(i) + ";");
    }
    cBuiltSource vertex = buildVertex(vertexText, vertexText.empty() ? fragment.versionLine : defaultVersion);
    GLuint made = linkProgram(name, vertex, vertexName, fragment, fragmentName, host, fragmentTag);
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
    loc.globalTime = at("iGlobalTime");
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
    // The program's active uniforms by name, read once.
    std::unordered_map<std::string, GLenum> active;
    GLint count = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char uniform[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, GLuint(i), sizeof uniform, &length, &size, &type, uniform);
        if (length > 0 && strncasecmp(uniform, "u_", 2) == 0)
            active.emplace(std::string(uniform, size_t(length)), type);
    }
    int undeclared = 0;
    for (cUniformParam& u : uniformParams) {
        u.location = -1;
        u.components = 0;
        auto found = active.find(u.name);
        if (found == active.end()) {
            // Not declared, or declared and unused: the GL drops those.
            if (++undeclared <= UNDECLARED_REPORTED)
                report(FX_WARNING, u.tag, "param %s: %s declares no uniform %s that it uses; the value goes nowhere",
                       u.name.c_str(), fragmentName.c_str(), u.name.c_str());
            continue;
        }
        const GLenum types[] = {GL_FLOAT, GL_FLOAT_VEC2, GL_FLOAT_VEC3, GL_FLOAT_VEC4};
        for (int n = 0; n < 4; ++n)
            if (found->second == types[n])
                u.components = n + 1;
        if (!u.components) {
            getLog()->print("effect %s: %s is not a float or vec type in the shader; not set", name, u.name.c_str());
            report(FX_WARNING, u.tag, "param %s: the shader's uniform is not a float, vec2, vec3 or vec4; not set",
                   u.name.c_str());
        } else if (u.components != u.count) {
            getLog()->print("effect %s: param %s gives %d numbers for a shader uniform of %d; the missing "
                            "ones are 0",
                            name, u.name.c_str(), u.count, u.components);
            report(FX_WARNING, u.tag, "param %s gives %d numbers for a shader uniform of %d; %s", u.name.c_str(),
                   u.count, u.components, u.count < u.components ? "the missing ones are 0" : "the rest are left out");
        }
        u.location = gl.glGetUniformLocation(program, u.name.c_str());
    }
    if (undeclared > UNDECLARED_REPORTED)
        report(FX_WARNING, nullptr, "%d more u_* params name no uniform that %s uses", undeclared - UNDECLARED_REPORTED,
               fragmentName.c_str());
}

cEffect* makeShader()
{
    return new cShader;
}
