// The declared-param helpers: fxReadParams and cParamTable; a camera's lens.
#include "fx/params.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "fx/log.h"
#include "fx/resources.h"

// Fills an effect's declared params from a script tag, replaces values it could not use, and
// settles the lens a camera is drawn with. Params are declared first, through the add functions;
// read() then hands the listed table to fxReadParams, which stores raw values by type, and runs
// check() on each param the tag gave. Both work on the same cEffectParam objects whose pointers
// the effect holds, so corrections reach it directly. fxCameraLens stands apart and works on a
// copy of the camera's values.
void fxReadParams(cEffectParams* table, cTag* tag, cDemoHost* host)
{
    if (!table || !table->params || !tag)
        return;
    for (uint32_t i = 0; i < table->count; ++i) {
        cEffectParam* p = table->params[i];
        // Skipping absent params is what preserves their values: getInt and getFloat would write 0
        // for a missing name.
        if (!p || !p->name || !tag->findParam(p->name))
            continue;
        switch (p->type) {
        case FX_PARAM_TEXTURE:
        case FX_PARAM_CAMERA: {
            const char* text = nullptr;
            tag->getString(p->name, &text);
            if (!host || !text)
                break;
            if (p->type == FX_PARAM_TEXTURE)
                p->value.texture = host->getTexture(text);
            else
                p->value.camera = host->getCamera(text);
            break;
        }
        case FX_PARAM_VEC4:
            tag->getVec4(p->name, &p->value.v4);
            break;
        case FX_PARAM_VEC3:
            tag->getVec3(p->name, &p->value.v3);
            break;
        case FX_PARAM_INTEGER:
            tag->getInt(p->name, &p->value.i);
            break;
        case FX_PARAM_BOOLEAN: {
            // The lookup writes a whole int32_t, so it goes through a local and not into the bool;
            // 2 or -1 both become true.
            int32_t flag = 0;
            tag->getInt(p->name, &flag);
            p->value.b = flag != 0;
            break;
        }
        case FX_PARAM_FLOAT:
            tag->getFloat(p->name, &p->value.f);
            break;
        case FX_PARAM_TEXT:
            tag->getString(p->name, &p->value.text);
            break;
        default:
            break;
        }
    }
}

cParamTable::cParamTable(const char* listName)
{
    listed.name = listName;
    listed.count = 0;
    listed.params = nullptr;
}

cEffectParam* cParamTable::add(const cEffectParam& value, float low, float high, const char* about)
{
    // Entry and param each have their own heap block, so growth of the vectors never moves a param
    // and the returned pointer holds.
    auto entry = std::make_unique<cEntry>();
    entry->param = std::make_unique<cEffectParam>(value);
    entry->fallback = value;
    entry->low = low;
    entry->high = high;
    entry->about = about;
    pointers.push_back(entry->param.get());
    entries.push_back(std::move(entry));
    listed.count = uint32_t(pointers.size());
    // push_back may move the pointer array, so count and address are refreshed after each add; the
    // address table() returns stays the same.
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

std::string* cParamTable::addText(const char* name, const char* value, size_t maxLength, const char* about)
{
    add(cEffectParam{FX_PARAM_TEXT, name, {}}, 0, 0, about);
    // The value must not be null, since std::string is built from it. The length limit applies to
    // this string, not to the pointer in the param's value.
    entries.back()->text = std::make_unique<std::string>(value);
    entries.back()->maxLength = maxLength;
    return entries.back()->text.get();
}

// The first match wins; null means either an unknown name or a param declared without a line.
const char* cParamTable::about(const char* name) const
{
    if (!name)
        return nullptr;
    for (const auto& entry : entries)
        if (strcasecmp(entry->param->name, name) == 0)
            return entry->about;
    return nullptr;
}

void cParamTable::read(cTag* tag, cDemoHost* host, const char* effect)
{
    if (!tag)
        return;
    fxReadParams(&listed, tag, host);
    for (auto& entry : entries) {
        if (!tag->findParam(entry->param->name))
            continue;
        // The copy is renewed before check(), which may shorten it; the tag's own text is not
        // altered.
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
    // This test comes first because NaN compares false with both limits and would pass the range
    // test below.
    if (!std::isfinite(*v)) {
        *v = fallback;
        return "is not a number";
    }
    // With limits 0 and 100, 150 becomes fmin(100, fmax(0, 150)) = 100; a value equal to a limit
    // passes.
    if (*v < low || *v > high) {
        *v = std::fmin(high, std::fmax(low, *v));
        return "is out of range";
    }
    return nullptr;
}

} // namespace

// Corrects one param in place, then logs at most one line. The text in `used` is formatted after
// the correction, so the log shows the value now in effect. Booleans, textures and cameras have no
// case here and pass unchecked.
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
            // The first fault is the one logged, yet each component is still corrected: nan,500,0
            // with defaults of 1 and limits 0 to 100 becomes 1,100,0, logged as not a number.
            fault = fault ? fault : f;
        }
        if (n == 3)
            std::snprintf(used, sizeof used, "%g,%g,%g", double(v[0]), double(v[1]), double(v[2]));
        else
            std::snprintf(used, sizeof used, "%g,%g,%g,%g", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
        break;
    }
    case FX_PARAM_INTEGER:
        // No clamping here: with limits 0 to 3 and default 1, a 9 becomes 1, not 3.
        if (float(p.value.i) < entry.low || float(p.value.i) > entry.high) {
            p.value.i = entry.fallback.value.i;
            fault = "is out of range";
        }
        std::snprintf(used, sizeof used, "%d", int(p.value.i));
        break;
    case FX_PARAM_TEXT:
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
        fxLog("effect %s: param %s %s; using %s", effect, p.name, fault, used);
}

cLens fxCameraLens(const cCamera& camera, const char* effect, std::set<std::string>* warned)
{
    cLens lens{camera.fov, camera.znear, camera.zfar};
    // The set is keyed by the value's name alone, so a second camera with a bad fov is replaced
    // silently if the same set is passed.
    auto unusable = [&](const char* what) {
        if (warned->insert(what).second)
            fxLog("effect %s: camera %s has an unusable %s; using a default", effect, camera.name, what);
    };
    if (!(lens.fov > 1 && lens.fov < 179)) {   // also false for NaN
        unusable("fov");
        lens.fov = 50;
    }
    if (!(lens.znear > 0 && std::isfinite(lens.znear))) {
        unusable("znear");
        lens.znear = 0.1f;
    }
    // This runs after znear is settled, as it depends on it: znear 0 and zfar 0.05 give 0.1 and
    // then 0.1 x 4000 = 400.
    if (!(lens.zfar > lens.znear && std::isfinite(lens.zfar))) {
        unusable("zfar");
        lens.zfar = lens.znear * 4000;
    }
    return lens;
}
