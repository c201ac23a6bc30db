// What the shader sees each frame: the uniforms by the shader sites' names,
// the channels' textures (with the music's spectrum brought up to the demo
// time) and the camera's matrices.
#include <SDL.h>
#include <strings.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "matrix.h"
#include "shader.h"

void cShader::openMusic()
{
    if (analysis || musicTried || musicName.empty() || !uses(CHANNEL_MUSIC))
        return;
    // Set before the attempt, so a file that cannot be opened is tried and reported once, not on
    // each call.
    musicTried = true;
    analysis = analysisOpen(musicName.c_str());
    if (!analysis)   // the analysis logged why
        report(FX_ERROR, musicTag, "music: %s cannot be opened or decoded; @music stays silent", musicName.c_str());
}

namespace {

// The param of that name and type in an effect's table, or null.
const cEffectParam* paramOf(cEffect* e, const char* name, uint32_t type)
{
    cEffectParams* table = e->params();
    // A missing table, a table without entries and null entries all end in null, so callers need
    // only test the result.
    for (uint32_t p = 0; table && table->params && p < table->count; ++p) {
        const cEffectParam* param = table->params[p];
        if (param && param->name && param->type == type && strcasecmp(param->name, name) == 0)
            return param;
    }
    return nullptr;
}

}   // namespace

// The playback time of one channel at demo time `time`: music counts from its start, a video's
// texture from the clip's start, and the rest get the demo time unchanged.
float cShader::channelTime(const cChannel& c, float time)
{
    if (c.kind == CHANNEL_MUSIC)
        return time - musicStart();
    if (c.kind != CHANNEL_TEXTURE || !c.texture || !host)
        return time;
    // A video effect's texture: the clip's time, (T - start) x speed from
    // its first frame (a looping clip's wrap is the effect's own).
    for (int i = 0; i < host->getEffectCount(); ++i) {
        cEffect* e = host->getEffect(uint32_t(i));
        if (!e || strcasecmp(e->type, "video") != 0)
            continue;
        const cEffectParam* texture = paramOf(e, "texture", FX_PARAM_TEXT);
        // A video effect draws into the texture its parameter names or, when that is missing or
        // empty, into one named after the effect. The first effect that matches the channel's
        // texture decides.
        const char* named = texture && texture->value.text && *texture->value.text ? texture->value.text : e->name;
        if (strcasecmp(named, c.texture->name) != 0)
            continue;
        const cEffectParam* start = paramOf(e, "start", FX_PARAM_FLOAT);
        const cEffectParam* speed = paramOf(e, "speed", FX_PARAM_FLOAT);
        // With start 10 and speed 2, demo time 13 gives 6. Time 8 gives -4, which becomes 0, as
        // does a result that is not finite.
        float t = (time - (start ? start->value.f : 0.0f)) * (speed ? speed->value.f : 1.0f);
        return std::isfinite(t) && t > 0 ? t : 0.0f;
    }
    return time;
}

// The demo time at which the music begins. A given parameter wins, and it is also used when there
// is no host to ask; otherwise the first musicplay effect decides, and without one the start is 0.
float cShader::musicStart()
{
    if (musicStartGiven || !host)
        return params_[9].value.f;
    for (int i = 0; i < host->getEffectCount(); ++i) {
        cEffect* e = host->getEffect(uint32_t(i));
        if (!e || strcasecmp(e->type, "musicplay") != 0)
            continue;
        const cEffectParam* start = paramOf(e, "start", FX_PARAM_FLOAT);
        return start && std::isfinite(start->value.f) ? start->value.f : 0.0f;
    }
    return 0;
}

// Brings the two-row spectrum texture to the present music time. It passes `analysis` on without a
// test, so openMusic must have succeeded first.
void cShader::updateMusic()
{
    bool made = musicTexture.ensure(SPECTRUM_WIDTH, 2, GL_R32F, GL_RED, GL_FLOAT);
    double t = double(host ? host->getTime() : 0) - double(musicStart());
    // While the demo time stands still the texels would come out the same, so the work is skipped
    // unless ensure reported true.
    if (!made && t == musicTime)
        return;
    musicTime = t;
    samples.resize(SPECTRUM_WINDOW);
    texels.resize(2 * SPECTRUM_WIDTH);
    analysisSamples(analysis, t, samples.data(), SPECTRUM_WINDOW);
    spectrum.compute(samples.data(), texels.data());
    glBindTexture(GL_TEXTURE_2D, musicTexture.id);
    // Each texel is one four-byte float, so rows end on a multiple of four at any width. It is set
    // here because updateKeyboard leaves the alignment at 1.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SPECTRUM_WIDTH, 2, GL_RED, GL_FLOAT, texels.data());
}

