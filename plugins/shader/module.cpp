// The shader effect library's exports: one effect type, "shader", with the
// lines the player's reference lists for it and its params.
#include <strings.h>

#include "checker.h"
#include "fx/effect.h"

cEffect* makeShader();

namespace {

const char* const TYPES[] = {"shader", nullptr};

const char* const ABOUT =
    "draws a GLSL fragment shader from a file of data/shaders/ over its viewport; a shader-site source that "
    "defines mainImage runs unchanged. Every frame it sets the shader sites' uniforms: iResolution (vec3, the "
    "viewport in pixels, 1), iTime (seconds of demo time), iTimeDelta (seconds, this frame's step), iFrameRate "
    "(frames a second), iFrame (frames this effect drew before), iMouse (vec4, pixels from the viewport's lower "
    "left: xy the cursor, zw where a button was last released), iDate (year, month from 0, day, seconds since "
    "midnight), iSampleRate (44100 Hz), iChannel0 to iChannel3 (the channels) with iChannelResolution[4] (pixels) "
    "and iChannelTime[4] (seconds of demo time); with a camera also uCameraPos, uCameraView and uCameraProjection "
    "(mat4) and uCameraFov (degrees). Channels: a texture by name, @music (512 x 2: row 0 the music's spectrum, "
    "row 1 its waveform), @frame (the frame drawn so far in the viewport) or @previous (this effect's own output "
    "of its previous frame, black at first)";

struct cParamAbout {
    const char* param;
    const char* about;
};

const cParamAbout PARAMS[] = {
    {"fragment", "the fragment shader: a GLSL file under data/shaders/"},
    {"vertex", "a vertex shader under data/shaders/, optional"},
    {"camera", "the camera whose view the shader gets (uCameraPos, uCameraView, uCameraProjection, uCameraFov); "
               "without one, from (0, 0, 6) at the origin"},
    {"channel0", "iChannel0: a texture by name, @music, @frame or @previous"},
    {"channel1", "iChannel1: a texture by name, @music, @frame or @previous"},
    {"channel2", "iChannel2: a texture by name, @music, @frame or @previous"},
    {"channel3", "iChannel3: a texture by name, @music, @frame or @previous"},
    {"blend", "0 opaque, 1 alpha, 2 additive, 3 multiply"},
    {"music", "the music file under data/music/ that @music shows"},
    {"musicstart", "the demo time, in seconds, where that music's time 0 falls; when not given, the start of the "
                   "first musicplay effect"},
    {"viewport", "x, y, width, height as fractions of the window (origin lower left); 0,0,1,1"},
    {"u_*", "u_NAME: a uniform the shader declares, a float, vec2, vec3 or vec4 by the count of its comma-separated "
            "numbers"},
};

} // namespace

FX_EXPORT bool hasFX(const char* type)
{
    return type && strcasecmp(type, "shader") == 0;
}

FX_EXPORT cEffect* getFX(const char* type)
{
    return hasFX(type) ? makeShader() : nullptr;
}

// A test seam, not part of the SDK: the shader checker's time and memory
// limits (0: the defaults).
FX_EXPORT void shaderCheckLimits(double seconds, double memoryBytes)
{
    setShaderCheckLimits(seconds, memoryBytes > 0 ? uint64_t(memoryBytes) : 0);
}

FX_MODULE_VERSION()

FX_EXPORT const char* const* fxEffectTypes()
{
    return TYPES;
}

FX_EXPORT const char* fxDescribe(const char* type, const char* param)
{
    if (!hasFX(type))
        return nullptr;
    if (!param)
        return ABOUT;
    for (const cParamAbout& p : PARAMS)
        if (strcasecmp(p.param, param) == 0)
            return p.about;
    return nullptr;
}
