// effect.h - what an effect plug-in includes: the whole effect SDK.
//
//   #include <tessary/fx/effect.h>
//
// A plug-in is a shared library that exports, with C linkage,
//
//   FX_EXPORT bool hasFX(const char* type);      // offers effects of that type?
//   FX_EXPORT cEffect* getFX(const char* type);  // a new effect, or null
//
// The player owns the effects getFX makes and destroys them through their
// own virtual destructor, so the module frees them. Two more optional exports
// serve listings (tessary --list-effects) and the script checker's
// suggestions:
//
//   FX_EXPORT const char* const* fxEffectTypes();  // the types offered, then null
//   FX_EXPORT const char* fxDescribe(const char* type, const char* param);
//       // one line on a type (param null) or on one of its declared params:
//       // what it does, its unit or range; null when there is nothing to say
//
// (cParamTable keeps such a line per param: its `about`.)
//
// Every module built with this header also carries the export
// fxModuleBuild, which the header defines on its own: the interface
// version, the sizes of the types module and player share (cEffect, cTag,
// cTexture, cCamera, ...) and the C++ library the module was built with. The
// player compares that record with its own and refuses a module that differs,
// with a log line naming what differs ("ERROR loadlibrary: %s was built with
// other shared types than this player: ..."). A module without the record
// (built without this SDK: only hasFX and getFX) still loads, with one line
// saying that its build could not be checked. FX_MODULE_VERSION(), once in a
// module, adds the older export fxInterfaceVersion for players of SDK 1.0,
// which check only the interface version.
//
// The calls the host makes into an effect, in order:
//  - The constructor runs before the effect has a host, a name or a type.
//    Then the host sets host, name and type, and calls params() once (it
//    lists the table in the log, fx/params.h).
//  - configure(tag) for every tag the script addresses to the effect by its
//    instance name, at any time: from the script, from timeline events and
//    key triggers while the demo runs, and again when a seek replays events.
//  - load() at each `load` tag, the effects in creation order, the loading
//    screen's effect (the tag's "effect" param) first. An effect added after
//    the last `load` tag is never loaded, and a script without one draws its
//    effects unloaded.
//  - The loading screen: after each load the host clears the window and
//    calls the loading effect's update(1.0) and draw() inside
//    glPushAttrib(GL_ALL_ATTRIB_BITS) / glPopAttrib, without
//    renderState->begin() and without setting a viewport (the whole window).
//  - Each frame, for each draw-order entry whose effect is enabled:
//    update(step), renderState->begin(), the viewport set from `viewport`,
//    draw(), and glPopAttrib when renderState->pushed is set. An effect twice
//    in the draw order is updated and drawn twice. Steps are in hundredths of
//    a second times the playback speed (negative while rewinding).
//  - While a frame seeks (fast-forward, rewind, a jump), effects of type
//    "musicplay" get one more update(step) before the render pass, whether
//    enabled and in the draw order or not; host->isSeeking() is true then.
//  - resize(width, height) when the window's client area changes; while it
//    runs, host->getWidth() and getHeight() still report the old size.
//  - mouse(0, buttons, position) on every mouse movement (buttons 0) and on
//    every button release, which comes twice: first as a movement (0), then
//    with the button's bit. A press never reaches effects as such: only the
//    movement call before it does.
//  - unload() and the destructor at the demo's end, in creation order. While
//    the effects are taken down, host->getEffect returns null for those
//    already destroyed.
// Every call comes on the player's one thread. load, update and draw come
// with the demo's GL context current; configure, resize, mouse and unload
// may also come after an `exit` tag has closed the window, with no context.
//
// Plug-ins link the SDK library (Tessary::fx), which holds the process-wide
// log (fxLog), the tag lookups of the script tree, the texture wrapper, the
// camera, the param helpers, the stock render state and the GL extension
// registry: one copy, shared with the player.
#pragma once
#include <cstddef>
#include <cstdint>

#include "extensions.h"
#include "format.h"
#include "host.h"
#include "log.h"
#include "params.h"
#include "resources.h"
#include "tag.h"
#include "vec.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

// The effect interface version; bumped whenever anything a module relies on
// changes layout or slot order. The SDK package's major version is this
// number: find_package(Tessary 1) finds SDKs whose modules players of
// interface version 1 load.
constexpr uint32_t FX_INTERFACE_VERSION = 1;

// The older, optional export: the interface version a module was built for.
#define FX_VERSION_SYMBOL "fxInterfaceVersion"
#define FX_MODULE_VERSION() \
    FX_EXPORT uint32_t fxInterfaceVersion() { return FX_INTERFACE_VERSION; }

// Blend modes of the stock render state.
enum : uint8_t {
    FX_BLEND_NONE = 0,       // opaque
    FX_BLEND_ALPHA = 1,      // source alpha over
    FX_BLEND_ADD = 2,        // additive
    FX_BLEND_MULTIPLY = 3,
};

// The GL state an effect draws with. begin() (the fifth virtual operation)
// saves the GL attributes, sets `pushed`, and applies the options; the host
// pops the attributes after draw. Effects may derive and do more.
class cRenderState {
public:
    bool pushed = false;       // begin() pushed the attribute stack
    uint8_t blend = FX_BLEND_NONE;
    bool depthTest = true;
    bool depthWrite = true;
    bool cullFace = false;

    virtual ~cRenderState();
    virtual void setBlend(uint8_t mode);
    virtual void setDepth(bool test, bool write);
    virtual void setCull(bool on);
    virtual int begin();
};

