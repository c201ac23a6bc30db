// An example effect module: one effect type, "spinner", a square of one
// colour that turns about the centre of its viewport.
//
// Script use:
//   <loadplugin file="./libexample_fx.so"/>
//   <add type="spinner" name="sq"/>
//   <sq color="1,0.5,0,1" speed="90" size="0.5" clear="1"/>
//   <draworder effect="sq"/>
//
// The tag named like the instance ("sq") reaches configure().
// It shows the whole contract of a plug-in: the two exports and the version
// export, declared params read with fxReadParams, the log, a render state,
// and plain GL drawing into the viewport the host has set.
#include <GL/gl.h>
#include <strings.h>

#include "fx/effect.h"

namespace {

class cSpinner : public cEffect {
public:
    cSpinner()
    {
        // The stock render state: blend by alpha, no depth test. The host calls
        // begin() before draw() and pops the attributes it pushed afterwards.
        state.setBlend(FX_BLEND_ALPHA);
        state.setDepth(false, false);
        renderState = &state;
        color.value.v4 = {1, 1, 1, 1};
        speed.value.f = 45;
        size.value.f = 0.5f;
        clear.value.b = false;
    }

    cEffectParams* params() override { return &table; }

    void configure(cTag* tag) override
    {
        // Every declared param the tag gives, by name; the others keep their values.
        fxReadParams(&table, tag, host);
        const vec4f& c = color.value.v4;
        getLog()->print("spinner %s: color %.2f,%.2f,%.2f,%.2f speed %.1f size %.2f clear %i", name, double(c.x),
                        double(c.y), double(c.z), double(c.w), double(speed.value.f), double(size.value.f),
                        int(clear.value.b));
    }

    int load() override
    {
        angle = 0;
        return 0;
    }

    // step: hundredths of a second times the playback speed.
    void update(float step) override { angle += speed.value.f * step * 0.01f; }

    void draw() override
    {
        if (!drawn) {
            drawn = true;
            getLog()->print("spinner %s: first frame at %.2f s in %gx%g", name, double(host->getTime()),
                            double(host->getWidth() * viewport.z), double(host->getHeight() * viewport.w));
        }
        if (clear.value.b) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(angle, 0, 0, 1);
        const vec4f& c = color.value.v4;
        float s = size.value.f;
        glColor4f(c.x, c.y, c.z, c.w);
        glBegin(GL_QUADS);
        glVertex2f(-s, -s);
        glVertex2f(s, -s);
        glVertex2f(s, s);
        glVertex2f(-s, s);
        glEnd();
    }

private:
    cRenderState state;
    float angle = 0;     // degrees
    bool drawn = false;

    cEffectParam color = {FX_PARAM_VEC4, "color", {}};
    cEffectParam speed = {FX_PARAM_FLOAT, "speed", {}};   // degrees per second
    cEffectParam size = {FX_PARAM_FLOAT, "size", {}};     // half the side, in viewport units
    cEffectParam clear = {FX_PARAM_BOOLEAN, "clear", {}};  // clear the window first
    cEffectParam* list[4] = {&color, &speed, &size, &clear};
    cEffectParams table = {"spinner", 4, list};
};

} // namespace

FX_EXPORT bool hasFX(const char* type) { return type && strcasecmp(type, "spinner") == 0; }

FX_EXPORT cEffect* getFX(const char* type) { return hasFX(type) ? new cSpinner : nullptr; }

// Reports the interface version this module was built against.
FX_MODULE_VERSION()
