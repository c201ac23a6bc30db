// The module's exports, the effect base and the helpers every effect shares.
#include "basic.h"

#include <strings.h>

// --- exports --------------------------------------------------------------------

namespace {

struct cEffectType {
    const char* name;
    cEffect* (*make)();
};

const cEffectType effectTypes[] = {
    {"clear", makeClear},
    {"image", makeImage},
    {"object", makeObject},
    {"text", makeText},
    {"loadbar", makeLoadBar},
    {"musicplay", makeMusicPlay},
    {"capture", makeCapture},
    {"plasma", makePlasma},
    {"note", makeNote},
};

const cEffectType* findType(const char* name)
{
    if (!name)
        return nullptr;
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

cBasicEffect::cBasicEffect(const char* listName) : table(listName)
{
    renderState = &state;
}

cBasicEffect::~cBasicEffect() = default;

void cBasicEffect::configure(cTag* tag)
{
    table.read(tag, host, name);
    configured();
}

// --- drawing helpers ------------------------------------------------------------

cPixelSpace::cPixelSpace()
{
    GLint v[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, v);
    x = v[0];
    y = v[1];
    width = v[2] > 0 ? v[2] : 1;
    height = v[3] > 0 ? v[3] : 1;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

cPixelSpace::~cPixelSpace()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawQuad(float w, float h, float u1, float v1)
{
    float x = w * 0.5f, y = h * 0.5f;
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-x, -y);
    glTexCoord2f(u1, 0);
    glVertex2f(x, -y);
    glTexCoord2f(u1, v1);
    glVertex2f(x, y);
    glTexCoord2f(0, v1);
    glVertex2f(-x, y);
    glEnd();
}

int powerOfTwo(int n)
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}
