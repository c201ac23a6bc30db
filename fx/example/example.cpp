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
// It shows the whole contract of a plug-in: the two exports, declared params
// kept in a cParamTable, the log, a render state, and plain GL drawing into
// the viewport the host has set. The build record the player checks comes
// with the header.
#include <GL/gl.h>
#include <strings.h>

#include <tessary/fx/effect.h>

namespace {

class cSpinner : public cEffect {
public:
    cSpinner() : table("spinner")
    {
        // The stock render state: blend by alpha, no depth test. The host calls
        // begin() before draw() and pops the attributes it pushed afterwards.
        state.setBlend(FX_BLEND_ALPHA);
        state.setDepth(false, false);
        renderState = &state;
        // Listed by the host in this order; values outside a range are
        // clamped by table.read, with a line in the log.
        color = table.addVec4("color", {1, 1, 1, 1}, 0, 1, "red, green, blue, alpha, each 0 to 1");
        speed = table.addFloat("speed", 45, -3600, 3600, "degrees per second");
        size = table.addFloat("size", 0.5f, 0, 1, "half the side, in viewport units");
        clear = table.addBool("clear", false, "1: clear the window's colour and depth first");
    }

    cEffectParams* params() override { return table.table(); }
    // The line a param was declared with (string literals: they outlive us).
    const char* about(const char* param) const { return table.about(param); }

    void configure(cTag* tag) override
    {
        // Every declared param the tag gives, by name; the others keep their values.
        table.read(tag, host, name);
        const vec4f& c = color->value.v4;
        fxLog("spinner %s: color %.2f,%.2f,%.2f,%.2f speed %.1f size %.2f clear %i", name, double(c.x),
              double(c.y), double(c.z), double(c.w), double(speed->value.f), double(size->value.f),
              int(clear->value.b));
    }

    int load() override
    {
        angle = 0;
        return 0;
    }

    // step: hundredths of a second times the playback speed.
    void update(float step) override { angle += speed->value.f * step * 0.01f; }

    void draw() override
    {
        if (!drawn) {
            drawn = true;
            fxLog("spinner %s: first frame at %.2f s in %gx%g", name, double(host->getTime()),
                  double(host->getWidth() * viewport.z), double(host->getHeight() * viewport.w));
        }
        if (clear->value.b) {
            // glClear leaves the depth buffer alone while depth writes are
            // off, as this render state has them: let it write for the clear
            // (the host pops the attributes afterwards).
            glDepthMask(GL_TRUE);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(angle, 0, 0, 1);
        const vec4f& c = color->value.v4;
        float s = size->value.f;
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
    cParamTable table;
    cEffectParam* color;
    cEffectParam* speed;
    cEffectParam* size;
    cEffectParam* clear;
    float angle = 0;     // degrees
    bool drawn = false;
};

} // namespace

FX_EXPORT bool hasFX(const char* type) { return type && strcasecmp(type, "spinner") == 0; }

FX_EXPORT cEffect* getFX(const char* type) { return hasFX(type) ? new cSpinner : nullptr; }

// Optional: the types, for `tessary --list-effects ./libexample_fx.so`, and a
// line on each type and param (null: none). The lines must outlive the call.
FX_EXPORT const char* const* fxEffectTypes()
{
    static const char* const types[] = {"spinner", nullptr};
    return types;
}

FX_EXPORT const char* fxDescribe(const char* type, const char* param)
{
    if (!hasFX(type))
        return nullptr;
    if (!param)
        return "a square of one colour that turns about the centre of its viewport";
    cSpinner spinner;
    return spinner.about(param);
}

// Tells players of SDK 1.0, which read only this, the interface version.
FX_MODULE_VERSION()
