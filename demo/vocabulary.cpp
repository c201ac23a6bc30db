// The settings, the commands and their params, and the checks of a tag
// against them.
#include "demo/vocabulary.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "fx/effect.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "script/script.h"

namespace {

// Reads the leading number of the text, so "1", "2" and "-1" are all on, while "0", an empty value
// and words such as "yes" or "true" are off.
bool flag(const char* value) { return std::atoi(value) != 0; }

// Window sides the player accepts: a window of no pixels draws nothing, and
// GL cannot make a drawable past its largest viewport (16384 with Mesa).
constexpr int WINDOW_SIDE_MAX = 16384;
// The largest N for lockfps; by that setting's own text a frame then moves the clock 0.01/1000
// seconds, so a long script takes very many frames to end.
constexpr int LOCK_FPS_MAX = 1000;

// Stores a window side, or refuses a value outside 1..WINDOW_SIDE_MAX with a
// line naming the param; the side then keeps its value (the default unless
// the script gave a good one before).
void setSide(int32_t* side, const char* param, const char* value)
{
    // atoi stops at the first character that is not part of a number: "640px" gives 640. Text with
    // no leading number gives 0, which the range check below then refuses.
    int v = std::atoi(value);
    if (v < 1 || v > WINDOW_SIDE_MAX) {
        getLog()->print("ERROR demo: %s=\"%s\" is not between 1 and %d, keeping %d", param, value,
                        WINDOW_SIDE_MAX, int(*side));
        return;
    }
    *side = v;
}

// Copies the title into the fixed buffer in the demo's settings. A title that does not fit is cut
// without a message.
void setTitle(fDemo* d, const char* v)
{
    std::strncpy(d->settings.title, v, sizeof d->settings.title - 1);
    // strncpy writes no terminating zero when the source fills all the room it was given, so the
    // last byte is set by hand; without it a long title would be read past the buffer's end.
    d->settings.title[sizeof d->settings.title - 1] = 0;
}

// The value goes to the global lockFps and not into the demo's settings, hence the unnamed
// parameter. A refused value leaves the earlier one in force.
void setLockFps(fDemo*, const char* v)
{
    // 0 unlocks; a negative or huge step would keep the clock from ever
    // reaching the script's end.
    int value = std::atoi(v);
    // Both ends are allowed. Unlike a window side, text without a number is accepted here: "abc"
    // reads as 0 and so unlocks the clock.
    if (value < 0 || value > LOCK_FPS_MAX) {
        getLog()->print("ERROR demo: lockfps=\"%s\" is not between 0 and %d, keeping %d", v, LOCK_FPS_MAX,
                        int(lockFps));
        return;
    }
    lockFps = value;
}


// Collects the name pointers without copying the text. They point at the characters the words
// point at, so they stay good even after a temporary list of words is gone, as long as that text
// lives.
std::vector<const char*> namesOf(const std::vector<cWord>& words)
{
    std::vector<const char*> names;
    for (const cWord& w : words)
        names.push_back(w.name);
    return names;
}

// Joins names for a message: "a" and "b" give "a, b", and no names give an empty string. The
// separator is left out while nothing has been written yet.
std::string listed(const std::vector<const char*>& names)
{
    std::string out;
    for (const char* n : names)
        out += std::string(out.empty() ? "" : ", ") + n;
    return out;
}

// The first word of that name in any case, or null. The pointer leads into the caller's vector, so
// it must not be used once that vector is gone or has changed.
const cWord* findWord(const std::vector<cWord>& words, const char* name)
{
    for (const cWord& w : words)
        if (strcasecmp(w.name, name) == 0)
            return &w;
    return nullptr;
}

// The values of "a|b|c".
std::vector<std::string> splitChoices(const char* choices)
{
    std::vector<std::string> out;
    std::string all = choices;
    size_t start = 0;
    // The test is <= so that an empty last piece still counts. For "load|create" (11 characters)
    // the pieces start at 0 and 5, then start becomes 12 and the loop ends; "a|" gives "a" and an
    // empty string.
    while (start <= all.size()) {
        size_t end = all.find('|', start);
        if (end == std::string::npos)
            end = all.size();
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Whether a value is one of "a|b|c" (any case).
bool isChoice(const char* choices, const char* value)
{
    // The whole value is compared with each piece and blanks are not trimmed, so " load" is not a
    // choice of "load|create".
    for (const std::string& choice : splitChoices(choices))
        if (strcasecmp(choice.c_str(), value) == 0)
            return true;
    return false;
}

// The choices as a message shows them: "load|create" becomes "load/create".
std::string choiceList(const char* choices)
{
    std::string out = choices;
    for (char& c : out)
        if (c == '|')
            c = '/';
    return out;
}

// The kinds whose values may hold {TRACK} components. For names, texts and keys checkValue leaves
// braces as they are, as ordinary characters of the value.
bool isNumberKind(eValueKind kind)
{
    return kind == VALUE_INTEGER || kind == VALUE_FLAG || kind == VALUE_FLOAT || kind == VALUE_VEC3 ||
           kind == VALUE_VEC4;
}

// A value with its {TRACK} components read as 0, as a bound param is
// checked; a malformed component stays as written, to be told.
std::string unbound(const char* value)
{
    // For example "{a}, 2, {b" becomes "0, 2, {b": the first component is a whole binding, the
    // second is kept with its blank, and the third lacks its closing brace and so stays for the
    // check to complain about.
    std::string all = value, out;
    size_t start = 0;
    // As in splitChoices, <= keeps an empty last component: "1," comes out as "1," and not as "1",
    // so the number of components is not changed before the value is checked.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        std::string part = all.substr(start, end - start);
        // A component that is blank or empty gives npos for both positions; the test of a against
        // npos must therefore come first below, before part is indexed.
        size_t a = part.find_first_not_of(" \t"), b = part.find_last_not_of(" \t");
        // A binding needs at least one character between its braces, and the first brace after the
        // opening one must be the closing one at the end. So "{}", "{a}{b}" and "{{a}}" are all
        // left as written.
        bool track = a != std::string::npos && part[a] == '{' && part[b] == '}' && b > a + 1 &&
                     part.find_first_of("{}", a + 1) == b;
        // The comma depends on start and not on whether out is empty, so an empty first component,
        // as in ",1", keeps its comma.
        out += (start > 0 ? "," : "") + (track ? std::string("0") : part);
        start = end + 1;
    }
    return out;
}

// A param's value against its word: its kind, its choices. `bindable`:
// numbers may be {TRACK} components.
void checkValue(const cTag* tag, const cTagParam* param, const cWord& word, const char* owner, bool bindable = false)
{
    // Only the check sees the text with the bindings replaced; the warnings below quote
    // param->value, so the reader finds in the message what stands in the script.
    std::string value = bindable && isNumberKind(word.kind) ? unbound(param->value) : param->value;
    std::string problem = valueProblem(word.kind, value.c_str());
    // The kind is judged first, and the choices only when the kind is right, so a value gets at
    // most one warning here.
    if (!problem.empty())
        diagnostics().warn(tag, param, "%s %s=\"%s\" %s; a %s is expected", owner, param->name,
                           shown(param->value).c_str(), problem.c_str(), valueKindText(word.kind));
    else if (word.choices && !isChoice(word.choices, param->value)) {
        // This vector owns the text that the pointers in names refer to, so it has to live until
        // the warning has been put together.
        std::vector<std::string> choices = splitChoices(word.choices);
        std::vector<const char*> names;
        for (const std::string& c : choices)
            names.push_back(c.c_str());
        diagnostics().warn(tag, param, "%s %s=\"%s\" is none of %s%s", owner, param->name,
                           shown(param->value).c_str(), choiceList(word.choices).c_str(),
                           didYouMean(param->value, names).c_str());
    }
}

// Every param of a tag against one or two lists of words.
void checkParams(const cTag* tag, const char* owner, const std::vector<cWord>& words,
                 const std::vector<cWord>* more = nullptr, bool bindable = false)
{
    // Each param is looked up in the first list and then, if not found there, in the second, so a
    // name in both is judged by its word in the first. A known name has its value checked; an
    // unknown one gets a single warning with a hint.
    for (const auto& param : tag->params) {
        const cWord* word = findWord(words, param->name);
        if (!word && more)
            word = findWord(*more, param->name);
        if (word) {
            checkValue(tag, param.get(), *word, owner, bindable);
            continue;
        }
        // Both lists can supply the near match, so a misspelt setting on an event tag is
        // recognised too.
        std::vector<const char*> names = namesOf(words);
        if (more)
            for (const char* n : namesOf(*more))
                names.push_back(n);
        std::string hint = didYouMean(param->name, names);
        // With no near match the message lists the params of the first list only: an event tag is
        // told its own words and not every setting.
        if (hint.empty())
            hint = "; its params: " + listed(names);
        diagnostics().warn(tag, param.get(), "%s has no param \"%s\"%s", owner, param->name, hint.c_str());
    }
}

// Strips the setters from the settings table so that its words can go through checkParams. The
// vector is a copy, but its words still point at the text in the static table.
std::vector<cWord> settingsAsWords()
{
    std::vector<cWord> words;
    for (const cSetting& s : settingWords())
        words.push_back(s.word);
    return words;
}

} // namespace

// The table is built on the first call and kept for the rest of the run, so references and
// pointers into it stay valid. Each row pairs a word, used for checks and hints, with the function
// that applies the value. The checks here only warn and return nothing, so a setter gets the raw
// text and must itself cope with bad input, as setSide and setLockFps do.
const std::vector<cSetting>& settingWords()
{
    // The ranges in these texts are written out by hand; a change of WINDOW_SIDE_MAX or
    // LOCK_FPS_MAX has to be made here as well. Some setters write to the demo's settings, while
    // others set globals such as vhs, showFps and keyLog, which are not part of the demo passed
    // in.
    static const std::vector<cSetting> table = {
        {{"trigger", VALUE_KEY, "presses this key now (its first character), as if it were typed"},
         [](fDemo* d, const char* v) { d->key(triggerKey(v), true); }},
        {{"name", VALUE_TEXT, "the window's title (at most 63 characters); \"demo\" by default"}, setTitle},
        {{"width", VALUE_INTEGER, "the window's width in pixels, 1 to 16384; 640 by default"},
         [](fDemo* d, const char* v) { setSide(&d->settings.width, "width", v); }},
        {{"height", VALUE_INTEGER, "the window's height in pixels, 1 to 16384; 480 by default"},
         [](fDemo* d, const char* v) { setSide(&d->settings.height, "height", v); }},
        {{"bpp", VALUE_INTEGER, "bits per pixel of the window; 32 by default"},
         [](fDemo* d, const char* v) { d->settings.bpp = std::atoi(v); }},
        {{"vsync", VALUE_FLAG, "1: each frame waits for the display's refresh"},
         [](fDemo* d, const char* v) { d->settings.vsync = flag(v); }},
        {{"vhs", VALUE_FLAG, "1: holding the left mouse button fast-forwards, the right one rewinds"},
         [](fDemo*, const char* v) { vhs = flag(v); }},
        {{"showfps", VALUE_FLAG, "1: prints the frame rate on the console every frame"},
         [](fDemo*, const char* v) { showFps = flag(v); }},
        {{"lockfps", VALUE_INTEGER,
          "0: the clock follows real time; N (1 to 1000): every frame moves the clock 0.01/N seconds"},
         setLockFps},
        {{"keylog", VALUE_FLAG, "1 (the default): every key press is appended to keylog.txt as an event tag"},
         [](fDemo*, const char* v) { keyLog = flag(v); }},
        {{"mouse", VALUE_FLAG, "1 (the default): the mouse cursor shows over the window"},
         [](fDemo*, const char* v) { showMouse = flag(v); }},
        {{"fullscreen", VALUE_FLAG, "1: full screen; 0: a window"},
         [](fDemo* d, const char* v) { d->settings.fullscreen = flag(v); }},
    };
    return table;
}

// The words that belong to the event tag itself. They serve twice: checkEventParams tries them
// before the settings, and the event row of commandWords holds them as its params.
const std::vector<cWord>& eventWords()
{
    static const std::vector<cWord> words = {
        {"time", VALUE_FLOAT, "when it runs, in seconds of demo time; 0 by default"},
        {"key", VALUE_KEY,
         "the key (its first character) that fires it in a run; it then stays off the timeline unless a "
         "time follows"},
        {"bank", VALUE_INTEGER, "the key bank (0 to 10) the key fires in; every bank by default"},
        {"beat", VALUE_FLOAT, "when it runs, in beats of the sync timebase (in place of time)"},
        {"row", VALUE_FLOAT, "when it runs, in rows of the sync timebase (in place of time)"},
    };
    return words;
}

// A row holds the tag, its handler, a description and the params; then, where needed, the param it
// cannot do without, the child tag it reads and that child's params. checkCommand takes a null
// required param as nothing required and a null child tag as no children read. Like the settings,
// the table is built once and its addresses stay valid.
const std::vector<cCommand>& commandWords()
{
    // Two rows are singled out by checkCommand: the camera row by its handler, to allow {TRACK}
    // values, and the event row by its tag. Changing either one here changes how that command is
    // checked.
    static const std::vector<cCommand> table = {
        {"keybank",
         &fDemo::keyBankTag,
         "changes the key bank (0 to 10) that key triggers fire in",
         {
             {"set", VALUE_INTEGER, "the bank to switch to"},
             {"inc", VALUE_INTEGER, "banks to go up"},
             {"dec", VALUE_INTEGER, "banks to go down"},
         }},
        {"draworder",
         &fDemo::drawOrderTag,
         "replaces the draw order: the effects updated and drawn every frame, in the order of its params",
         {
             {"effect", VALUE_NAME, "an effect's instance name; it may stand more than once"},
             {"surface", VALUE_NAME, "a surface's name (\"main\": the window); it holds a place, nothing is drawn"},
         }},
        {"add",
         &fDemo::addEffect,
         "makes an effect of a type a loaded library offers; tags named after it configure it",
         {
             {"type", VALUE_NAME, "the effect type (see the effects below)"},
             {"name", VALUE_NAME, "the instance name, at most 15 characters"},
         }},
        {"texture",
         &fDemo::textureTag,
         "makes a texture from an image file, or an empty one",
         {
             {"mode", VALUE_TEXT, "load: from filename; create: empty, of width x height", "load|create"},
             {"filename", VALUE_TEXT,
              "load: the image file under data/textures/ (tga, jpg, png, bmp); the texture is known by this name"},
             {"name", VALUE_NAME, "create: the texture's name"},
             {"width", VALUE_INTEGER, "create: width in pixels, a power of two from 8 to 2048"},
             {"height", VALUE_INTEGER, "create: height in pixels, a power of two from 8 to 2048"},
             {"bpp", VALUE_INTEGER, "create: 24 or 32 bits per pixel"},
         },
         "mode"},
        {"camera",
         &fDemo::cameraTag,
         "makes or sets a camera: mode create makes a new one, mode keyframe adds its key children to its path, "
         "without a mode the params set the named camera",
         {
             {"mode", VALUE_TEXT, "create or keyframe; none: set the camera's params", "create|keyframe"},
             {"name", VALUE_NAME, "the camera's name"},
             {"viewport", VALUE_VEC4, "x, y, width, height as fractions of the window (origin lower left)"},
             {"pos", VALUE_VEC3, "position"},
             {"rot", VALUE_VEC3, "rotation; the bundled effects read degrees: x pitch, y yaw, z roll"},
             {"lookat", VALUE_VEC3, "the point looked at"},
             {"fov", VALUE_FLOAT, "field of view; the bundled effects read degrees over the viewport's height; 50"},
             {"znear", VALUE_FLOAT, "near plane distance; 0.1"},
             {"zfar", VALUE_FLOAT, "far plane distance; 400"},
             {"speed", VALUE_FLOAT, "factor on the path clock's advance; 1"},
             {"loopstart", VALUE_FLOAT, "start of the loop range, in hundredths of a second of the path clock; 0"},
             {"loopend", VALUE_FLOAT, "end of the loop range, in hundredths of a second of the path clock; 1000"},
             {"loopmode", VALUE_INTEGER, "0: no loop; 1: wrap from loopend to loopstart; 2: back and forth"},
             {"frame", VALUE_FLOAT,
              "eased path time, in hundredths of a second (the next update of a camera "
              "with keys replaces it)"},
             {"direction", VALUE_FLOAT, "1 forwards, -1 backwards: factor on the path clock's advance"},
         },
         nullptr,
         "key",
         {
             {"t", VALUE_FLOAT,
              "the key's time on the camera's path clock, in hundredths of a second (100 a second of demo time at "
              "speed 1); the previous key's t + 1 when left out"},
             {"pos", VALUE_VEC3, "position at this key"},
             {"rot", VALUE_VEC3, "rotation at this key"},
             {"lookat", VALUE_VEC3, "the point looked at from this key"},
             {"viewport", VALUE_VEC4, "viewport at this key: x, y, width, height as fractions of the window"},
             {"fov", VALUE_FLOAT, "field of view at this key (linear between keys)"},
         }},
        {"surface",
         &fDemo::surfaceTag,
         "declares a named drawing target that a draw order can name",
         {
             {"mode", VALUE_TEXT, "create", "create"},
             {"name", VALUE_NAME, "the surface's name"},
             {"width", VALUE_INTEGER, "width in pixels, above 0"},
             {"height", VALUE_INTEGER, "height in pixels, above 0"},
         },
         "mode"},
        {"event", &fDemo::eventTag,
         "records a timeline event or key trigger: when it fires, its params act as settings and its children as "
         "commands",
         eventWords(), nullptr, "*"},
        {"loadplugin",
         &fDemo::loadPlugin,
         "loads an effect library",
         {
             {"file", VALUE_TEXT,
              "the library file (at most 63 characters); a bare name is looked for beside the player, then on "
              "the system's library path"},
         },
         "file"},
        {"load",
         &fDemo::loadCommand,
         "loads every effect behind a loading screen, and sorts the events by time",
         {
             {"effect", VALUE_NAME, "the effect that draws the loading screen"},
         }},
        {"sync",
         &fDemo::syncTag,
         "sets the sync timebase and reads the sync tracks that params written as {TRACK} follow (one per "
         "demo; a later one replaces it)",
         {
             {"file", VALUE_TEXT, "the sync editor's document (.rocket) under data/sync/"},
             {"tracks", VALUE_TEXT, "reads each bound track from data/sync/PREFIX_<name>.track"},
             {"bpm", VALUE_FLOAT, "beats per minute; 120"},
             {"rpb", VALUE_FLOAT, "rows per beat; 8, or 4 with rows=\"music\""},
             {"offset", VALUE_FLOAT, "the demo time of row 0, in seconds; 0 (with rows=\"music\": the music's start)"},
             {"rows", VALUE_TEXT, "music: the rows of the module the first musicplay plays, tempo changes followed",
              "music"},
             {"bar", VALUE_FLOAT, "beats per bar (Ctrl+Left/Right with --edit); 4"},
         }},
        {"run", &fDemo::runTag, "plays the frame loop until an exit, Escape or the window's close box", {}},
        {"exit", &fDemo::exitTag, "closes the window; a running loop ends after its frame", {}},
    };
    return table;
}

// Finds a command by its tag in any case; null for a null or unknown tag. The result points into
// the static table, so a caller may keep it.
const cCommand* findCommand(const char* tag)
{
    if (!tag)
        return nullptr;
    for (const cCommand& command : commandWords())
        if (strcasecmp(command.tag, tag) == 0)
            return &command;
    return nullptr;
}

// The type number is itself the index, so these texts must stand in the order of the FX_PARAM_
// values, and a new type needs its text at the matching place. The number is unsigned, so the one
// comparison covers every value outside the table.
const char* effectParamTypeText(uint32_t type)
{
    static const char* const texts[] = {"texture", "camera", "vec4f", "vec3f", "integer", "boolean", "float",
                                        "text"};
    return type < sizeof texts / sizeof texts[0] ? texts[type] : "unknown";
}

// Translates an effect's declared type into the kind checkValue works with. Textures and cameras
// are both given by name in a script, so they share a kind. A type not listed here counts as text,
// for which {TRACK} components are not replaced.
eValueKind effectParamKind(uint32_t type)
{
    switch (type) {
    case FX_PARAM_TEXTURE:
    case FX_PARAM_CAMERA: return VALUE_NAME;
    case FX_PARAM_VEC4: return VALUE_VEC4;
    case FX_PARAM_VEC3: return VALUE_VEC3;
    case FX_PARAM_INTEGER: return VALUE_INTEGER;
    case FX_PARAM_BOOLEAN: return VALUE_FLAG;
    case FX_PARAM_FLOAT: return VALUE_FLOAT;
    default: return VALUE_TEXT;
    }
}

// Only the settings are known on this tag, and they are checked as plain values: a {TRACK}
// component is not read as a binding here.
void checkDemoParams(const cTag* tag)
{
    checkParams(tag, "<demo>", settingsAsWords());
}

// An event may carry its own params and settings side by side, so both lists are offered. The
// settings are held in a local because checkParams takes the second list by pointer.
void checkEventParams(const cTag* tag)
{
    std::vector<cWord> settings = settingsAsWords();
    checkParams(tag, "<event>", eventWords(), &settings);
}

// Checks a tag in three steps: its params, the param it cannot do without, and its children. Each
// finding is a warning and nothing is returned, so a caller cannot tell from this whether the
// command will work.
void checkCommand(const cCommand& command, const cTag* tag)
{
    if (strcasecmp(command.tag, "event") == 0)
        return;   // the event handler checks its own params, with the settings
    std::string owner = std::string("<") + command.tag + ">";
    // A camera tag without a mode sets params that may follow sync tracks.
    bool bindable = command.run == &fDemo::cameraTag && !tag->findParam("mode");
    // With bindable set, fov="{a}" on a camera tag without a mode is checked as "0"; with
    // mode="create" the same value is checked as written.
    checkParams(tag, owner.c_str(), command.params, nullptr, bindable);
    // Only the presence of the param counts here, since a bad value has already been reported by
    // checkParams.
    if (command.required && !tag->findParam(command.required)) {
        // The word is looked up again for its choices: a texture tag without a mode is told
        // "(load/create)", while loadplugin's file has no choices and gets no brackets.
        const cWord* word = findWord(command.params, command.required);
        std::string choices = word && word->choices ? " (" + choiceList(word->choices) + ")" : std::string();
        diagnostics().warn(tag, nullptr, "%s without %s does nothing%s", owner.c_str(), command.required,
                           choices.c_str());
    }
    // "*" stands for children of any name, so there is nothing to hold them against.
    if (command.childTag && std::strcmp(command.childTag, "*") == 0)
        return;
    const cTagParam* mode = tag->findParam("mode");
    // Children are tied to mode="keyframe" for every row that names a child tag, which suits
    // camera, the one such row that gets this far. Another command with a child tag but without
    // that mode would be warned about its children unless this test changes.
    bool keysRead = !command.childTag || (mode && strcasecmp(mode->value, "keyframe") == 0);
    for (const auto& child : tag->children) {
        // When keysRead is false the command has a child tag, so the comparison never gets a null.
        // The params of such a child are not checked, because the child is not read at all.
        if (!keysRead && strcasecmp(child->name, command.childTag) == 0) {
            diagnostics().warn(child.get(), nullptr, "%s reads its <%s> children only in mode=\"keyframe\"",
                               owner.c_str(), command.childTag);
            continue;
        }
        // A child that is read has its params checked against the row's child words, without
        // bindings. Its own children are not looked at: this check goes one level deep.
        if (command.childTag && strcasecmp(child->name, command.childTag) == 0) {
            std::string childOwner = "<" + std::string(command.childTag) + ">";
            checkParams(child.get(), childOwner.c_str(), command.childParams);
            continue;
        }
        // A command that takes no children usually has some only because its tag was not closed,
        // which makes the tags after it its children; hence the question in the message. A command
        // with a child tag gets the plain warning.
        diagnostics().warn(child.get(), nullptr, "%s does not read a child <%s>%s", owner.c_str(), child->name,
                           command.childTag ? "" : ": is the '/' of its tag missing before its '>'?");
    }
}

// Checks a tag that configures an effect against the params the effect declares. A declared name
// that matches in any case has the value checked too; a name that only fits a "prefix*" entry is
// accepted as it is; anything else is reported.
void checkEffectParams(const cTag* tag, const cEffectParams* table, const char* instance, const char* type)
{
    // An effect that declares no params gives nothing to compare with, so the check keeps quiet
    // instead of calling every param unknown.
    if (!tag || !table || table->count == 0 || !table->params)
        return;
    std::vector<const char*> names;
    // Entries of the table may be null or have no name; they are passed over here and again in the
    // search below, since the hint functions need real strings.
    for (uint32_t i = 0; i < table->count; ++i)
        if (const cEffectParam* p = table->params[i])
            if (p->name)
                names.push_back(p->name);
    std::string owner = std::string("effect ") + instance + " [" + type + "]";
    for (const auto& param : tag->params) {
        const cEffectParam* declared = nullptr;
        bool family = false;   // a declared "prefix*" names every param that starts so
        // An exact match ends the search, but a family match does not: a later entry with the
        // exact name still wins, and the value is then checked against its type.
        for (uint32_t i = 0; i < table->count && !declared; ++i) {
            const char* name = table->params[i] ? table->params[i]->name : nullptr;
            if (!name)
                continue;
            size_t length = std::strlen(name);
            // For "tex*" the length is 4: three characters are compared and the param's name must
            // have at least four, so "tex1" fits and "tex" does not. A lone "*" fits every name
            // that is not empty.
            if (length > 0 && name[length - 1] == '*') {
                if (strncasecmp(name, param->name, length - 1) == 0 && std::strlen(param->name) >= length)
                    family = true;
            } else if (strcasecmp(name, param->name) == 0) {
                declared = table->params[i];
            }
        }
        // A family settles only that the name is known; the value is not checked against the type
        // declared for the "prefix*" entry.
        if (family && !declared)
            continue;
        if (!declared) {
            std::string hint = didYouMean(param->name, names);
            if (hint.empty())
                hint = "; its params: " + listed(names);
            diagnostics().warn(tag, param.get(), "%s has no param \"%s\"%s", owner.c_str(), param->name,
                               hint.c_str());
            continue;
        }
        // A word made for this one check, with no choices, so only the kind is tested. The true
        // argument lets the number params of any effect hold {TRACK} components.
        cWord word{declared->name, effectParamKind(declared->type), ""};
        checkValue(tag, param.get(), word, owner.c_str(), true);
    }
}

// Warns about a tag that is neither a command nor an effect. The suggestion is drawn from both the
// command table and the effect names the caller passes in, as a tag may be meant as either.
void reportUnknownCommand(const cTag* tag, const std::vector<const char*>& effects)
{
    std::vector<const char*> words;
    for (const cCommand& command : commandWords())
        words.push_back(command.tag);
    for (const char* e : effects)
        words.push_back(e);
    diagnostics().warn(tag, nullptr, "unknown command <%s>: no command and no effect has that name%s", tag->name,
                       didYouMean(tag->name, words, "<", ">").c_str());
}