namespace {

// The browsers' key code of an SDL scancode; 0 for keys they do not name.
// Letters and digits by the key the layout puts there, the rest by place.
int browserKeyCode(int scancode)
{
    // Letters go by the layout: on a French keyboard the key in the place of the American Q gives
    // SDLK_a, hence 65.
    SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + int(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + int(key - SDLK_0);
    // SDL numbers F1 to F12 in sequence, so F5 gives 112 + 4 = 116. Keypad 1 to 9 work the same
    // way, but keypad 0 follows 9 in SDL's order and so stands in the table.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return 112 + (scancode - SDL_SCANCODE_F1);
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return 97 + (scancode - SDL_SCANCODE_KP_1);
    // Left and right modifiers share a code. Callers use the codes as array indexes, so a new
    // entry must stay below KEYBOARD_KEYS.
    static const struct {
        int scancode, code;
    } others[] = {
        {SDL_SCANCODE_RETURN, 13},     {SDL_SCANCODE_ESCAPE, 27},        {SDL_SCANCODE_BACKSPACE, 8},
        {SDL_SCANCODE_TAB, 9},         {SDL_SCANCODE_SPACE, 32},         {SDL_SCANCODE_LEFT, 37},
        {SDL_SCANCODE_UP, 38},         {SDL_SCANCODE_RIGHT, 39},         {SDL_SCANCODE_DOWN, 40},
        {SDL_SCANCODE_LSHIFT, 16},     {SDL_SCANCODE_RSHIFT, 16},        {SDL_SCANCODE_LCTRL, 17},
        {SDL_SCANCODE_RCTRL, 17},      {SDL_SCANCODE_LALT, 18},          {SDL_SCANCODE_RALT, 18},
        {SDL_SCANCODE_PAGEUP, 33},     {SDL_SCANCODE_PAGEDOWN, 34},      {SDL_SCANCODE_END, 35},
        {SDL_SCANCODE_HOME, 36},       {SDL_SCANCODE_INSERT, 45},        {SDL_SCANCODE_DELETE, 46},
        {SDL_SCANCODE_KP_0, 96},       {SDL_SCANCODE_SEMICOLON, 186},    {SDL_SCANCODE_EQUALS, 187},
        {SDL_SCANCODE_COMMA, 188},     {SDL_SCANCODE_MINUS, 189},        {SDL_SCANCODE_PERIOD, 190},
        {SDL_SCANCODE_SLASH, 191},     {SDL_SCANCODE_GRAVE, 192},        {SDL_SCANCODE_LEFTBRACKET, 219},
        {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
    };
    for (const auto& o : others)
        if (o.scancode == scancode)
            return o.code;
    return 0;
}

}   // namespace

// SDL calls this as events arrive, so a key that goes down and up between two frames is still
// noted, though the keyboard state no longer shows it. Repeats are left out, or a held key would
// count as pressed again and again. SDL ignores the return value of a watch.
int cShader::keyEvent(void* self, SDL_Event* event)
{
    if (event->type == SDL_KEYDOWN && !event->key.repeat)
        if (int code = browserKeyCode(event->key.keysym.scancode))
            static_cast<cShader*>(self)->pressedSince[code] = 1;
    return 1;
}

// The guard keeps a single watch registered however often this is called. SDL holds the bare
// `this` pointer, so the watch must be off before the object goes away.
void cShader::watchKeys(bool on)
{
    if (on == watchingKeys)
        return;
    watchingKeys = on;
    if (on)
        SDL_AddEventWatch(keyEvent, this);
    else
        SDL_DelEventWatch(keyEvent, this);
}

// Refreshes the three rows of the keyboard texture: keys held now, keys pressed since the last
// update, and a toggle that flips at each press.
void cShader::updateKeyboard()
{
    watchKeys(true);
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    uint8_t held[KEYBOARD_KEYS] = {};
    for (int scancode = 0; state && scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode)
        if (state[scancode])
            if (int code = browserKeyCode(scancode))
                held[code] = 255;
    for (int k = 0; k < KEYBOARD_KEYS; ++k) {
        // Compares with the held row of the previous update, which is why keys[0] is written last.
        // A key held over three updates gives 255, 0, 0 in the pressed row and flips the toggle
        // once; a quick tap gives 255 there while its held value stays 0.
        const bool pressed = pressedSince[k] || (held[k] && !keys[0][k]);
        pressedSince[k] = 0;
        keys[1][k] = pressed ? 255 : 0;
        if (pressed)
            keys[2][k] = keys[2][k] ? 0 : 255;
        keys[0][k] = held[k];
    }
    // The filters are set before the bind below, so they count on ensure leaving its texture
    // bound. Nearest keeps neighbouring keys from blending into each other.
    if (keyboardTexture.ensure(KEYBOARD_KEYS, 3, GL_R8, GL_RED, GL_UNSIGNED_BYTE)) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(GL_TEXTURE_2D, keyboardTexture.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, KEYBOARD_KEYS, 3, GL_RED, GL_UNSIGNED_BYTE, keys);
}

// Gives the texture id of a channel and writes its size as width, height, 1. A channel without a
// texture gives id 0 and size 0, 0, 1. setUniforms calls it for the sizes alone, bindChannels for
// the id.
GLuint cShader::channelTexture(const cChannel& c, float size[3])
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
    case CHANNEL_CUBE:
        size[0] = size[1] = float(c.faceSize);
        return c.cube;
    case CHANNEL_KEYBOARD:
        own = &keyboardTexture;
        break;
    // The one of the pair that is not current: with current at 0 the shader reads feedback[1],
    // with 1 it reads feedback[0].
    case CHANNEL_PREVIOUS: own = &feedback[1 - current]; break;
    default: return 0;
    }
    size[0] = float(own->width);
    size[1] = float(own->height);
    return own->id;
}

