// "clear": fills its viewport with a colour, or with a vertical gradient from
// `color` at the top to `color2` at the bottom, and clears the depth buffer
// (unless `depth` is 0). Usually first in the draw order.
#include "basic.h"

namespace {

class cClear : public cBasicEffect {
public:
    cClear() : cBasicEffect("clear")
    {
        color = table.addVec4("color", {0, 0, 0, 1}, 0, 1,
                              "the colour, red, green, blue, alpha from 0 to 1; the top of the gradient");
        color2 = table.addVec4("color2", {0, 0, 0, 1}, 0, 1, "the bottom of the gradient (0 to 1)");
        gradient = table.addBool("gradient", false,
                                 "1: a vertical gradient from color at the top to color2 at the bottom");
        depth = table.addBool("depth", true, "1: the depth buffer is cleared too");
        state.setDepth(false, false);
    }

    void draw() override
    {
        // glClear ignores the viewport: the scissor keeps it inside.
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        glEnable(GL_SCISSOR_TEST);
        glScissor(v[0], v[1], v[2], v[3]);
        const vec4f& top = color->value.v4;
        glClearColor(top.x, top.y, top.z, top.w);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | (depth->value.b ? GL_DEPTH_BUFFER_BIT : 0));
        glDisable(GL_SCISSOR_TEST);
        if (!gradient->value.b)
            return;
        const vec4f& bottom = color2->value.v4;
        cPixelSpace space;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glBegin(GL_QUADS);
        glColor4f(bottom.x, bottom.y, bottom.z, bottom.w);
        glVertex2f(0, 0);
        glVertex2f(float(space.width), 0);
        glColor4f(top.x, top.y, top.z, top.w);
        glVertex2f(float(space.width), float(space.height));
        glVertex2f(0, float(space.height));
        glEnd();
    }

private:
    cEffectParam* color;
    cEffectParam* color2;
    cEffectParam* gradient;
    cEffectParam* depth;
};

} // namespace

cEffect* makeClear()
{
    return new cClear;
}
