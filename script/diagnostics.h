// diagnostics.h - what is wrong with a script, told as compilers tell it.
//
// Every finding names the tag (or the param) it is about, by the file and
// line the reader recorded, on stderr:
//
//   demo.txt:12: warning: effect title [text] has no param "txt" (did you mean "text"?)
//   demo.txt:3: error: effect library libfx_basics.so cannot be loaded: ...
//
// An error is a mistake that stops part of the demo from existing: a script
// or include that cannot be read, an effect library that does not load, an
// effect type that no loaded library offers, a data file not found.
// Everything else is a warning. Findings are printed in every run; they go
// beside the log's own lines, never in place of them.
//
// Call order: setQuiet / setCollecting once at start-up, then report from
// anywhere on the one thread. Promises:
//  - a finding about a tag or param is told at most once per text, however
//    often the tag runs (events replay while scrubbing);
//  - quiet keeps warnings off stderr (they are still counted); errors are
//    always printed;
//  - collecting (--check) keeps every finding instead of printing it;
//    printCollected() prints them sorted by file and line;
//  - the reader's notices (script/location.h) arrive here once
//    listenToReader() has run.
//
// The context: while the host works on a tag (a command, a tag configuring an
// effect, an effect's load), a cDiagnosticScope names it, so a lookup deep
// inside (a texture an effect asks the host for) can name the tag and the
// param that asked.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "script/location.h"

class cTag;
class cTagParam;

struct cFinding {
    std::string file;       // empty: the finding names no file
    uint32_t line = 0;      // 0: the file as a whole
    uint32_t column = 0;
    eNoticeKind kind = NOTICE_WARNING;
    std::string message;
    // The form compilers print, without the line break.
    std::string text() const;
};

class cDiagnostics {
public:
    void setQuiet(bool on) { quiet = on; }
    void setCollecting(bool on) { collecting = on; }
    // Routes the reader's notices here.
    void listenToReader();

    // Tells one finding at a place. `key` (a tag or param) makes it once per
    // key and text; null tells it every time.
    void report(const cScriptLocation& where, eNoticeKind kind, const void* key, const std::string& message);
    // A finding about a tag, at the param's place when a param is given and
    // has one, else at the tag's.
    void warn(const cTag* tag, const cTagParam* param, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void error(const cTag* tag, const cTagParam* param, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // A finding an effect reports through its host (fx/host.h): at `tag`
    // (null: the tag the host works on, else the first tag of its subject or
    // of `subject`), or at a line of the effect's own file, naming the tag.
    // Once per tag and text.
    void fromEffect(eNoticeKind kind, const cTag* tag, const void* subject, const char* file, uint32_t line,
                    const char* text);

    int errors() const { return errorCount; }
    // The latest error told, as printed (the window title shows it).
    const std::string& latestError() const { return lastError; }
    int warnings() const { return warningCount; }
    const std::vector<cFinding>& collected() const { return findings; }
    // The collected findings, sorted by file, line and column (in the order
    // they came within one place).
    void printCollected(FILE* out) const;
    // Forgets every finding, count and told key (a new run, tests).
    void reset();

private:
    bool quiet = false;
    bool collecting = false;
    int errorCount = 0;
    int warningCount = 0;
    std::vector<cFinding> findings;
    std::set<std::string> told;   // key and text of what was told
    std::string lastError;
    void tell(const cTag* tag, const cTagParam* param, eNoticeKind kind, const char* format, va_list args);
};

cDiagnostics& diagnostics();

// The tag the host works on, and the thing it works for (an effect), as long
// as the scope lives. Scopes nest.
class cDiagnosticScope {
public:
    explicit cDiagnosticScope(const cTag* tag, const void* subject = nullptr);
    ~cDiagnosticScope();
    cDiagnosticScope(const cDiagnosticScope&) = delete;
    cDiagnosticScope& operator=(const cDiagnosticScope&) = delete;
};

// Remembers that a tag spoke to a subject (an effect's add tag, the tags that
// configured it), so that what the subject does later can be traced back to
// the tag that asked for it. forgetSubject drops it (the effect is deleted).
void noteSubjectTag(const void* subject, const cTag* tag);
void forgetSubject(const void* subject);
const cTag* subjectFirstTag(const void* subject);

// The tag and param that named `value` in the current context: the param
// whose value equals it (any case), or whose value ends a path that ends in
// it, searched in the innermost scope's tag, then in the tags of its subject.
// The tag alone when no param fits; both null without a context.
struct cNamedBy {
    const cTag* tag = nullptr;
    const cTagParam* param = nullptr;
};
cNamedBy namedBy(const char* value);

// What a data file is looked up for, while the scope lives; the finding of a
// missing file says it: "<what>: file data/x.png not found<after>".
class cLookupScope {
public:
    cLookupScope(const std::string& what, const std::string& after);
    ~cLookupScope();
    cLookupScope(const cLookupScope&) = delete;
    cLookupScope& operator=(const cLookupScope&) = delete;
};
// A data file that was not found: an error at the tag and param that named
// it (in the current context). Files of a script being read are the
// reader's to report.
void reportMissingFile(const char* path);
// A data file found under a name that differs from the one asked for only in
// case: a warning at the tag and param that named it.
void reportCaseMatchedFile(const char* asked, const char* found);

// Value kinds of params, as the vocabulary and the effects declare them.
enum eValueKind : int {
    VALUE_TEXT,
    VALUE_INTEGER,
    VALUE_FLAG,      // an integer; not 0 is on
    VALUE_FLOAT,
    VALUE_VEC3,      // up to three numbers, "x,y,z"
    VALUE_VEC4,
    VALUE_KEY,       // its first character
    VALUE_NAME,      // names a texture, camera, effect or surface
};
const char* valueKindText(eValueKind kind);
// Why a value does not read as its kind (the reading the player makes of
// it), or an empty text when it does.
std::string valueProblem(eValueKind kind, const char* value);

// A value as a finding shows it: on one line (line breaks and tabs as \n and
// \t), cut after 40 characters with "...".
std::string shown(const char* value);

// The word of `words` closest to `word` (any case), when it is close enough
// to be a likely typo (one or two letters off), or begins the other (at
// least three letters); else null.
const char* closestWord(const char* word, const std::vector<const char*>& words);
// " (did you mean "x"?)" for the closest word, or an empty text.
std::string didYouMean(const char* word, const std::vector<const char*>& words, const char* open = "\"",
                       const char* close = "\"");
