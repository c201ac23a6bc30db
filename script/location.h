// location.h - where each tag and param of a script tree came from, and what
// the reader noticed while it read (host-side; plug-ins never see this).
//
// The reader records the file and line (and column) of every tag and param
// it reads from a named file. The records live beside the tree, keyed by the
// tag's or param's address, so the tag layout that plug-ins read stays as it
// is; a tag forgets its own record and its params' when it is destroyed.
// Tags made by code (addChild, readParams on a text) have no record.
//
// While it reads, the reader tells the notice hook, if one is set, about
// what a demo maker should know, in the order it finds it:
//  - the fault that stops a load (error), at the place it stands, with the
//    precise reason; the reader's own error text stays in getScriptError();
//  - an included file that cannot be read (error; the reading goes on);
//  - warnings for text that reads but surely means something else: a value
//    whose closing quote lies beyond its tag's ">", a "<!" or "<?" read as a
//    tag, a tag the file ends inside of that swallowed the tags after it, a
//    stray closing tag that ends a file early.
// Set a hook; null restores the default (nobody is told). One thread.
#pragma once
#include <cstdint>

class cTag;
class cTagParam;

struct cScriptLocation {
    const char* file = nullptr;   // the name the script or include gave; null: unknown
    uint32_t line = 0;            // from 1
    uint32_t column = 0;          // from 1
    explicit operator bool() const { return file != nullptr; }
};

// The record of a tag or param; an empty location when it has none.
cScriptLocation locationOf(const cTag* tag);
cScriptLocation locationOf(const cTagParam* param);
// Records (or replaces) one; file names are kept for the life of the process.
void setLocation(const cTag* tag, const char* file, uint32_t line, uint32_t column);
void setLocation(const cTagParam* param, const char* file, uint32_t line, uint32_t column);
// Drops the records of the tag and its params (its destructor does this).
void forgetLocation(const cTag* tag);

enum eNoticeKind : int {
    NOTICE_WARNING = 0,
    NOTICE_ERROR = 1,
};
// Whether a script is being read right now (its own files are the reader's
// to report).
bool isReadingScript();
void beginScriptReading();
void endScriptReading();

typedef void (*tScriptNotice)(const cScriptLocation& where, eNoticeKind kind, const char* message);
void setScriptNoticeHook(tScriptNotice hook);
// Tells the hook, if one is set (the reader's own way out).
void scriptNotice(const cScriptLocation& where, eNoticeKind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
