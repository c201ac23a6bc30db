// script.h - the script document: a tree of tags read from script files.
//
// A script is an XML-like text of tags with name="value" params. Call order:
//
//   cScript script;                      // a root tag with an empty name
//   if (script.load("script.txt") != 0)  // found under data/ as a cDataFile
//       log(getScriptError());           // the first error, in one text
//   ... walk script.children, look up params with getString/getInt/...
//
// What the reader promises:
//  - Every tag and param it finds is kept, in document order, whatever its
//    name; text between tags is ignored. Tags created before a failure stay.
//  - `<include file="a.txt"/>` reads a.txt (also found under data/) in place:
//    its top-level tags become children of the enclosing tag. Several "file"
//    params include several files in order. A missing or empty file adds
//    nothing. Includes nest at most SCRIPT_INCLUDE_DEPTH_MAX deep, tags at
//    most SCRIPT_TAG_DEPTH_MAX deep; deeper fails with an error text.
//  - A tag that is never closed keeps the rest of the file as descendants; a
//    stray closing tag at the root ends that file without error.
//  - Names are cut at TAG_NAME_MAX / PARAM_NAME_MAX characters, values at
//    PARAM_VALUE_MAX, the error text at SCRIPT_ERROR_MAX. Values are the raw
//    text between the quotes (no escapes) and may hold "/", "<", "=" and line
//    breaks; a ">" inside a value ends the tag there.
//  - Every search is bounded by the file's length: no read outside the text,
//    NUL bytes in a file are ordinary characters. Reading takes time linear
//    in the text read.
//  - One load builds at most SCRIPT_TREE_BUDGET bytes of tree, reads at most
//    SCRIPT_TEXT_BUDGET bytes of text and loads at most SCRIPT_FILE_LOADS_MAX
//    files (the script and every include, repeats counted). Past a budget it
//    fails with a text naming the budget and the file being read, e.g.
//    "XML Error script tree larger than 128 MB [big.txt]"; that text stays,
//    the enclosing tags do not replace it.
//  - On failure the error text names the fault, or, when the fault lies inside
//    a tag, the outermost tag that could not be read
//    ("ERROR: tag [demo] couldn't be read").
//  - Destroying a tree of any depth uses a bounded amount of stack.
//
// Names are compared without regard to case everywhere. The lookups return the
// first param of the given name. One thread: the error text and the nesting
// counters are process-wide.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "script/vec.h"

class cDataFile;

constexpr int TAG_NAME_MAX = 63;       // characters of a tag name
constexpr int PARAM_NAME_MAX = 31;     // characters of a param name
constexpr int PARAM_VALUE_MAX = 2047;  // characters of a param value
constexpr int SCRIPT_ERROR_MAX = 255;  // characters of the error text
constexpr int SCRIPT_INCLUDE_DEPTH_MAX = 32;
constexpr int SCRIPT_TAG_DEPTH_MAX = 256;
// Budgets of one load, over the script and everything it includes, repeats
// counted: the memory of the tree, the text read, the files loaded.
constexpr uint64_t SCRIPT_TREE_BUDGET = uint64_t(128) << 20;
constexpr uint64_t SCRIPT_TEXT_BUDGET = uint64_t(256) << 20;
constexpr int SCRIPT_FILE_LOADS_MAX = 4096;

// One name="value" pair. A new param starts with all characters zero.
class cTagParam {
public:
    char name[64] = {};
    char value[2048] = {};
};

// One element: a name, its params and its child tags, both in document order.
// A tag owns its params and children; `parent` is not owning (null for a root).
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

    // Appends a new child tag (parent set) or param; names and values are cut
    // to their limits.
    cTag* addChild(const char* childName);
    cTagParam* addParam(const char* paramName, const char* paramValue);

    // The first param with this name (any case), or null.
    const cTagParam* findParam(const char* paramName) const;

    // Typed lookups of the first param with this name.
    //  getString: out points into the param (valid while the tag lives), or null.
    //  getInt / getFloat: the value as by atoi / atof, or 0 when missing.
    //  getVec3 / getVec4: the value scanned as "%f,%f,%f(,%f)"; components the
    //  value does not give become 0. When the param is missing, out is left
    //  unchanged.
    void getString(const char* paramName, const char** out) const;
    void getInt(const char* paramName, int32_t* out) const;
    void getFloat(const char* paramName, float* out) const;
    void getVec3(const char* paramName, vec3f* out) const;
    void getVec4(const char* paramName, vec4f* out) const;
};

// The document: a root tag with an empty name and no parent whose children
// are the top-level tags of the script file.
class cScript : public cTag {
public:
    // Reads the named data file (and what it includes) as the root level.
    // 0 on success; -1 with the message in getScriptError() otherwise. A file
    // that is missing, empty or shorter than 4 bytes gives "couldn't find %s".
    int load(const char* fileName);
};

// The last error message the reader formatted (empty before the first).
const char* getScriptError();
