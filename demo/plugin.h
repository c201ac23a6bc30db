// plugin.h - one loaded effect module (host side).
//
// load(file) opens the library and answers whether it offers both exports,
// hasFX and getFX; create(type) asks it for an effect of that type (null
// when it declines, or when one of its exports throws: that is logged with
// the module's file name). release() closes the library; the owner calls it
// before deleting the module, and only after every effect the module made
// is gone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cEffect;
class cLibrary;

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
    // The effect types the module lists through its optional export (empty
    // when it has none), and its line on a type or a type's param.
    std::vector<std::string> types() const;
    std::string describe(const char* type, const char* param) const;
};