// The base of every effect. The host writes host, name and type at creation
// and reads renderState, enabled and viewport when it draws.
class cEffect {
public:
    cRenderState* renderState = nullptr;   // the effect's own; null draws without one
    char name[16] = {};                    // instance name
    char type[16] = {};                    // type name from the add tag
    bool enabled = true;                   // drawn only while set
    vec4f viewport = {0, 0, 1, 1};         // x, y, width, height as fractions of the window
    cDemoHost* host = nullptr;

    cEffect() = default;
    cEffect(const cEffect&) = delete;
    cEffect& operator=(const cEffect&) = delete;

    virtual ~cEffect() {}
    virtual int load() { return 0; }
    virtual void unload() {}
    virtual void update(float step) { (void)step; }
    virtual void draw() {}
    virtual void configure(cTag* tag) { (void)tag; }
    virtual void resize(int32_t width, int32_t height) { (void)width; (void)height; }
    virtual cEffectParams* params() { return nullptr; }
    // buttons released: bit 0 left, 1 middle, 2 right (0 for a movement);
    // position: x, y as fractions of the client area, 0 at the left and top.
    virtual void mouse(int32_t zero, uint32_t buttons, float* position)
    {
        (void)zero;
        (void)buttons;
        (void)position;
    }
};

// What the host reads of effects and render states directly, pinned. Both
// classes are polymorphic, where offsetof is only conditionally supported;
// GCC and Clang give the layout the platform's C++ ABI defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(cRenderState, pushed) == sizeof(void*), "the host reads the render state's flag directly");
static_assert(offsetof(cEffect, renderState) == sizeof(void*), "the host reads effects directly");
static_assert(offsetof(cEffect, name) == 2 * sizeof(void*), "the host reads effects directly");
static_assert(offsetof(cEffect, type) == 2 * sizeof(void*) + 16, "the host reads effects directly");
static_assert(offsetof(cEffect, enabled) == 2 * sizeof(void*) + 32, "the host reads effects directly");
static_assert(offsetof(cEffect, viewport) == 2 * sizeof(void*) + 36, "the host reads effects directly");
static_assert(offsetof(cEffect, host) == 2 * sizeof(void*) + 56, "the host reads effects directly");
#pragma GCC diagnostic pop

// --- The build record ------------------------------------------------------

// The C++ library a translation unit is built against, as the record names it.
#if defined(_LIBCPP_VERSION)
#define FX_CXX_TEXT_(x) #x
#define FX_CXX_TEXT(x) FX_CXX_TEXT_(x)
#define FX_CXX_LIBRARY_NAME "libc++ ABI " FX_CXX_TEXT(_LIBCPP_ABI_VERSION)
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
#define FX_CXX_LIBRARY_NAME "libstdc++ C++11 ABI"
#elif defined(__GLIBCXX__)
#define FX_CXX_LIBRARY_NAME "libstdc++ old ABI"
#else
#define FX_CXX_LIBRARY_NAME "unknown C++ library"
#endif
#if defined(_GLIBCXX_DEBUG)
#define FX_CXX_LIBRARY FX_CXX_LIBRARY_NAME ", debug mode"
#else
#define FX_CXX_LIBRARY FX_CXX_LIBRARY_NAME
#endif

// What a module was built with. Fields are only ever added at the end;
// `bytes` tells how many a module knows, and the player compares those.
struct cFxBuild {
    uint32_t bytes;              // sizeof(cFxBuild) as the module knew it
    uint32_t interfaceVersion;   // FX_INTERFACE_VERSION
    // sizeof each type module and player share
    uint32_t effect;
    uint32_t renderState;
    uint32_t effectParam;
    uint32_t effectParams;
    uint32_t paramTable;
    uint32_t tag;
    uint32_t tagParam;
    uint32_t texture;
    uint32_t glTexture;
    uint32_t camera;
    uint32_t cameraKey;
    uint32_t format;
    char cxxLibrary[48];         // FX_CXX_LIBRARY, zero-terminated
};

// The record of the code that includes this header.
constexpr cFxBuild fxThisBuild()
{
    return {sizeof(cFxBuild), FX_INTERFACE_VERSION, sizeof(cEffect), sizeof(cRenderState), sizeof(cEffectParam),
            sizeof(cEffectParams), sizeof(cParamTable), sizeof(cTag), sizeof(cTagParam), sizeof(cTexture),
            sizeof(cGLTexture), sizeof(cCamera), sizeof(cCameraKey), sizeof(cFormat), FX_CXX_LIBRARY};
}

#define FX_BUILD_SYMBOL "fxModuleBuild"
typedef void (*tFxBuild)(cFxBuild* out, uint32_t capacity);

#ifndef TESSARY_HOST
// The module's record: writes its first `capacity` bytes to `out` (the
// caller's record may be older or newer than this one; `bytes` tells). Every
// translation unit that includes this header defines it alike, and the
// linker keeps one. It keeps no state of its own: a static here would be one
// object shared by every module in the process.
extern "C" __attribute__((visibility("default"), used)) inline void fxModuleBuild(cFxBuild* out, uint32_t capacity)
{
    const cFxBuild build = fxThisBuild();
    const char* from = reinterpret_cast<const char*>(&build);
    char* to = reinterpret_cast<char*>(out);
    for (uint32_t i = 0; i < capacity && i < sizeof build; ++i)
        to[i] = from[i];
}
#endif // !TESSARY_HOST

// The export signatures.
typedef bool (*tHasFX)(const char* type);
typedef cEffect* (*tGetFX)(const char* type);
typedef uint32_t (*tFxVersion)();
#define FX_TYPES_SYMBOL "fxEffectTypes"
#define FX_DESCRIBE_SYMBOL "fxDescribe"
typedef const char* const* (*tFxTypes)();
typedef const char* (*tFxDescribe)(const char* type, const char* param);
