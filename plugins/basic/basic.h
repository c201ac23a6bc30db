// basic.h - shared pieces of the basic effect library.
//
// Every effect of the library derives from cBasicEffect, which gives it a
// param table that the host lists, a stock render state, and configure():
// the declared params are read from the tag (fxReadParams and the tag's
// string lookup), then checked. A value the effect cannot use gets one log
// line naming the effect, the param and what is used instead:
//  - a number that is not finite (atof reads "nan" and "inf") takes the
//    param's default;
//  - a float or vector outside its range is clamped into it;
//  - an integer outside its range (a mode, a count) takes the default;
//  - a text longer than its limit is cut.
// Effects then react in configured(). GL is touched only in load, update,
// draw and unload, which the host calls with the demo's context current.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/effect.h"

// Text params have no code of their own in the SDK: the host lists this one
// as "unknown", fxReadParams leaves it alone and configure reads it.
constexpr uint32_t PARAM_TEXT = 7;

// Every declared param carries one line on what it does (its unit, its
// range) for the library's fxDescribe export: the reference and the player's
// listing print it.

class cParamTable {
public:
    explicit cParamTable(const char* listName);
    cParamTable(const cParamTable&) = delete;
    cParamTable& operator=(const cParamTable&) = delete;

    cEffectParam* addFloat(const char* name, float value, float low, float high, const char* about);
    cEffectParam* addInt(const char* name, int32_t value, int32_t low, int32_t high, const char* about);
    cEffectParam* addBool(const char* name, bool value, const char* about);
    cEffectParam* addVec3(const char* name, vec3f value, float low, float high, const char* about);
    cEffectParam* addVec4(const char* name, vec4f value, float low, float high, const char* about);
    cEffectParam* addTexture(const char* name, const char* about);
    cEffectParam* addCamera(const char* name, const char* about);
    std::string* addText(const char* name, const char* value, size_t maxLength, const char* about);
    // The line on a declared param (any case), or null.
    const char* about(const char* name) const;

    // Reads every param the tag gives and checks it (see above); `effect`
    // names the instance in the log lines.
    void read(cTag* tag, cDemoHost* host, const char* effect);
    cEffectParams* table() { return &listed; }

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

class cBasicEffect : public cEffect {
public:
    explicit cBasicEffect(const char* listName);
    ~cBasicEffect() override;
    void configure(cTag* tag) override;
    cEffectParams* params() override { return table.table(); }
    const char* describe(const char* param) const { return table.about(param); }

protected:
    // Called after every configure, once the params are read and checked.
    virtual void configured() {}
    float demoTime() { return host ? host->getTime() : 0.0f; }

    cParamTable table;
    cRenderState state;
};

// Sets pixel coordinates over the current GL viewport (origin lower left)
// for the life of the object, and restores both matrices after.
class cPixelSpace {
public:
    cPixelSpace();
    ~cPixelSpace();
    cPixelSpace(const cPixelSpace&) = delete;
    cPixelSpace& operator=(const cPixelSpace&) = delete;
    int x = 0, y = 0, width = 1, height = 1;   // the viewport in window pixels
};

// A textured quad of w by h pixels centred on the current origin.
void drawQuad(float w, float h, float u1 = 1, float v1 = 1);

// A smallest power of two not below n (for textures on GL 1.1).
int powerOfTwo(int n);

// The effect types of the library and their factories.
cEffect* makeClear();
cEffect* makeImage();
cEffect* makeObject();
cEffect* makeText();
cEffect* makeLoadBar();
cEffect* makeMusicPlay();
cEffect* makeCapture();
cEffect* makePlasma();
cEffect* makeNote();
