// The module's exports, the effect base and the helpers every effect shares.
#include "basic.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

// --- exports --------------------------------------------------------------------

namespace {

struct cEffectType {
    const char* name;
    cEffect* (*make)();
    const char* about;
};

const cEffectType effectTypes[] = {
    {"clear", makeClear,
     "fills its viewport with a colour, or a vertical gradient, and clears the depth buffer; usually first in the "
     "draw order"},
    {"image", makeImage, "draws a texture as a rectangle in its viewport, turned, tinted and blended"},
    {"object", makeObject, "a lit, shaded torus knot seen through a named camera"},
    {"text", makeText, "lines of text in a DejaVu font; they can fade in and out and scroll (credits)"},
    {"loadbar", makeLoadBar, "the loading screen for load: a bar that fills as the effects load"},
    {"musicplay", makeMusicPlay,
     "plays a music file on the audio device from a demo time on, following fast-forward and rewind; it belongs "
     "in the draw order (it draws nothing)"},
    {"capture", makeCapture,
     "writes every frame it draws to numbered PNG files (folder/frame00000.png, ...); last in the draw order"},
    {"plasma", makePlasma,
     "paints a moving plasma into a texture for other effects to draw; it draws nothing on screen itself"},
    {"note", makeNote, "writes a line to the log for every tag that gives it a text; no place in the draw order"},
};

// The type names, then null, for fxEffectTypes.
const char* const* typeNames()
{
    // Static, so the pointer handed out stays valid after the return. The extra slot is never
    // written and keeps its zero initialisation, which is the null that ends the list: nine types,
    // ten slots.
    static const char* names[sizeof effectTypes / sizeof effectTypes[0] + 1] = {};
    for (size_t i = 0; i < sizeof effectTypes / sizeof effectTypes[0]; ++i)
        names[i] = effectTypes[i].name;
    return names;
}

// Ignores case, so "Clear" finds "clear". A null or unknown name gives null, which the exports
// turn into false or null.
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

FX_EXPORT const char* const* fxEffectTypes()
{
    return typeNames();
}

FX_EXPORT const char* fxDescribe(const char* type, const char* param)
{
    const cEffectType* t = findType(type);
    if (!t)
        return nullptr;
    if (!param)
        return t->about;
    // The lines are literals: they outlive the effect asked for them.
    std::unique_ptr<cEffect> effect(t->make());
    // describe() belongs to cBasicEffect, not to cEffect, hence the cast. The effect is made only
    // to fill its param table and is deleted on return, without configure or load.
    auto* basic = dynamic_cast<cBasicEffect*>(effect.get());
    return basic ? basic->describe(param) : nullptr;
}

// --- effect base ----------------------------------------------------------------

cBasicEffect::cBasicEffect(const char* listName) : table(listName)
{
    // Points into this same object, so changes an effect makes to state later, as image does with
    // its blend, show through renderState.
    renderState = &state;
}

cBasicEffect::~cBasicEffect() = default;

void cBasicEffect::configure(cTag* tag)
{
    // The params must be read before configured() runs, because the effects' overrides work from
    // the new values.
    table.read(tag, host, name);
    configured();
}

void cBasicEffect::finding(int kind, const cTag* tag, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in a folder or texture name is not
    // taken as a format again. Text beyond 1023 characters is cut.
    getLog()->print("%s", text);
    if (host)
        host->report(kind, tag, "%s", text);
}

// --- drawing helpers ------------------------------------------------------------

cPixelSpace::cPixelSpace()
{
    GLint v[4] = {0, 0, 1, 1};
    glGetIntegerv(GL_VIEWPORT, v);
    x = v[0];
    y = v[1];
    // An empty viewport counts as one pixel, since glOrtho rejects a range of zero width or
    // height.
    width = v[2] > 0 ? v[2] : 1;
    height = v[3] > 0 ? v[3] : 1;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The GL adds the viewport's own offset, so 0,0 is its lower left corner even when x and y are
    // not 0.
    glOrtho(0, width, 0, height, -1, 1);
    // Modelview stays the current matrix, so a caller's glTranslatef and glRotatef act on it and
    // the destructor undoes them.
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
    // 640 gives 1024, 512 stays 512, and 0 or less gives 1. The cap stops the doubling before it
    // overflows an int.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}
