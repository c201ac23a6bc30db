// tag.h - one tag of the script tree, as effects receive it in configure().
//
// A tag has a name, its params (name="value" pairs) and its child tags, both
// in document order; it owns them, and `parent` points back (null for a
// root). Effects read a tag during the call that hands it over; the tree
// lives as long as the demo, so a pointer kept to a tag or to a value stays
// valid until the demo ends.
//
// The lookups find the first param with a name, compared without regard to
// case, and convert its text as the standard library does:
//   getString: out points into the param (no copy), or is null when missing.
//   getInt / getFloat: the value as by atoi / atof (a float beyond the float
//   range becomes an infinity), 0 when missing or not a number.
//   getVec3 / getVec4: the value scanned as "%f,%f,%f(,%f)"; components the
//   value does not give become 0. When the param is missing, out is left
//   unchanged.
// addChild and addParam build tags in code (for cDemoHost::apply, say);
// names and values are cut to the array sizes below.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "vec.h"

#ifdef TESSARY_HOST
class cDataFile;
#endif // TESSARY_HOST

// One name="value" pair. A new param starts with all characters zero.
class cTagParam {
public:
    char name[64] = {};
    char value[2048] = {};
};

class cTag {
public:
    char name[64] = {};
    cTag* parent = nullptr;
    std::vector<std::unique_ptr<cTagParam>> params;
    std::vector<std::unique_ptr<cTag>> children;

    cTag() = default;
    virtual ~cTag();
    cTag(const cTag&) = delete;
    cTag& operator=(const cTag&) = delete;

    // Appends a new child tag (parent set) or param.
    cTag* addChild(const char* childName);
    cTagParam* addParam(const char* paramName, const char* paramValue);

    // The first param with this name (any case), or null.
    const cTagParam* findParam(const char* paramName) const;

    void getString(const char* paramName, const char** out) const;
    void getInt(const char* paramName, int32_t* out) const;
    void getFloat(const char* paramName, float* out) const;
    void getVec3(const char* paramName, vec3f* out) const;
    void getVec4(const char* paramName, vec4f* out) const;

#ifdef TESSARY_HOST
    // The script reader (script/script.h); the installed SDK leaves these out.
    //
    // Reads one level, the children of this tag, from the stream's read
    // position on; the position ends past the last tag read. 0 or -1.
    int readChildren(cDataFile* file);

    // Reads the params of this tag from `length` characters of text that end
    // at the tag's ">". A value's closing quote may lie beyond the stretch
    // (when the value holds a ">"): it is searched up to `end`, the end of
    // the whole text. The two-argument form takes a zero-terminated text and
    // searches up to its terminator. 0, or -1 for a stray quote or "<", or a
    // value without its quotes.
    int readParams(const char* text, int length);
    int readParams(const char* text, int length, const char* end);
#endif // TESSARY_HOST
};
