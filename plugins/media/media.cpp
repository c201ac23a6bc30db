// The module's exports and the base the effects share.
#include "media.h"

#include <strings.h>

// --- exports --------------------------------------------------------------------

namespace {

struct cEffectType {
    const char* name;
    cEffect* (*make)();
};

const cEffectType effectTypes[] = {
    {"model", makeModel},
    {"video", makeVideo},
};

const cEffectType* findType(const char* name)
{
    if (!name)
        return nullptr;
    // Case is ignored, so "Model" finds the entry "model".
    for (const cEffectType& t : effectTypes)
        if (strcasecmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

} // namespace

FX_EXPORT bool hasFX(const char* type)
{
    return findType(type) != nullptr;
}

FX_EXPORT cEffect* getFX(const char* type)
{
    const cEffectType* t = findType(type);
    return t ? t->make() : nullptr;
}

FX_MODULE_VERSION()

// --- effect base ----------------------------------------------------------------

cMediaEffect::cMediaEffect(const char* listName) : table(listName)
{
    // A pointer, so what a derived constructor sets in state later still counts.
    renderState = &state;
}

cMediaEffect::~cMediaEffect() = default;

void cMediaEffect::configure(cTag* tag)
{
    // Params come first: an override of configured(), such as the model's, compares the values
    // just read.
    table.read(tag, host, name);
    configured();
}

void clearDepthInViewport()
{
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    // glClear ignores the viewport but obeys the scissor box, so the box is set to the viewport.
    glEnable(GL_SCISSOR_TEST);
    glScissor(v[0], v[1], v[2], v[3]);
    // With depth writes masked off, glClear would leave the depth buffer unchanged.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
