// media.h - shared pieces of the media effect library (model, video).
//
// Every effect of the library derives from cMediaEffect, which gives it a
// param table that the host lists, a stock render state, and configure():
// the declared params are read from the tag (fxReadParams and the tag's
// string lookup), then checked. A value the effect cannot use gets one log
// line naming the effect, the param and what is used instead: a number that
// is not finite takes the param's default, a float or vector outside its
// range is clamped into it, an integer outside its range takes the default,
// a text longer than its limit is cut. Effects then react in configured().
// GL is touched only in load, update, draw and unload (and in configure,
// which the host runs with the demo's context current too).
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fx/effect.h"

// Text params: the SDK's code, listed as "text"; read() copies the value.
constexpr uint32_t MEDIA_PARAM_TEXT = FX_PARAM_TEXT;

class cMediaParams {
public:
    explicit cMediaParams(const char* listName);
    cMediaParams(const cMediaParams&) = delete;
    cMediaParams& operator=(const cMediaParams&) = delete;

    cEffectParam* addFloat(const char* name, float value, float low, float high);
    cEffectParam* addInt(const char* name, int32_t value, int32_t low, int32_t high);
    cEffectParam* addBool(const char* name, bool value);
    cEffectParam* addVec3(const char* name, vec3f value, float low, float high);
    cEffectParam* addVec4(const char* name, vec4f value, float low, float high);
    cEffectParam* addCamera(const char* name);
    std::string* addText(const char* name, const char* value, size_t maxLength);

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
    };
    cEffectParam* add(const cEffectParam& value, float low, float high);
    void check(cEntry& entry, const char* effect);

    std::vector<std::unique_ptr<cEntry>> entries;
    std::vector<cEffectParam*> pointers;
    cEffectParams listed;
};

class cMediaEffect : public cEffect {
public:
    explicit cMediaEffect(const char* listName);
    ~cMediaEffect() override;
    void configure(cTag* tag) override;
    cEffectParams* params() override { return table.table(); }

protected:
    // Called after every configure, once the params are read and checked.
    virtual void configured() {}
    float demoTime() { return host ? host->getTime() : 0.0f; }

    cMediaParams table;
    cRenderState state;
};

// Clears the depth buffer inside the current viewport only.
void clearDepthInViewport();

// The effect types of the library and their factories.
cEffect* makeModel();
cEffect* makeVideo();
