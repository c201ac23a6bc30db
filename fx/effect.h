// effect.h - what an effect plug-in includes: the whole effect SDK.
//
// A plug-in is a shared library that exports, with C linkage,
//
//   FX_EXPORT bool hasFX(const char* type);      // offers effects of that type?
//   FX_EXPORT cEffect* getFX(const char* type);  // a new effect, or null
//
// and, optionally, FX_MODULE_VERSION() once, which reports the interface
// version it was built against; the player refuses a module whose version
// differs from its own. Two more optional exports serve listings
// (tessary --list-effects) and the script checker's suggestions:
//
//   FX_EXPORT const char* const* fxEffectTypes();  // the types offered, then null
//   FX_EXPORT const char* fxDescribe(const char* type, const char* param);
//       // one line on a type (param null) or on one of its declared params:
//       // what it does, its unit or range; null when there is nothing to say The player owns the effects getFX makes and destroys
// them through their own virtual destructor, so the module frees them.
//
// Call order the host keeps for each effect: constructor (no host, name or
// type yet); host, name and type set; params() once; configure() for every
// tag the script addresses to the effect by its instance name, at any time;
// load() at each `load` tag; per frame, while in the draw order and enabled:
// update(step), renderState->begin(), viewport set, draw(), and glPopAttrib
// when renderState->pushed is set; resize() and mouse() on window changes;
// unload() and the destructor at the demo's end. Steps are in hundredths of
// a second times the playback speed.
//
// Plug-ins link the SDK library (Tessary::fx), which holds the process-wide
// log (getLog()->print), the tag lookups of the script tree, the texture
// wrapper and the render state: one copy shared with the player.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/log.h"
#include "fx/format.h"
#include "fx/host.h"
#include "fx/resources.h"
#include "script/script.h"
#include "script/vec.h"

#define FX_EXPORT extern "C" __attribute__((visibility("default")))

// The effect interface version; bumped whenever anything a module relies on
// changes layout or slot order.
constexpr uint32_t FX_INTERFACE_VERSION = 1;

// The optional third export: the version a module was built against.
#define FX_VERSION_SYMBOL "fxInterfaceVersion"
#define FX_MODULE_VERSION() \
    FX_EXPORT uint32_t fxInterfaceVersion() { return FX_INTERFACE_VERSION; }

// Declared param type codes, as the log lists them.
enum : uint32_t {
    FX_PARAM_TEXTURE = 0,
    FX_PARAM_CAMERA = 1,
    FX_PARAM_VEC4 = 2,
    FX_PARAM_VEC3 = 3,
    FX_PARAM_INTEGER = 4,
    FX_PARAM_BOOLEAN = 5,
    FX_PARAM_FLOAT = 6,
};

// One declared param: the host reads type and name; the value behind them is
// the effect's own.
struct cEffectParam {
    uint32_t type;
    const char* name;
    union {
        cTexture* texture;
        cCamera* camera;
        vec4f v4;
        vec3f v3;
        int32_t i;
        bool b;
        float f;
    } value;
};

// The table params() returns; it belongs to the effect.
struct cEffectParams {
    const char* name;
    uint32_t count;
    cEffectParam** params;
};

static_assert(offsetof(cEffectParam, type) == 0, "the host reads param tables directly");
static_assert(offsetof(cEffectParam, name) == sizeof(void*), "the host reads param tables directly");
static_assert(offsetof(cEffectParams, name) == 0, "the host reads param tables directly");
static_assert(offsetof(cEffectParams, count) == sizeof(void*), "the host reads param tables directly");
static_assert(offsetof(cEffectParams, params) == 2 * sizeof(void*), "the host reads param tables directly");

// Reads every declared param that the tag gives, by its declared name (any
// case): textures and cameras by name through the host, vectors, integers,
// booleans (an integer, not 0 = on) and floats with the tag lookups. Params
// the tag does not give keep their values.
void fxReadParams(cEffectParams* table, cTag* tag, cDemoHost* host);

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

// The export signatures.
typedef bool (*tHasFX)(const char* type);
typedef cEffect* (*tGetFX)(const char* type);
typedef uint32_t (*tFxVersion)();
#define FX_TYPES_SYMBOL "fxEffectTypes"
#define FX_DESCRIBE_SYMBOL "fxDescribe"
typedef const char* const* (*tFxTypes)();
typedef const char* (*tFxDescribe)(const char* type, const char* param);
