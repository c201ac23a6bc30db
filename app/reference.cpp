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
    if (!text.empty())
        text[0] = char(std::toupper((unsigned char)text[0]));
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

const char* const TABLE_HEAD = "| param | type | meaning |\n|---|---|---|\n";

std::string row(const char* name, const char* type, const std::string& meaning)
{
    return std::string("| `") + name + "` | " + type + " | " + cell(meaning) + " |\n";
}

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
        if (command.childTag && std::string(command.childTag) == "*") {
            out += "\nIts children are commands, run when it fires.\n";
        } else if (command.childTag) {
            out += std::string("\nIts `<") + command.childTag + ">` children, in mode `keyframe`:\n\n";
            out += wordTable(command.childParams);
        }
    }
    return out;
}

bool effectReference(const char* library, std::string* out, std::string* error)
{
    cPlugin plugin;
    if (!plugin.load(library)) {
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
    std::string text = std::string("\n## Effects of ") + library + "\n\n" +
                       "`<add type=\"TYPE\" name=\"NAME\"/>` makes one; a tag `<NAME param=\"value\" .../>` then sets\n"
                       "the params below (the checker warns of any other).\n";
    for (const std::string& type : types) {
        text += "\n### `" + type + "`\n\n";
        std::string about = plugin.describe(type.c_str(), nullptr);
        if (!about.empty())
            text += sentence(about) + "\n\n";
        cEffect* effect = plugin.create(type.c_str());
        cEffectParams* table = nullptr;
        if (effect)
            guardCall({library, "", type.c_str(), "params"}, [&] { table = effect->params(); });
        if (!table || table->count == 0 || !table->params) {
            text += "No declared params.\n";
        } else {
            text += TABLE_HEAD;
            for (uint32_t i = 0; i < table->count; ++i) {
                const cEffectParam* p = table->params[i];
                if (!p || !p->name)
                    continue;
                text += row(p->name, effectParamTypeText(p->type), plugin.describe(type.c_str(), p->name));
            }
        }
        if (effect) {
            cBoundaryScope scope({library, "", type.c_str(), "the destructor"});
            delete effect;
        }
    }
    plugin.release();
    *out += text;
    return true;
}

int runListEffects(const std::string& library)
{
    std::string text = library.empty() ? scriptReference() : std::string();
    std::string error;
    std::vector<const char*> names(std::begin(BUNDLED_EFFECT_LIBRARIES), std::end(BUNDLED_EFFECT_LIBRARIES));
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
