// params.h - the params an effect declares: their type codes, the table the
// host lists, and two helpers that read them from a tag.
//
// An effect's params() returns a cEffectParams table; the host lists it in
// the log when the effect is added ("effect:%s params:%i", then one
// "param%.2i name:%s type:%s" line per param, the type as the codes below
// name it) and never touches the values. What configure() reads is the
// effect's business; two helpers do it by the declared names:
//  - fxReadParams(table, tag, host) reads every declared param the tag gives;
//  - cParamTable builds a table, reads it and checks the values read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "tag.h"
#include "vec.h"

// Declared param type codes, with the text the log lists them by.
enum : uint32_t {
    FX_PARAM_TEXTURE = 0,   // "texture": a texture named in the script
    FX_PARAM_CAMERA = 1,    // "camera": a camera named in the script
    FX_PARAM_VEC4 = 2,      // "vec4f"
    FX_PARAM_VEC3 = 3,      // "vec3f"
    FX_PARAM_INTEGER = 4,   // "integer"
    FX_PARAM_BOOLEAN = 5,   // "boolean": an integer, not 0 = on
    FX_PARAM_FLOAT = 6,     // "float"
    FX_PARAM_TEXT = 7,      // "text": the value as written (since SDK 1.1)
};
// Any other code is listed as "unknown".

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
        const char* text;   // points into the tag; valid while the demo lives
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
// booleans (an integer, not 0 = on) and floats with the tag lookups, texts as
// a pointer to the tag's value. Params the tag does not give keep their
// values; unknown codes are left alone.
void fxReadParams(cEffectParams* table, cTag* tag, cDemoHost* host);

// A param table that keeps its params' defaults and ranges and checks what it
// reads. Declare the params in the effect's constructor; the pointers the add
// functions return stay valid as long as the table:
//
//   speed = table.addFloat("speed", 1, 0, 100);    // value, lowest, highest
//   text = table.addText("text", "", 255);          // a std::string
//   cEffectParams* params() override { return table.table(); }
//   void configure(cTag* tag) override { table.read(tag, host, name); }
//
// read() reads every param the tag gives (fxReadParams, and the text of text
// params), then checks each one it read. A value the effect cannot use gets
// one log line naming the effect, the param and what is used instead
// ("effect sq: param speed is out of range; using 100"):
//  - a number that is not finite (atof reads "nan" and "inf") takes the
//    param's default;
//  - a float or vector outside its range is clamped into it;
//  - an integer outside its range (a mode, a count) takes the default;
//  - a text longer than its limit is cut.
// `about`, where given, is one line on what the param means (its unit, its
// range), for listings; about(name) finds it again.
class cParamTable {
public:
    explicit cParamTable(const char* listName);
    cParamTable(const cParamTable&) = delete;
    cParamTable& operator=(const cParamTable&) = delete;

    cEffectParam* addFloat(const char* name, float value, float low, float high, const char* about = nullptr);
    cEffectParam* addInt(const char* name, int32_t value, int32_t low, int32_t high, const char* about = nullptr);
    cEffectParam* addBool(const char* name, bool value, const char* about = nullptr);
    cEffectParam* addVec3(const char* name, vec3f value, float low, float high, const char* about = nullptr);
    cEffectParam* addVec4(const char* name, vec4f value, float low, float high, const char* about = nullptr);
    cEffectParam* addTexture(const char* name, const char* about = nullptr);
    cEffectParam* addCamera(const char* name, const char* about = nullptr);
    std::string* addText(const char* name, const char* value, size_t maxLength, const char* about = nullptr);

    // Reads every param the tag gives and checks it (see above); `effect`
    // names the instance in the log lines.
    void read(cTag* tag, cDemoHost* host, const char* effect);
    cEffectParams* table() { return &listed; }
    // The line on a declared param (any case), or null.
    const char* about(const char* name) const;

private:
    struct cEntry {
        std::unique_ptr<cEffectParam> param;
        cEffectParam fallback;   // the default value
        float low = 0, high = 0;
        std::unique_ptr<std::string> text;
        size_t maxLength = 0;
        const char* about = nullptr;
    };
    cEffectParam* add(const cEffectParam& value, float low, float high, const char* about);
    void check(cEntry& entry, const char* effect);

    std::vector<std::unique_ptr<cEntry>> entries;
    std::vector<cEffectParam*> pointers;
    cEffectParams listed;
};

// The lens an effect projects a camera with: its fov, znear and zfar, each
// replaced where it cannot be drawn with (fov outside 1 to 179 degrees or not
// a number: 50; znear not positive and finite: 0.1; zfar not finite beyond
// znear: znear x 4000). A replaced value gets one log line per effect and
// value ("effect knot: camera orbit has an unusable fov; using a default");
// `warned` keeps which the effect has said.
struct cLens {
    float fov, znear, zfar;
};
cLens fxCameraLens(const cCamera& camera, const char* effect, std::set<std::string>* warned);
