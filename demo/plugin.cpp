/*
 * Opens an effect library, looks up its exports by name when they are needed, and runs each of
 * them inside guardCall, so that an exception comes back here as a false return. load() comes
 * first, because it sets `library`; without one the other methods answer null, false or empty.
 * create() makes effects, while version(), types(), describe() and build() read optional exports
 * and copy what they get. buildDifferences() opens nothing: it compares two records field by field
 * through the SHARED_TYPES table.
 */
#include "demo/plugin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstring>

#include "demo/boundary.h"
#include "fx/effect.h"
#include "platform/library.h"

// A false return still leaves `library` allocated, until release() or the next load().
bool cPlugin::load(const char* fileName)
{
    // Loading again closes the previous library first, so the effects it made must be gone by then
    // as well.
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
        // The null makes a second release() do nothing and makes the other methods return early.
        library = nullptr;
    }
}

cEffect* cPlugin::create(const char* type)
{
    if (!library)
        return nullptr;
    // Both pointers are looked up anew for each call, so none is kept past release().
    tHasFX has = reinterpret_cast<tHasFX>(library->symbol("hasFX"));
    tGetFX get = reinterpret_cast<tGetFX>(library->symbol("getFX"));
    if (!has || !get)
        return nullptr;
    bool offered = false;
    // guardCall() says whether hasFX returned at all, `offered` what it answered; getFX runs only
    // when both are true.
    if (!guardCall({file.c_str(), "", type, "hasFX"}, [&] { offered = has(type); }) || !offered)
        return nullptr;
    cEffect* effect = nullptr;
    // The result needs no test: if getFX throws, `effect` is never assigned and stays null.
    guardCall({file.c_str(), "", type, "getFX"}, [&] { effect = get(type); });
    return effect;
}

// False leaves `*out` untouched; true means the export exists, even if it threw.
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
    // The names are copied into strings, so the result does not depend on the library staying
    // open.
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

// A null `type` becomes "" for the guard's context, but reaches the export as null. No export, a
// throw and a null answer all give an empty string.
std::string cPlugin::describe(const char* type, const char* param) const
{
    tFxDescribe about = library ? reinterpret_cast<tFxDescribe>(library->symbol(FX_DESCRIBE_SYMBOL)) : nullptr;
    const char* text = nullptr;
    if (about)
        guardCall({file.c_str(), "", type ? type : "", FX_DESCRIBE_SYMBOL}, [&] { text = about(type, param); });
    return text ? text : "";
}

namespace {

// Whether `symbol` lies in the library `handle` opened itself, not in one of
// the libraries it links (dlsym searches those too).
bool definedIn(void* handle, void* symbol)
{
    struct link_map* own = nullptr;
    struct link_map* found = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || !own)
        return false;
    if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) || !found)
        return false;
    // The loader keeps one link map per loaded object, so comparing the two pointers is enough.
    return found == own;
}

// The shared types the record measures, by the names the log gives them.
const struct {
    const char* name;
    // Where the record holds this type's size, a uint32_t that fieldAt() reads.
    size_t offset;
} SHARED_TYPES[] = {
    {"cEffect", offsetof(cFxBuild, effect)},
    {"cRenderState", offsetof(cFxBuild, renderState)},
    {"cEffectParam", offsetof(cFxBuild, effectParam)},
    {"cEffectParams", offsetof(cFxBuild, effectParams)},
    {"cParamTable", offsetof(cFxBuild, paramTable)},
    {"cTag", offsetof(cFxBuild, tag)},
    {"cTagParam", offsetof(cFxBuild, tagParam)},
    {"cTexture", offsetof(cFxBuild, texture)},
    {"cGLTexture", offsetof(cFxBuild, glTexture)},
    {"cCamera", offsetof(cFxBuild, camera)},
    {"cCameraKey", offsetof(cFxBuild, cameraKey)},
    {"cFormat", offsetof(cFxBuild, format)},
};

uint32_t fieldAt(const cFxBuild& record, size_t offset)
{
    // The caller makes sure that all four bytes at `offset` lie inside the record.
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + offset, sizeof value);
    return value;
}

} // namespace

bool cPlugin::build(cFxBuild* out) const
{
    *out = cFxBuild{};
    void* symbol = library ? library->symbol(FX_BUILD_SYMBOL) : nullptr;
    if (!symbol || !definedIn(library->handle, symbol))
        return false;
    tFxBuild report = reinterpret_cast<tFxBuild>(symbol);
    cFxBuild record{};
    // An export that throws, and a record too short for the interface
    // version, read as version 0, which no player has. Fields past the end of
    // a shorter (older) record stay zero.
    if (!guardCall({file.c_str(), "", "", FX_BUILD_SYMBOL}, [&] { report(&record, sizeof record); }))
        return true;
    *out = record;
    // The module states its own length: with record.bytes at 40, bytes 40 and up are cleared,
    // whatever the export wrote there.
    if (record.bytes < sizeof record)
        std::memset(reinterpret_cast<char*>(out) + record.bytes, 0, sizeof record - record.bytes);
    // The export may have filled the array to its last byte, so the terminator is set here.
    out->cxxLibrary[sizeof out->cxxLibrary - 1] = 0;
    return true;
}

std::string buildDifferences(const cFxBuild& module, const cFxBuild& player)
{
    std::string differences;
    auto add = [&](const std::string& difference) {
        differences += (differences.empty() ? "" : ", ") + difference;
    };
    for (const auto& type : SHARED_TYPES) {
        // The whole field must fit: one at offset 40 needs a record of at least 44 bytes.
        if (module.bytes < type.offset + sizeof(uint32_t))
            continue;
        uint32_t theirs = fieldAt(module, type.offset), ours = fieldAt(player, type.offset);
        if (theirs != ours)
            add(std::string(type.name) + " " + std::to_string(theirs) + " bytes (this player: " +
                std::to_string(ours) + ")");
    }
    // The library name is compared only when the record covers the entire array, so a cut-off name
    // never counts as a difference.
    if (module.bytes >= offsetof(cFxBuild, cxxLibrary) + sizeof module.cxxLibrary) {
        std::string theirs(module.cxxLibrary, strnlen(module.cxxLibrary, sizeof module.cxxLibrary));
        std::string ours(player.cxxLibrary, strnlen(player.cxxLibrary, sizeof player.cxxLibrary));
        if (theirs != ours)
            add("C++ library " + theirs + " (this player: " + ours + ")");
    }
    return differences;
}