// Puts channel i on texture unit i, the numbering setUniforms gives the samplers. With `bind`
// false it takes cube maps and sampler objects off again. Either way the last unit is left active.
void cShader::bindChannels(bool bind)
{
    for (int i = 0; i < CHANNELS; ++i) {
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + i));
        cChannel& c = channels[i];
        if (c.kind == CHANNEL_CUBE) {
            glBindTexture(GL_TEXTURE_CUBE_MAP, bind ? c.cube : 0);
            continue;
        }
        if (!bind) {
            applySampler(c, i, false);
            continue;
        }
        if (c.kind == CHANNEL_TEXTURE && c.texture && c.texture->gl.id) {
            c.texture->gl.bind();   // the host's textures with their filters
            // Shaders sample a texture whether or not this switch is on; it matters only to
            // fixed-function drawing, which would otherwise pick up the texture on this unit.
            glDisable(GL_TEXTURE_2D);
            applySampler(c, i, true);
            continue;
        }
        float size[3];
        GLuint id = channelTexture(c, size);
        glBindTexture(GL_TEXTURE_2D, id);
        if (id)
            applySampler(c, i, true);
    }
}

// Applies the channel's filter and wrap to the 2D texture bound on the active unit, so
// bindChannels binds first. A channel that names neither is left as it is.
void cShader::applySampler(cChannel& c, int unit, bool on)
{
    if (c.filter.empty() && c.wrap.empty())
        return;
    static auto genSamplers = reinterpret_cast<PFNGLGENSAMPLERSPROC>(SDL_GL_GetProcAddress("glGenSamplers"));
    static auto bindSampler = reinterpret_cast<PFNGLBINDSAMPLERPROC>(SDL_GL_GetProcAddress("glBindSampler"));
    static auto samplerParameter =
        reinterpret_cast<PFNGLSAMPLERPARAMETERIPROC>(SDL_GL_GetProcAddress("glSamplerParameteri"));
    static auto generateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(SDL_GL_GetProcAddress("glGenerateMipmap"));
    const bool objects = genSamplers && bindSampler && samplerParameter;
    if (!on) {
        // A sampler object overrides the settings of whatever texture is on its unit, so one left
        // bound would alter later drawing there.
        if (objects && c.sampler)
            bindSampler(GLuint(unit), 0);
        return;
    }
    // Magnification knows only nearest and linear, so `mag` keeps this value when "mipmap" changes
    // `min` below.
    GLint min = c.filter == "nearest" ? GL_NEAREST : GL_LINEAR, mag = min;
    if (c.filter == "mipmap" && generateMipmap) {
        // Made anew at each bind, so the smaller levels follow a texture whose picture changes.
        // Without this entry point the filter stays linear.
        generateMipmap(GL_TEXTURE_2D);
        min = GL_LINEAR_MIPMAP_LINEAR;
    }
    // The host's bind sets linear and repeat: the defaults where none is given.
    GLint wrap = c.wrap == "clamp" ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    if (!objects) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return;
    }
    // The settings are stored only when the sampler is made, so a new filter or wrap takes effect
    // once releaseChannel has deleted the old one.
    if (!c.sampler) {
        genSamplers(1, &c.sampler);
        samplerParameter(c.sampler, GL_TEXTURE_MIN_FILTER, min);
        samplerParameter(c.sampler, GL_TEXTURE_MAG_FILTER, mag);
        samplerParameter(c.sampler, GL_TEXTURE_WRAP_S, wrap);
        samplerParameter(c.sampler, GL_TEXTURE_WRAP_T, wrap);
    }
    bindSampler(GLuint(unit), c.sampler);
}

