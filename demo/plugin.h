// plugin.h - one loaded effect module (host side).
//
// load(file) opens the library and answers whether it offers both exports,
// hasFX and getFX; create(type) asks it for an effect of that type (null
// when it declines, or when one of its exports throws: that is logged with
// the module's file name). release() closes the library; the owner calls it
// before deleting the module, and only after every effect the module made
// is gone.
//
// What a module was built with is checked before it is used: the interface
// version it reports (the older export), and the build record every module
// built with the SDK carries (fx/effect.h: the interface version, the sizes
// of the shared types and the C++ library). buildDifferences() names what
// differs from the player's own record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cEffect;
class cLibrary;
struct cFxBuild;

class cPlugin {
public:
    cLibrary* library = nullptr;
    std::string file;   // as the loadplugin tag named it

    cPlugin() = default;
    cPlugin(const cPlugin&) = delete;
    cPlugin& operator=(const cPlugin&) = delete;

    bool load(const char* fileName);
    void release();
    cEffect* create(const char* type);
    // The interface version the module reports through its optional export,
    // or false when it has none.
    bool version(uint32_t* out) const;
    // The module's build record, copied to `out` (only the fields the module
    // knows; the rest zero): false when the module carries none (a record
    // that a library it links defines is not its own). An export that throws
    // gives an empty record, which reads as interface version 0.
    bool build(cFxBuild* out) const;
    // The effect types the module lists through its optional export (empty
    // when it has none), and its line on a type or a type's param.
    std::vector<std::string> types() const;
    std::string describe(const char* type, const char* param) const;
};

// What differs between a module's build record and the player's, in words
// ("cTexture 56 bytes (this player: 88), C++ library libstdc++ old ABI (this
// player: libstdc++ C++11 ABI)"); empty when they agree. Fields the module's
// record is too short to hold are not compared; the interface version is
// the caller's to check first.
std::string buildDifferences(const cFxBuild& module, const cFxBuild& player);
