// "plasma": paints a moving plasma into a texture, so that a texture the
// script created (`texture mode="create"`) has a picture for other effects
// to draw. Each drawn frame fills `texture` (24 or 32 bits) with a mix of
// `color` and `color2`, moving at `speed` with the demo clock. It draws
// nothing on screen itself: put it in the draw order before the effects
// that show the texture.
#include <cmath>
#include <vector>

#include "basic.h"

namespace {

class cPlasma : public cBasicEffect {
public:
    cPlasma() : cBasicEffect("plasma")
    {
        texture = table.addTexture("texture",
                                   "the texture it paints every frame it is drawn (24 or 32 bits), usually one a "
                                   "texture tag created");
        color = table.addVec4("color", {0.1f, 0.2f, 0.6f, 1}, 0, 1, "one colour of the mix (0 to 1)");
        color2 = table.addVec4("color2", {1.0f, 0.5f, 0.2f, 1}, 0, 1, "the other colour of the mix (0 to 1)");
        speed = table.addFloat("speed", 1, -100, 100, "a factor on how fast it moves with the demo clock");
    }

    void draw() override
    {
        cTexture* t = texture->value.texture;
        if (!t || t->gl.id == 0 || (t->gl.bytesPerPixel != 3 && t->gl.bytesPerPixel != 4))
            return;
        int w = t->gl.width, h = t->gl.height, bpp = t->gl.bytesPerPixel;
        if (w <= 0 || h <= 0 || w > 2048 || h > 2048)
            return;
        texels.resize(size_t(w) * size_t(h) * size_t(bpp));
        float time = demoTime() * speed->value.f;
        const vec4f& a = color->value.v4;
        const vec4f& b = color2->value.v4;
        for (int y = 0; y < h; ++y) {
            float fy = float(y) / float(h) * 6.2831853f;
            for (int x = 0; x < w; ++x) {
                float fx = float(x) / float(w) * 6.2831853f;
                float v = std::sin(fx * 2 + time) + std::sin(fy * 3 - time * 1.3f)
                    + std::sin((fx + fy) * 1.5f + time * 0.7f) + std::sin(std::hypot(fx - 3.1f, fy - 3.1f) * 2 - time);
                float m = 0.5f + 0.125f * v;   // 0..1
                uint8_t* px = &texels[(size_t(y) * size_t(w) + size_t(x)) * size_t(bpp)];
                px[0] = uint8_t(255 * (a.z + (b.z - a.z) * m));   // blue, green, red
                px[1] = uint8_t(255 * (a.y + (b.y - a.y) * m));
                px[2] = uint8_t(255 * (a.x + (b.x - a.x) * m));
                if (bpp == 4)
                    px[3] = uint8_t(255 * (a.w + (b.w - a.w) * m));
            }
        }
        t->gl.upload(texels.data());
    }

private:
    cEffectParam* texture;
    cEffectParam* color;
    cEffectParam* color2;
    cEffectParam* speed;
    std::vector<uint8_t> texels;
};

} // namespace

cEffect* makePlasma()
{
    return new cPlasma;
}