// Expects the program to be in use, since glUniform calls act on the current one. Uniforms the
// shader lacks have location -1, which the GL ignores, so most calls need no test.
void cShader::setUniforms(const GLint vp[4], bool ownTarget, float time)
{
    gl.glUniform3f(loc.resolution, float(vp[2]), float(vp[3]), 1.0f);
    gl.glUniform1f(loc.time, time);
    gl.glUniform1f(loc.globalTime, time);
    gl.glUniform1f(loc.timeDelta, timeDelta);
    gl.glUniform1f(loc.frameRate, timeDelta > 0 ? 1.0f / timeDelta : 0.0f);
    gl.glUniform1i(loc.frame, frame);
    gl.glUniform4f(loc.mouse, mouseAt[0], mouseAt[1], mouseAt[2], mouseAt[3]);
    gl.glUniform1f(loc.sampleRate, float(ANALYSIS_RATE));
    // gl_FragCoord counts from the window's corner, so a viewport at 100, 50 passes that origin
    // on. A target of its own starts at 0, 0.
    gl.glUniform2f(loc.origin, ownTarget ? 0.0f : float(vp[0]), ownTarget ? 0.0f : float(vp[1]));
    if (loc.date >= 0) {
        auto now = std::chrono::system_clock::now();
        std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        double fraction = std::chrono::duration<double>(now.time_since_epoch()).count();
        fraction -= std::floor(fraction);
        // The month counts from 0. The last value is seconds since local midnight: 13:30 and 15.25
        // seconds gives 46800 + 1800 + 15.25 = 48615.25.
        gl.glUniform4f(loc.date, float(local.tm_year + 1900), float(local.tm_mon), float(local.tm_mday),
                       float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction));
    }
    float times[CHANNELS], sizes[CHANNELS * 3];
    for (int i = 0; i < CHANNELS; ++i) {
        times[i] = channelTime(channels[i], time);
        // Each channel fills three floats, so channel 2 writes sizes[6] to sizes[8].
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

// Builds the view and projection from the camera parameter. Without a camera the eye stands at 0,
// 0, 6, looks at the origin and uses the lens values below.
void cShader::setCamera(const GLint vp[4])
{
    cCamera* c = params_[2].value.camera;
    float fov = 50, znear = 0.1f, zfar = 400;
    float eye[3] = {0, 0, 6}, centre[3] = {0, 0, 0};
    vec3f rot = {0, 0, 0};
    if (c) {
        cLens lens = fxCameraLens(*c, name, &warned);
        fov = lens.fov;
        znear = lens.znear;
        zfar = lens.zfar;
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
    // Written as a negated comparison so that a NaN length also lands here. With eye and target
    // together there is no direction to look in, so only the rotation and the eye's position
    // count.
    if (!(length > 1e-5f) || !std::isfinite(length)) {
        view = view * translation(-eye[0], -eye[1], -eye[2]);
    } else {
        // Straight up or down: +y cannot be up, take -z.
        float up[3] = {0, 1, 0}, down[3] = {0, 0, -1};
        // For an offset of 0, 5, 0.1 the length is about 5.001 and the limit about 4.996, so 5
        // exceeds it and -z serves as up. Near the vertical, +y would be almost parallel to the
        // view.
        view = view * lookAt(eye, centre, std::fabs(d[1]) > 0.999f * length ? down : up);
    }
    float aspect = vp[3] > 0 ? float(vp[2]) / float(vp[3]) : 1.0f;
    // A zero width gives aspect 0, which is replaced by 1 just as a zero height is above, so the
    // projection gets a positive ratio.
    cMat4 projection = perspective(fov, aspect > 0 ? aspect : 1.0f, znear, zfar);
    gl.glUniform3f(loc.cameraPos, eye[0], eye[1], eye[2]);
    gl.glUniformMatrix4fv(loc.cameraView, 1, GL_FALSE, view.m);
    gl.glUniformMatrix4fv(loc.cameraProjection, 1, GL_FALSE, projection.m);
    gl.glUniform1f(loc.cameraFov, fov);
}

// Draws corners from -1 to 1, which cover the viewport when the vertex stage passes them on
// unchanged. Texture coordinates run from 0, 0 at the bottom left to 1, 1 at the top right.
void cShader::quad()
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
