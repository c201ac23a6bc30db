// The module's exports and the param table the effects share.
#include "media.h"

#include <cmath>
#include <cstdio>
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

// --- param table ----------------------------------------------------------------

cMediaParams::cMediaParams(const char* listName)
{
    listed.name = listName;
    listed.count = 0;
    listed.params = nullptr;
}

cEffectParam* cMediaParams::add(const cEffectParam& value, float low, float high)
{
    auto entry = std::make_unique<cEntry>();
    entry->param = std::make_unique<cEffectParam>(value);
    entry->fallback = value;
    entry->low = low;
    entry->high = high;
    pointers.push_back(entry->param.get());
    entries.push_back(std::move(entry));
    listed.count = uint32_t(pointers.size());
    listed.params = pointers.data();
    return pointers.back();
}

cEffectParam* cMediaParams::addFloat(const char* name, float value, float low, float high)
{
    cEffectParam p{FX_PARAM_FLOAT, name, {}};
    p.value.f = value;
    return add(p, low, high);
}

cEffectParam* cMediaParams::addInt(const char* name, int32_t value, int32_t low, int32_t high)
{
    cEffectParam p{FX_PARAM_INTEGER, name, {}};
    p.value.i = value;
    return add(p, float(low), float(high));
}

cEffectParam* cMediaParams::addBool(const char* name, bool value)
{
    cEffectParam p{FX_PARAM_BOOLEAN, name, {}};
    p.value.b = value;
    return add(p, 0, 0);
}

cEffectParam* cMediaParams::addVec3(const char* name, vec3f value, float low, float high)
{
    cEffectParam p{FX_PARAM_VEC3, name, {}};
    p.value.v3 = value;
    return add(p, low, high);
}

cEffectParam* cMediaParams::addVec4(const char* name, vec4f value, float low, float high)
{
    cEffectParam p{FX_PARAM_VEC4, name, {}};
    p.value.v4 = value;
    return add(p, low, high);
}

cEffectParam* cMediaParams::addCamera(const char* name)
{
    return add(cEffectParam{FX_PARAM_CAMERA, name, {}}, 0, 0);
}

std::string* cMediaParams::addText(const char* name, const char* value, size_t maxLength)
{
    add(cEffectParam{MEDIA_PARAM_TEXT, name, {}}, 0, 0);
    entries.back()->text = std::make_unique<std::string>(value);
    entries.back()->maxLength = maxLength;
    return entries.back()->text.get();
}

void cMediaParams::read(cTag* tag, cDemoHost* host, const char* effect)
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

void cMediaParams::check(cEntry& entry, const char* effect)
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
    case MEDIA_PARAM_TEXT:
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

cMediaEffect::cMediaEffect(const char* listName) : table(listName)
{
    renderState = &state;
}

cMediaEffect::~cMediaEffect() = default;

void cMediaEffect::configure(cTag* tag)
{
    table.read(tag, host, name);
    configured();
}

void clearDepthInViewport()
{
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    glEnable(GL_SCISSOR_TEST);
    glScissor(v[0], v[1], v[2], v[3]);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
