/*
 * Holds one effect library at a time and creates effects through its exported hasFX and getFX,
 * which load() requires.
 */
#include "fx/plugin.h"

#include "fx/effect.h"
#include "platform/library.h"

bool cPlugin::load(const char* fileName)
{
    // Frees any earlier library, so load() can be repeated. After a false return the new cLibrary
    // object is still held until release().
    release();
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
    // Only the lowest byte of hasFX's answer counts, so it is read as a byte.
    auto has = reinterpret_cast<uint8_t (*)(const char*)>(library->symbol("hasFX"));
    tGetFX get = reinterpret_cast<tGetFX>(library->symbol("getFX"));
    if (!has || !get)
        return nullptr;
    if (has(type) == 0)
        return nullptr;
    return get(type);
}

bool cPlugin::version(uint32_t* out) const
{
    if (!library)
        return false;
    tFxVersion report = reinterpret_cast<tFxVersion>(library->symbol(FX_VERSION_SYMBOL));
    // The version symbol is optional; without it `out` stays untouched.
    if (!report)
        return false;
    *out = report();
    return true;
}
