// basic.h - shared pieces of the basic effect library.
//
// Every effect of the library derives from cBasicEffect, which gives it a
// param table that the host lists (the SDK's cParamTable, fx/params.h), a
// stock render state, and configure(): the declared params are read from the
// tag and checked, with one log line for each value the effect cannot use.
// Effects then react in configured(). GL is touched only in load, update,
// draw and unload, which the host calls with the demo's context current.
#pragma once
#include <GL/gl.h>

#include <cstdint>
#include <string>

#include <tessary/fx/effect.h>

// Every declared param carries one line on what it does (its unit, its
// range: the `about` of cParamTable's add functions) for the library's
// fxDescribe export: the reference and the player's listing print it.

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
    // A fault the demo maker should see: one log line, and the same text
    // told to the host's findings (FX_ERROR or FX_WARNING) at `tag`, or at
    // the tag the host works on when null.
    void finding(int kind, const cTag* tag, const char* format, ...) __attribute__((format(printf, 4, 5)));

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
