/*
 * Builds the Markdown reference of the script language and of effect libraries, and prints it. The
 * script's part mixes fixed prose with tables made from the vocabulary lists; a library's part
 * comes from loading it, making one effect of each listed type and reading the params that effect
 * declares. Both parts share the small text helpers at the top, so their tables look the same. The
 * entry point gathers the whole text in one string and prints it only once every library has
 * succeeded.
 */
#include "app/reference.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "demo/boundary.h"
#include "demo/plugin.h"
#include "demo/vocabulary.h"
#include "fx/effect.h"
#include "platform/library.h"

namespace {

// A text for a Markdown table cell: "|" and "<" would end the cell or start
// markup.
std::string cell(const std::string& text)
{
    // A newline becomes a space because a table row has to stay on one line: "a|b", newline, "c"
    // comes out as "a\|b c".
    std::string out;
    for (char c : text) {
        if (c == '|' || c == '<')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

// "makes a thing" as a sentence.
std::string sentence(std::string text)
{
    // Empty text stays empty, with no lone full stop. The cast to unsigned char matters because
    // toupper is undefined for negative char values, which bytes outside ASCII can be.
    if (!text.empty())
        text[0] = char(std::toupper((unsigned char)text[0]));
    // A text that already ends in a full stop keeps just that one; "makes a thing" becomes "Makes
    // a thing."
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

// The three columns here must match the cells that row() writes, in the same order.
const char* const TABLE_HEAD = "| param | type | meaning |\n|---|---|---|\n";

// Only the meaning is free prose and goes through cell(); the name sits in a code span and the
// type is written as it comes.
std::string row(const char* name, const char* type, const std::string& meaning)
{
    return std::string("| `") + name + "` | " + type + " | " + cell(meaning) + " |\n";
}

// An empty list gives a plain line instead of a table head with no rows. Either way the result
// ends in a newline, so callers can append the next block directly.
std::string wordTable(const std::vector<cWord>& words)
{
    if (words.empty())
        return "No params.\n";
    std::string out = TABLE_HEAD;
    for (const cWord& w : words)
        out += row(w.name, valueKindText(w.kind), w.meaning);
    return out;
}

} // namespace

// The settings and command tables follow the vocabulary by themselves, but the prose around them,
// the sync section included, is literal text and has to be edited here when the behaviour it
// describes changes.
std::string scriptReference()
{
    std::string out =
        "# Script reference\n\n"
        "What a script can say: the settings, the commands and their params, and the effects of the bundled\n"
        "libraries (basic, shader, media) with theirs. `tessary --list-effects` prints this text (it is `docs/reference.md`);\n"
        "`tessary --list-effects LIBRARY` lists the effects of another library.\n\n"
        "A script is a text of tags: `<name param=\"value\">`, `<name param=\"value\"/>` and `</name>`. Names are\n"
        "compared without regard to case; text between tags is ignored. `<include file=\"a.txt\"/>` reads\n"
        "another script file (found under `data/`) in its place. `tessary --check` reads a script, makes its\n"
        "effects and reports every param, name and file that it finds wrong, without playing it.\n\n"
        "Types: `text`; `name` (of an effect, texture, camera or surface); `integer`; `boolean` (an integer, not 0\n"
        "is on); `float`; `vec3f` and `vec4f` (numbers separated by commas, `x,y,z`; the ones left out are 0);\n"
        "`character` (the first character of the value). Times on the timeline are seconds of demo time; camera\n"
        "key times are hundredths of a second of the camera's path clock.\n\n"
        "## Settings\n\n"
        "The params of the `demo` tag, and of an `event` tag when it fires, act as settings:\n\n";
    // Each setting wraps its word in a larger record; the words are copied out so that wordTable()
    // serves settings, commands and child tags alike.
    std::vector<cWord> settings;
    for (const cSetting& s : settingWords())
        settings.push_back(s.word);
    out += wordTable(settings);
    out += "\n## Commands\n\n"
           "The children of a `demo` tag run as commands, in order (and those of an `event` tag when it fires). A\n"
           "child that bears an effect's instance name configures that effect instead, with the params the\n"
           "effect declares (see the effects below).\n";
    for (const cCommand& command : commandWords()) {
        out += std::string("\n### `<") + command.tag + ">`\n\n" + sentence(command.meaning) + "\n\n";
        out += wordTable(command.params);
        // childTag has three cases: null adds nothing, "*" means the children are themselves
        // commands, and any other value names one child tag with its own param table. The null
        // test must come first, since a std::string cannot be built from a null pointer.
        if (command.childTag && std::string(command.childTag) == "*") {
            out += "\nIts children are commands, run when it fires.\n";
        } else if (command.childTag) {
            out += std::string("\nIts `<") + command.childTag + ">` children, in mode `keyframe`:\n\n";
            out += wordTable(command.childParams);
        }
    }
    out += "\n## Sync tracks\n\n"
           "A sync editor keys params on a grid of rows: one column per named track, each key a value and a curve\n"
           "to the next key (0 step, 1 linear, 2 smooth, 3 ramp; the earlier key's curve shapes the segment). Before\n"
           "the first key a track has the first key's value, after the last the last one's, without keys 0.\n\n"
           "- **Binding.** In any numeric param (float, integer, boolean, each component of vec3f and vec4f) of a\n"
           "  tag that configures an effect, or of a `camera` tag without a mode, a component written `{NAME}`\n"
           "  follows track NAME: `<bg color=\"{clear.r},{clear.g},{clear.b},1\"/>`. Every frame, once the clock\n"
           "  has moved and before the effects update, the bound params are set again with the values at the\n"
           "  frame's row, as a tag would set them. A later tag that gives the param a plain value ends its\n"
           "  binding. Text params are never bound. A track that no file holds and no editor gives is 0 (the\n"
           "  checker warns at its line).\n"
           "- **The timebase.** row = (seconds - offset) * bpm / 60 * rpb, from the `sync` command's params; with\n"
           "  `rows=\"music\"` the rows are those of the tracker module the first `musicplay` plays, each starting\n"
           "  when the module plays it (tempo changes followed), row 0 at the music's start. `<event beat=\"16\">`\n"
           "  and `<event row=\"128\">` fire at that beat or row; `--start 32b` begins at beat 32, and with\n"
           "  `rows=\"music\"` `--start 3:16` at order 3, row 16. The title (with `--watch`, `--edit` or\n"
           "  `--editor`) shows the row and the beat.\n"
           "- **Files.** `file=\"NAME.rocket\"` reads the editor's document from `data/sync/`;\n"
           "  `tracks=\"PREFIX\"` reads each bound track from `data/sync/PREFIX_<name>.track` (a name's characters\n"
           "  other than `A-Z a-z 0-9 . _ /` written as `-` and two hex digits). A file that is malformed is refused\n"
           "  with one line naming it and the fault; its tracks are 0. With `--watch`, saving the document reloads\n"
           "  the tracks alone. `--render` and `--check` read the files only.\n"
           "- **The editor.** `tessary --editor [HOST:PORT]` (127.0.0.1:1338 by default) connects to a sync editor\n"
           "  and asks it for every bound track. The editor's keys change the picture from the next frame; its\n"
           "  cursor seeks, its play and pause start and stop the clock, and the player sends its row back while\n"
           "  it plays. The editor's save writes the tracks as binary track files beside the document (prefix\n"
           "  `sync`, or the `tracks` prefix). An editor that is not there is tried again every second; one that\n"
           "  sends anything the protocol does not allow is closed with one line, and the demo plays on.\n"
           "- **Keys.** With `--edit`, Shift+Left and Shift+Right seek a beat, Ctrl+Left and Ctrl+Right a bar (the\n"
           "  `bar` param, 4 beats); Pause and the seeks tell a connected editor too.\n";
    return out;
}

// Appends the library's section to *out only on success; on failure *out is untouched and *error
// holds the reason. Each way out after the load attempt releases the plugin.
bool effectReference(const char* library, std::string* out, std::string* error)
{
    cPlugin plugin;
    if (!plugin.load(library)) {
        // Read before anything else, because dlerror() reports only the latest failure and a later
        // dl call could replace or clear it. It may be null, hence the "not found" fallback. A
        // library that did open but was still refused is reported as lacking its exports instead.
        const char* why = dlerror();
        *error = std::string("effect library ") + library + " cannot be loaded: " +
                 (plugin.library && plugin.library->isLoaded() ? "it does not export hasFX and getFX"
                                                               : why ? why : "not found");
        plugin.release();
        return false;
    }
    std::vector<std::string> types = plugin.types();
    if (types.empty()) {
        *error = std::string("effect library ") + library + " lists no effect types (it has no " FX_TYPES_SYMBOL
                 " export)";
        plugin.release();
        return false;
    }
    // Gathered in a local string that starts with a blank line, so that sections can follow one
    // another in *out.
    std::string text = std::string("\n## Effects of ") + library + "\n\n" +
                       "`<add type=\"TYPE\" name=\"NAME\"/>` makes one; a tag `<NAME param=\"value\" .../>` then sets\n"
                       "the params below (the checker warns of any other).\n";
    for (const std::string& type : types) {
        text += "\n### `" + type + "`\n\n";
        std::string about = plugin.describe(type.c_str(), nullptr);
        if (!about.empty())
            text += sentence(about) + "\n\n";
        cEffect* effect = plugin.create(type.c_str());
        // Stays null when no effect was made or the guarded call assigns nothing; the test below
        // then treats the type as one without params.
        cEffectParams* table = nullptr;
        if (effect)
            guardCall({library, "", type.c_str(), "params"}, [&] { table = effect->params(); });
        if (!table || table->count == 0 || !table->params) {
            text += "No declared params.\n";
        } else {
            text += TABLE_HEAD;
            for (uint32_t i = 0; i < table->count; ++i) {
                const cEffectParam* p = table->params[i];
                // Empty slots and unnamed params are skipped, not taken as the end of the table.
                if (!p || !p->name)
                    continue;
                text += row(p->name, effectParamTypeText(p->type), plugin.describe(type.c_str(), p->name));
            }
        }
        // The effect goes only now because the table read above was obtained from it. The scope
        // object lives in the same block, so it covers the delete, which runs the library's own
        // destructor code.
        if (effect) {
            cBoundaryScope scope({library, "", type.c_str(), "the destructor"});
            delete effect;
        }
    }
    // Comes after every effect is deleted, since their code belongs to the library.
    plugin.release();
    *out += text;
    return true;
}

// The first library that fails ends the run with 1 and nothing on stdout, so redirected output is
// never a partial reference.
int runListEffects(const std::string& library)
{
    std::string text = library.empty() ? scriptReference() : std::string();
    std::string error;
    std::vector<const char*> names(std::begin(BUNDLED_EFFECT_LIBRARIES), std::end(BUNDLED_EFFECT_LIBRARIES));
    // The pointer stays valid through the loop because library is a const reference that outlives
    // names.
    if (!library.empty())
        names = {library.c_str()};
    for (const char* name : names) {
        if (!effectReference(name, &text, &error)) {
            std::fprintf(stderr, "tessary: %s\n", error.c_str());
            return 1;
        }
    }
    if (!library.empty())
        text.erase(0, 1);   // the blank line that follows the script's part
    std::fputs(text.c_str(), stdout);
    return 0;
}
