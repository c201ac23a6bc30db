// The shader effect library's exports: one effect type, "shader", with the
// lines the player's reference lists for it and its params.
#include <strings.h>

#include "checker.h"
#include "fx/effect.h"

// Declared here by hand, so its definition must keep exactly this signature. getFX hands the new
// effect straight to its caller.
cEffect* makeShader();

namespace {

// fxEffectTypes hands out this array without a count, so the closing nullptr is what tells a
// reader where to stop. A further type goes before it and must also be known to hasFX, getFX and
// fxDescribe.
const char* const TYPES[] = {"shader", nullptr};

// One string made of adjacent literals, which the compiler joins with nothing between them: each
// piece that ends inside a sentence needs its own trailing space.
const char* const ABOUT =
    "draws a GLSL fragment shader from a file of data/shaders/ over its viewport; a shader-site source that "
    "defines mainImage runs unchanged. Every frame it sets the shader sites' uniforms: iResolution (vec3, the "
    "viewport in pixels, 1), iTime and iGlobalTime (seconds of demo time), iTimeDelta (seconds, this frame's step), "
    "iFrameRate (frames a second), iFrame (the demo frames this effect took part in before, drawn or not, so that a "
    "render of a range counts as a whole one), iMouse (vec4, pixels from the viewport's lower "
    "left: xy the cursor, zw where a button was last released), iDate (year, month from 0, day, seconds since "
    "midnight), iSampleRate (44100 Hz), iChannel0 to iChannel3 (the channels) with iChannelResolution[4] (pixels) "
    "and iChannelTime[4] (seconds of demo time; the music's own time for @music, the clip's for a video effect's "
    "texture); with a camera also uCameraPos, uCameraView and uCameraProjection "
    "(mat4) and uCameraFov (degrees). Channels: a texture by name, @music (512 x 2: row 0 the music's spectrum, "
    "row 1 its waveform), @frame (the frame drawn so far in the viewport), @keyboard (256 x 3: the keys by browser "
    "key code, row 0 held, 1 pressed since the last frame, 2 toggled), @cube:FILE or @cube:PX,NX,PY,NY,PZ,NZ (a cube "
    "map, from one picture of six faces in a cross or strip, or six) or @previous (this effect's own output "
    "of its previous frame, black at first); a texture that names a pass's output reads that pass";

// One row of the help table: `param` is the key fxDescribe compares, `about` the text it returns.
struct cParamAbout {
    const char* param;
    const char* about;
};

// fxDescribe searches this from the top and compares whole names. The last key is compared as the
// literal text "u_*", not as a pattern, so asking for "u_speed" finds no row.
const cParamAbout PARAMS[] = {
    {"fragment", "the fragment shader: a GLSL file under data/shaders/"},
    {"vertex", "a vertex shader under data/shaders/, optional"},
    {"camera", "the camera whose view the shader gets (uCameraPos, uCameraView, uCameraProjection, uCameraFov); "
               "without one, from (0, 0, 6) at the origin"},
    {"channel0", "iChannel0: a texture or a pass's output by name, @music, @frame, @keyboard, @cube:... or @previous"},
    {"channel1", "iChannel1: a texture or a pass's output by name, @music, @frame, @keyboard, @cube:... or @previous"},
    {"channel2", "iChannel2: a texture or a pass's output by name, @music, @frame, @keyboard, @cube:... or @previous"},
    {"channel3", "iChannel3: a texture or a pass's output by name, @music, @frame, @keyboard, @cube:... or @previous"},
    {"blend", "0 opaque, 1 alpha, 2 additive, 3 multiply"},
    {"music", "the music file under data/music/ that @music shows"},
    {"musicstart", "the demo time, in seconds, where that music's time 0 falls; when not given, the start of the "
                   "first musicplay effect"},
    {"viewport", "x, y, width, height as fractions of the window (origin lower left); 0,0,1,1"},
    {"output", "the name of a float texture of the window's size that this pass draws into instead of the screen, "
               "for later passes and other effects; at most 8 passes"},
    {"common", "GLSL under data/shaders/ put before this pass's own code, as a shader site's Common tab"},
    {"site", "a shader site's JSON export of a project under data/ (at most 4 MB), every pass of it run by this "
             "effect with its inputs wired"},
    {"u_*", "u_NAME: a uniform the shader declares, a float, vec2, vec3 or vec4 by the count of its comma-separated "
            "numbers"},
};

} // namespace

FX_EXPORT bool hasFX(const char* type)
{
    // The null test comes first because strcasecmp needs two real strings. Case is ignored, so
    // "Shader" and "SHADER" name the same type.
    return type && strcasecmp(type, "shader") == 0;
}

FX_EXPORT cEffect* getFX(const char* type)
{
    // Asks hasFX rather than comparing again, so both exports accept the same spellings; null or
    // another type gives nullptr and creates nothing.
    return hasFX(type) ? makeShader() : nullptr;
}

// A test seam, not part of the SDK: the shader checker's time and memory
// limits (0: the defaults).
FX_EXPORT void shaderCheckLimits(double seconds, double memoryBytes)
{
    // Zero, a negative number or NaN fails the comparison and becomes 0, since converting a
    // negative double to uint64_t is undefined. `seconds` is passed on as it came.
    setShaderCheckLimits(seconds, memoryBytes > 0 ? uint64_t(memoryBytes) : 0);
}

FX_MODULE_VERSION()

FX_EXPORT const char* const* fxEffectTypes()
{
    // The array has static storage: the caller must not free it, and it lasts as long as the
    // library stays loaded.
    return TYPES;
}

FX_EXPORT const char* fxDescribe(const char* type, const char* param)
{
    // The type is tested before anything else, so a foreign type gets nullptr even when `param` is
    // a name from the table.
    if (!hasFX(type))
        return nullptr;
    // A null `param` asks about the effect itself. This must precede the loop, which passes
    // `param` to strcasecmp.
    if (!param)
        return ABOUT;
    for (const cParamAbout& p : PARAMS)
        if (strcasecmp(p.param, param) == 0)
            return p.about;
    // nullptr here means the type is known but the param is not, for example "channel4".
    return nullptr;
}
