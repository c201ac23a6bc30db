/*
 * Collects blend, depth and cull choices in plain fields; GL sees them only when begin() runs.
 */
#include <GL/gl.h>

#include "fx/effect.h"

cRenderState::~cRenderState() {}

void cRenderState::setBlend(uint8_t mode)
{
    blend = mode;
}

void cRenderState::setDepth(bool test, bool write)
{
    depthTest = test;
    depthWrite = write;
}

void cRenderState::setCull(bool on)
{
    cullFace = on;
}

int cRenderState::begin()
{
    // Saved before any change, so that a matching glPopAttrib can bring back the caller's state.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushed = true;

    // Blend modes as a table: source and destination factors.
    static const struct {
        uint8_t mode;
        GLenum source, destination;
    } blends[] = {
        {FX_BLEND_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {FX_BLEND_ADD, GL_SRC_ALPHA, GL_ONE},
        {FX_BLEND_MULTIPLY, GL_DST_COLOR, GL_ZERO},
    };
    // A mode with no row in the table leaves blending off.
    glDisable(GL_BLEND);
    for (const auto& b : blends) {
        if (b.mode == blend) {
            glEnable(GL_BLEND);
            glBlendFunc(b.source, b.destination);
        }
    }
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // GL writes no depth while the depth test is disabled, whatever this mask says.
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    if (cullFace)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    return 0;
}
