// "loadbar": the loading screen for `load`. The loading sequence calls its
// load() first, then update and draw once before the first effect loads and
// once after each effect, so the updates since load() count the progress
// against the host's effect count. The bar sits at `pos` (centre) with
// `size`, as fractions of the viewport; `back` fills the screen behind it,
// `frame` outlines it and `color` fills the part done.
#include <algorithm>

#include "basic.h"

namespace {

class cLoadBar : public cBasicEffect {
public:
    cLoadBar() : cBasicEffect("loadbar")
    {
        color = table.addVec4("color", {0.95f, 0.7f, 0.3f, 1}, 0, 1, "the part done (0 to 1)");
        back = table.addVec4("back", {0.05f, 0.05f, 0.08f, 1}, 0, 1,
                             "the colour behind the bar, over the whole screen (0 to 1)");
        frame = table.addVec4("frame", {0.6f, 0.6f, 0.65f, 1}, 0, 1, "the bar's outline (0 to 1)");
        pos = table.addVec3("pos", {0.5f, 0.3f, 0}, -100, 100, "the bar's centre, as fractions of the viewport");
        size = table.addVec3("size", {0.6f, 0.04f, 0}, 0, 100,
                             "the bar's width and height, as fractions of the viewport");
        state.setDepth(false, false);
    }

    int load() override
    {
        updates = 0;
        return 0;
    }

    void update(float) override { ++updates; }

    // Done share: 0 on the first screen, 1 once every effect has loaded.
    float progress()
    {
        int effects = host ? host->getEffectCount() : 0;
        if (effects <= 0)
            return 1;
        return std::clamp(float(updates - 1) / float(effects), 0.0f, 1.0f);
    }

    void draw() override
    {
        cPixelSpace space;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        float w = size->value.v3.x * float(space.width), h = size->value.v3.y * float(space.height);
        float x = pos->value.v3.x * float(space.width) - w / 2, y = pos->value.v3.y * float(space.height) - h / 2;
        rectangle(back->value.v4, 0, 0, float(space.width), float(space.height));
        rectangle(frame->value.v4, x - 2, y - 2, w + 4, h + 4);
        rectangle(back->value.v4, x - 1, y - 1, w + 2, h + 2);
        rectangle(color->value.v4, x, y, w * progress(), h);
    }

private:
    static void rectangle(const vec4f& c, float x, float y, float w, float h)
    {
        glColor4f(c.x, c.y, c.z, c.w);
        glBegin(GL_QUADS);
        glVertex2f(x, y);
        glVertex2f(x + w, y);
        glVertex2f(x + w, y + h);
        glVertex2f(x, y + h);
        glEnd();
    }

    cEffectParam* color;
    cEffectParam* back;
    cEffectParam* frame;
    cEffectParam* pos;
    cEffectParam* size;
    int updates = 0;
};

} // namespace

cEffect* makeLoadBar()
{
    return new cLoadBar;
}
