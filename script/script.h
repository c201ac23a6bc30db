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

#include "fx/tag.h"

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

// The tag and param classes, their lookups and the reader's two members
// (cTag::readChildren, cTag::readParams) are in fx/tag.h: effects read tags
// too.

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
