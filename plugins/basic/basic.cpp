// The module's exports, the param table and the helpers every effect shares.
#include "basic.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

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
    static const char* names[sizeof effectTypes / sizeof effectTypes[0] + 1] = {};
    for (size_t i = 0; i < sizeof effectTypes / sizeof effectTypes[0]; ++i)
        names[i] = effectTypes[i].name;
    return names;
}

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
    auto* basic = dynamic_cast<cBasicEffect*>(effect.get());
    return basic ? basic->describe(param) : nullptr;
}

// --- param table ----------------------------------------------------------------

cParamTable::cParamTable(const char* listName)
{
    listed.name = listName;
    listed.count = 0;
    listed.params = nullptr;
}

cEffectParam* cParamTable::add(const cEffectParam& value, float low, float high, const char* about)
{
    auto entry = std::make_unique<cEntry>();
    entry->param = std::make_unique<cEffectParam>(value);
    entry->fallback = value;
    entry->low = low;
    entry->high = high;
    entry->about = about;
    pointers.push_back(entry->param.get());
    entries.push_back(std::move(entry));
    listed.count = uint32_t(pointers.size());
    listed.params = pointers.data();
    return pointers.back();
}

cEffectParam* cParamTable::addFloat(const char* name, float value, float low, float high, const char* about)
{
    cEffectParam p{FX_PARAM_FLOAT, name, {}};
    p.value.f = value;
    return add(p, low, high, about);
}

cEffectParam* cParamTable::addInt(const char* name, int32_t value, int32_t low, int32_t high, const char* about)
{
    cEffectParam p{FX_PARAM_INTEGER, name, {}};
    p.value.i = value;
    return add(p, float(low), float(high), about);
}

cEffectParam* cParamTable::addBool(const char* name, bool value, const char* about)
{
    cEffectParam p{FX_PARAM_BOOLEAN, name, {}};
    p.value.b = value;
    return add(p, 0, 0, about);
}

cEffectParam* cParamTable::addVec3(const char* name, vec3f value, float low, float high, const char* about)
{
    cEffectParam p{FX_PARAM_VEC3, name, {}};
    p.value.v3 = value;
    return add(p, low, high, about);
}

cEffectParam* cParamTable::addVec4(const char* name, vec4f value, float low, float high, const char* about)
{
    cEffectParam p{FX_PARAM_VEC4, name, {}};
    p.value.v4 = value;
    return add(p, low, high, about);
}

cEffectParam* cParamTable::addTexture(const char* name, const char* about)
{
    return add(cEffectParam{FX_PARAM_TEXTURE, name, {}}, 0, 0, about);
}

cEffectParam* cParamTable::addCamera(const char* name, const char* about)
{
    return add(cEffectParam{FX_PARAM_CAMERA, name, {}}, 0, 0, about);
}

const char* cParamTable::about(const char* name) const
{
    for (const auto& entry : entries)
        if (name && strcasecmp(entry->param->name, name) == 0)
            return entry->about;
    return nullptr;
}

std::string* cParamTable::addText(const char* name, const char* value, size_t maxLength, const char* about)
{
    add(cEffectParam{PARAM_TEXT, name, {}}, 0, 0, about);
    entries.back()->text = std::make_unique<std::string>(value);
    entries.back()->maxLength = maxLength;
    return entries.back()->text.get();
}

void cParamTable::read(cTag* tag, cDemoHost* host, const char* effect)
{
    if (!tag)
        return;
    fxReadParams(&listed, tag, host);
    for (auto& entry : entries) {
        if (!tag->findParam(entry->param->name))
            continue;
        if (entry->text) {
            const char* value = nullptr;
            tag->getString(entry->param->name, &value);
            *entry->text = value ? value : "";
        }
        check(*entry, effect);
    }
}

namespace {

// Checks one float: a non-finite value takes the default, others are clamped.
// Returns a description of the fault for the log, or null when it was fine.
const char* checkFloat(float* v, float fallback, float low, float high)
{
    if (!std::isfinite(*v)) {
        *v = fallback;
        return "is not a number";
    }
    if (*v < low || *v > high) {
        *v = std::fmin(high, std::fmax(low, *v));
        return "is out of range";
    }
    return nullptr;
}

} // namespace

void cParamTable::check(cEntry& entry, const char* effect)
{
    cEffectParam& p = *entry.param;
    const char* fault = nullptr;
    char used[96] = "";
    switch (p.type) {
    case FX_PARAM_FLOAT:
        fault = checkFloat(&p.value.f, entry.fallback.value.f, entry.low, entry.high);
        std::snprintf(used, sizeof used, "%g", double(p.value.f));
        break;
    case FX_PARAM_VEC3:
    case FX_PARAM_VEC4: {
        int n = p.type == FX_PARAM_VEC3 ? 3 : 4;
        float* v = p.type == FX_PARAM_VEC3 ? &p.value.v3.x : &p.value.v4.x;
        const float* d = p.type == FX_PARAM_VEC3 ? &entry.fallback.value.v3.x : &entry.fallback.value.v4.x;
        for (int i = 0; i < n; ++i) {
            const char* f = checkFloat(&v[i], d[i], entry.low, entry.high);
            fault = fault ? fault : f;
        }
        if (n == 3)
            std::snprintf(used, sizeof used, "%g,%g,%g", double(v[0]), double(v[1]), double(v[2]));
        else
            std::snprintf(used, sizeof used, "%g,%g,%g,%g", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
        break;
    }
    case FX_PARAM_INTEGER:
        if (float(p.value.i) < entry.low || float(p.value.i) > entry.high) {
            p.value.i = entry.fallback.value.i;
            fault = "is out of range";
        }
        std::snprintf(used, sizeof used, "%d", int(p.value.i));
        break;
    case PARAM_TEXT:
        if (entry.text->size() > entry.maxLength) {
            entry.text->resize(entry.maxLength);
            fault = "is too long";
            std::snprintf(used, sizeof used, "its first %zu characters", entry.maxLength);
        }
        break;
    default:
        break;
    }
    if (fault)
        getLog()->print("effect %s: param %s %s; using %s", effect, p.name, fault, used);
}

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
