// "image": draws a texture, found by name through the host, as a rectangle
// in its viewport: `pos` is the centre and `size` the width and height, both
// as fractions of the viewport (origin lower left); `rotation` in degrees
// plus `spin` degrees per second of demo time; `color` tints it and `fade`
// scales its alpha; `blend` picks 0 opaque, 1 alpha, 2 additive, 3 multiply.
// A texture without GL texture (a GIF, whose frames are palette indices, or
// a picture the texture checks refused) draws nothing.
#include <cmath>

#include "basic.h"

namespace {

class cImage : public cBasicEffect {
public:
    cImage() : cBasicEffect("image")
    {
        texture = table.addTexture("texture",
                                   "the texture drawn: one a texture tag made, or an image file under "
                                   "data/textures/");
        pos = table.addVec3("pos", {0.5f, 0.5f, 0}, -100, 100,
                            "its centre, as fractions of the viewport (origin lower left)");
        size = table.addVec3("size", {0.5f, 0.5f, 0}, 0, 100, "its width and height, as fractions of the viewport");
        rotation = table.addFloat("rotation", 0, -1e6f, 1e6f, "its turn, in degrees");
        spin = table.addFloat("spin", 0, -1e5f, 1e5f, "more turn, in degrees per second of demo time");
        fade = table.addFloat("fade", 1, 0, 1, "a factor on its alpha, 0 to 1");
        color = table.addVec4("color", {1, 1, 1, 1}, 0, 1, "a tint, red, green, blue, alpha from 0 to 1");
        blend = table.addInt("blend", FX_BLEND_ALPHA, FX_BLEND_NONE, FX_BLEND_MULTIPLY,
                             "0 opaque, 1 alpha, 2 additive, 3 multiply");
        state.setDepth(false, false);
        state.setBlend(FX_BLEND_ALPHA);
    }

    void configured() override
    {
        state.setBlend(uint8_t(blend->value.i));
        toldUndrawable = false;
    }

    int load() override
    {
        tellUndrawable();
        return 0;
    }

    void draw() override
    {
        cTexture* t = texture->value.texture;
        tellUndrawable();
        if (!t || t->gl.id == 0 || fade->value.f <= 0)
            return;
        cPixelSpace space;
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        t->gl.bind();
        glEnable(GL_TEXTURE_2D);   // bind() enables it too; this keeps the effect independent of that
        const vec4f& c = color->value.v4;
        glColor4f(c.x, c.y, c.z, c.w * fade->value.f);
        glTranslatef(pos->value.v3.x * float(space.width), pos->value.v3.y * float(space.height), 0);
        float angle = std::fmod(rotation->value.f + spin->value.f * demoTime(), 360.0f);
        glRotatef(angle, 0, 0, 1);
        drawQuad(size->value.v3.x * float(space.width), size->value.v3.y * float(space.height));
    }

private:
    // A texture without GL texture draws nothing: say so once.
    void tellUndrawable()
    {
        cTexture* t = texture->value.texture;
        if (!t || t->gl.id != 0 || toldUndrawable || !host)
            return;
        toldUndrawable = true;
        host->report(FX_WARNING, nullptr,
                     "effect %s: texture \"%s\" has no picture GL can draw; the image draws "
                     "nothing",
                     name, t->name);
    }

    cEffectParam* texture;
    cEffectParam* pos;
    cEffectParam* size;
    cEffectParam* rotation;
    cEffectParam* spin;
    cEffectParam* fade;
    cEffectParam* color;
    cEffectParam* blend;
    bool toldUndrawable = false;
};

} // namespace

cEffect* makeImage()
{
    return new cImage;
}
