#include "demo/plugin.h"

#include "demo/boundary.h"
#include "fx/effect.h"
#include "platform/library.h"

bool cPlugin::load(const char* fileName)
{
    release();
    file = fileName ? fileName : "";
    library = new cLibrary(fileName);
    return library->isLoaded() && library->symbol("hasFX") && library->symbol("getFX");
}

void cPlugin::release()
{
    if (library) {
        library->free();
        delete library;
        library = nullptr;
    }
}

cEffect* cPlugin::create(const char* type)
{
    if (!library)
        return nullptr;
    tHasFX has = reinterpret_cast<tHasFX>(library->symbol("hasFX"));
    tGetFX get = reinterpret_cast<tGetFX>(library->symbol("getFX"));
    if (!has || !get)
        return nullptr;
    bool offered = false;
    if (!guardCall({file.c_str(), "", type, "hasFX"}, [&] { offered = has(type); }) || !offered)
        return nullptr;
    cEffect* effect = nullptr;
    guardCall({file.c_str(), "", type, "getFX"}, [&] { effect = get(type); });
    return effect;
}

bool cPlugin::version(uint32_t* out) const
{
    if (!library)
        return false;
    tFxVersion report = reinterpret_cast<tFxVersion>(library->symbol(FX_VERSION_SYMBOL));
    if (!report)
        return false;
    // A report that throws reads as version 0, which no player has.
    if (!guardCall({file.c_str(), "", "", FX_VERSION_SYMBOL}, [&] { *out = report(); }))
        *out = 0;
    return true;
}

std::vector<std::string> cPlugin::types() const
{
    std::vector<std::string> out;
    tFxTypes list = library ? reinterpret_cast<tFxTypes>(library->symbol(FX_TYPES_SYMBOL)) : nullptr;
    if (!list)
        return out;
    const char* const* names = nullptr;
    if (!guardCall({file.c_str(), "", "", FX_TYPES_SYMBOL}, [&] { names = list(); }) || !names)
        return out;
    // A list without its end would run on: a thousand types is plenty.
    for (int i = 0; i < 1000 && names[i]; ++i)
        out.push_back(names[i]);
    return out;
}

std::string cPlugin::describe(const char* type, const char* param) const
{
    tFxDescribe about = library ? reinterpret_cast<tFxDescribe>(library->symbol(FX_DESCRIBE_SYMBOL)) : nullptr;
    const char* text = nullptr;
    if (about)
        guardCall({file.c_str(), "", type ? type : "", FX_DESCRIBE_SYMBOL}, [&] { text = about(type, param); });
    return text ? text : "";
}
