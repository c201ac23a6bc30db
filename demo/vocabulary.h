// vocabulary.h - the script's own words: the settings a dispatched tag's
// params act as, the commands its children act as, and every param they
// read, with its value kind and meaning (unit included).
//
// One table: the dispatcher (demo/commands.cpp) runs settings and commands
// from it, the checks below hold tags against it, and the reference
// (tessary --list-effects, docs/reference.md) prints it. A param a handler
// reads belongs here, or the checker calls it unknown.
//
// The checks report through diagnostics() (script/diagnostics.h), each at
// most once per tag: a param the tag's vocabulary does not hold, a value that
// does not read as its kind, a mode that is none of its choices, children a
// command never reads. Effects are held against the params they declare; an
// effect that declares none is not checked.
#pragma once
#include <vector>

#include "script/diagnostics.h"

class cTag;
class fDemo;
struct cEffectParams;

struct cWord {
    const char* name;
    eValueKind kind;
    const char* meaning;
    const char* choices = nullptr;   // "load|create": the values it takes; null: any
};

// A param that acts as a setting wherever the dispatcher meets it (the demo
// tag, an event when it fires).
struct cSetting {
    cWord word;
    void (*apply)(fDemo* demo, const char* value);
};

struct cCommand {
    const char* tag;
    int (fDemo::*run)(cTag* tag);
    const char* meaning;
    std::vector<cWord> params;
    const char* required = nullptr;        // a param without which the tag does nothing
    const char* childTag = nullptr;        // the child tags it reads ("key"), "*" for commands
    std::vector<cWord> childParams = {};
};

// In the order the dispatcher tries them: the first name that matches decides.
const std::vector<cSetting>& settingWords();
const std::vector<cCommand>& commandWords();
// The params of an event tag itself (the settings come on top).
const std::vector<cWord>& eventWords();
// The command of that tag name (any case), or null.
const cCommand* findCommand(const char* tag);

// The type text of an effect's declared param type code.
const char* effectParamTypeText(uint32_t type);
// The value kind an effect's param type code reads as.
eValueKind effectParamKind(uint32_t type);

// Checks of one tag; each reports what it finds.
void checkDemoParams(const cTag* tag);
void checkEventParams(const cTag* tag);
void checkCommand(const cCommand& command, const cTag* tag);
// A tag addressed to an effect by its instance name, against the params the
// effect declares (`table` may be null: nothing is checked).
void checkEffectParams(const cTag* tag, const cEffectParams* table, const char* instance, const char* type);
// A child of a dispatched tag that is neither a command nor an effect's
// instance name; `effects` are the instance names there are.
void reportUnknownCommand(const cTag* tag, const std::vector<const char*>& effects);
