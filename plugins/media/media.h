// media.h - shared pieces of the media effect library (model, video).
//
// Every effect of the library derives from cMediaEffect, which gives it a
// param table that the host lists (the SDK's cParamTable, fx/params.h), a
// stock render state, and configure(): the declared params are read from the
// tag and checked, with one log line for each value the effect cannot use.
// Effects then react in configured().
// GL is touched only in load, update, draw and unload (and in configure,
// which the host runs with the demo's context current too).
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <string>

#include <tessary/fx/effect.h>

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
    // Whether loads are waited for (an offline render, a check).
    bool offline() { return host && host->isOffline(); }
    // A fault with the effect's file: its log line, and the same finding
    // through the host at the tag that named the file (an error: something
    // is left out of the show).
    void fileFault(const char* what, const std::string& file, const std::string& why, const char* consequence);

    const cTag* fileTag = nullptr;   // the last tag that set `file`

    cParamTable table;
    cRenderState state;
};

// Clears the depth buffer inside the current viewport only.
void clearDepthInViewport();

// The effect types of the library and their factories.
cEffect* makeModel();
cEffect* makeVideo();
