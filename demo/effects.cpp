// Plug-in modules and effect instances: loadplugin, add, lookups by name and
// by type.
#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/plugin.h"
#include "demo/vocabulary.h"
#include "platform/library.h"
#include "platform/log.h"
#include "script/diagnostics.h"

namespace {

// Loads effect libraries and makes named effect instances from them. loadPlugin opens a library,
// compares its build with the player's and appends it to plugins; addEffect then asks those
// modules for the wanted type, so a library has to be loaded before the add that needs it. A
// finished instance, its module and its param table go into three arrays under one index, where
// findEffect looks it up by name. Refusals are logged and return 0 just as success does, so the
// result tells a caller nothing.
constexpr size_t PLUGIN_FILE_MAX = 63;   // characters of a loadplugin file name
constexpr size_t ADD_TEXT_MAX = 31;      // characters of an add tag's type
constexpr size_t EFFECT_NAME_MAX = sizeof(cEffect::name) - 1;
// Declared params a table may list: far more than any effect declares, few
// enough that a table claiming billions cannot flood the log.
constexpr uint32_t EFFECT_PARAMS_MAX = 1024;

// Passing a null pointer to a %s conversion is undefined, so optional texts go through here first.
const char* orEmpty(const char* text) { return text ? text : ""; }

// The "file" param that named the library, for the findings.
const cTagParam* fileParam(const cTag* tag)
{
    // The last match wins, as in loadPlugin's own loop, so a finding points at the param whose
    // value was really used.
    const cTagParam* last = nullptr;
    for (const auto& param : tag->params)
        if (strcasecmp(param->name, "file") == 0)
            last = param.get();
    return last;
}

// An add tag whose type no loaded library makes: an error at its type param,
// with the closest type the libraries list.
void reportMissingType(const fDemo& demo, const cTag* tag, const char* type, const char* name)
{
    const cTagParam* typeParam = nullptr;
    for (const auto& param : tag->params)
        if (strcasecmp(param->name, "type") == 0)
            typeParam = param.get();
    // With no library there is no type list to suggest from, and the cause is the order of the
    // tags rather than a misspelled type.
    if (demo.pluginCount == 0) {
        diagnostics().error(tag, typeParam, "effect %s is not made: no effect library is loaded before this add",
                            shown(name).c_str());
        return;
    }
    std::vector<std::string> offered;
    for (uint32_t i = 0; i < demo.pluginCount; ++i)
        if (demo.plugins[i])
            for (const std::string& t : demo.plugins[i]->types())
                offered.push_back(t);
    std::vector<const char*> words;
    // Pointers are taken in a second pass, once offered has stopped growing: a push_back that
    // reallocates moves the strings and can leave earlier c_str() pointers dangling.
    for (const std::string& t : offered)
        words.push_back(t.c_str());
    diagnostics().error(tag, typeParam, "effect %s is not made: no loaded library offers effect type \"%s\"%s",
                        shown(name).c_str(), shown(type).c_str(), didYouMean(type, words).c_str());
}

} // namespace

int fDemo::loadPlugin(cTag* tag)
{
    const char* file = nullptr;
    for (const auto& param : tag->params)
        if (strcasecmp(param->name, "file") == 0)
            file = param->value;
    if (!file)
        return 0;

    cLog* log = getLog();
    // A cut name could open another library: refuse it whole.
    if (std::strlen(file) > PLUGIN_FILE_MAX) {
        log->print("ERROR loadlibrary: file name longer than %u characters, not loaded: %s",
                   unsigned(PLUGIN_FILE_MAX), file);
        return 0;
    }
    // Tested before the library is opened, so a module that has no slot never gets to run its
    // load-time code.
    if (pluginCount >= DEMO_PLUGINS_MAX) {
        log->print("ERROR loadlibrary: %s not loaded, %u modules are loaded already", file, DEMO_PLUGINS_MAX);
        return 0;
    }

    cPlugin* plugin = new cPlugin;
    if (!plugin->load(file)) {
        // dlerror() hands out the latest error once and then clears it, so it is read right after
        // the failed load. It gives null when no dl call failed, hence the fallback text; the two
        // tests below replace either text with a more exact reason.
        const char* why = dlerror();
        std::string reason = why ? why : "not found beside the player nor on the library path";
        if (plugin->library && plugin->library->irregular)
            reason = "it is not a regular file";
        else if (plugin->library && plugin->library->isLoaded())
            reason = "it does not export hasFX and getFX";
        diagnostics().error(tag, fileParam(tag), "effect library %s cannot be loaded: %s", shown(file).c_str(),
                            reason.c_str());
        log->print("ERROR loadlibrary: %s not found", file);
        if (plugin->library && plugin->library->irregular)
            log->print("ERROR loadlibrary: %s is not a regular file", file);
        plugin->release();
        delete plugin;
        return 0;
    }
    // What the module was built with: the interface version it reports (the
    // older export), then its build record, whose interface version, shared
    // type sizes and C++ library must all be the player's.
    uint32_t version = FX_INTERFACE_VERSION;
    // version starts at the player's own number, which is what counts when no export supplies
    // another one.
    bool reported = plugin->version(&version);
    cFxBuild build;
    bool recorded = plugin->build(&build);
    // The record decides unless the older export already reported a mismatch. If the player had
    // version 5, a report of 4 with a record of 5 stays 4 and is refused; no report with a record
    // of 4 becomes 4 and is refused too.
    if (recorded && (!reported || version == FX_INTERFACE_VERSION))
        version = build.interfaceVersion;
    if (version != FX_INTERFACE_VERSION) {
        log->print("ERROR loadlibrary: %s was built for effect interface version %u, this player has version %u",
                   file, version, FX_INTERFACE_VERSION);
        diagnostics().error(tag, fileParam(tag), "effect library %s was built for effect interface version %u, "
                            "this player has version %u", file, version, FX_INTERFACE_VERSION);
        plugin->release();
        delete plugin;
        return 0;
    }
    // Without a record there is nothing to compare: the text stays empty, and the module is
    // accepted with the warning further down.
    std::string differences = recorded ? buildDifferences(build, fxThisBuild()) : std::string();
    if (!differences.empty()) {
        log->print("ERROR loadlibrary: %s was built with other shared types than this player: %s", file,
                   differences.c_str());
        diagnostics().error(tag, fileParam(tag), "effect library %s was built with other shared types than this "
                            "player: %s", file, differences.c_str());
        plugin->release();
        delete plugin;
        return 0;
    }
    // Stored after the checks have passed, so the refusals above can release and delete the module
    // without touching the list. The position also sets its rank in findEffectType.
    plugins[pluginCount] = plugin;
    pluginCount += 1;
    log->print("loadlibrary: %s", file);
    if (!recorded) {
        log->print("WARNING loadlibrary: %s has no build record (fxModuleBuild): its build could not be checked",
                   file);
        diagnostics().warn(tag, fileParam(tag), "effect library %s has no build record (fxModuleBuild): its build "
                           "could not be checked", file);
    }
    return 0;
}

// Asks the modules in load order to create the type and returns the first instance made, so the
// earlier library wins when two offer the same type. The caller has to keep or delete the result;
// module receives the maker, which addEffect needs for both.
cEffect* fDemo::findEffectType(const char* type, cPlugin** module)
{
    for (uint32_t i = 0; i < pluginCount; ++i)
        if (plugins[i])
            if (cEffect* effect = plugins[i]->create(type)) {
                if (module)
                    *module = plugins[i];
                return effect;
            }
    return nullptr;
}

// Returns the first match, ignoring case. addEffect does not refuse a name already in use, so of
// two effects called "Sky" and "sky" the later one can't be reached by name.
cEffect* fDemo::findEffect(const char* name)
{
    if (!name || !effects)
        return nullptr;
    for (uint32_t i = 0; i < effectCount; ++i)
        if (effects[i] && strcasecmp(effects[i]->name, name) == 0)
            return effects[i];
    return nullptr;
}

int fDemo::addEffect(cTag* tag)
{
    const char* type = nullptr;
    const char* name = nullptr;
    for (const auto& param : tag->params) {
        if (strcasecmp(param->name, "type") == 0)
            type = param->value;
        else if (strcasecmp(param->name, "name") == 0)
            name = param->value;
    }

    cLog* log = getLog();
    // Comes before the test for a missing name, so name may still be null in these messages.
    if (effectCount >= DEMO_EFFECTS_MAX) {
        log->print("ERROR add: %u effects already, %s not added", DEMO_EFFECTS_MAX, orEmpty(name));
        diagnostics().warn(tag, nullptr, "effect %s is not made: a demo holds at most %u effects", orEmpty(name),
                           DEMO_EFFECTS_MAX);
        return 0;
    }
    if (!type || !name) {
        log->print("ERROR add: an add tag needs a type and a name, nothing added");
        diagnostics().warn(tag, nullptr, "<add> without %s makes nothing", type ? "name" : "type");
        return 0;
    }
    // A cut name would be stored without complaint, and a later findEffect with the full name
    // would miss it. The limit leaves one byte of the array for the terminator.
    if (std::strlen(name) > EFFECT_NAME_MAX) {
        log->print("ERROR add: instance name longer than %u characters, not added: %s", unsigned(EFFECT_NAME_MAX),
                   name);
        diagnostics().warn(tag, nullptr, "effect %s is not made: an instance name has at most %u characters", name,
                           unsigned(EFFECT_NAME_MAX));
        return 0;
    }
    if (std::strlen(type) > ADD_TEXT_MAX) {
        log->print("ERROR add: type name longer than %u characters, %s not added", unsigned(ADD_TEXT_MAX), name);
        diagnostics().warn(tag, nullptr, "effect %s is not made: a type name has at most %u characters", name,
                           unsigned(ADD_TEXT_MAX));
        return 0;
    }

    cPlugin* module = nullptr;
    cEffect* effect = pluginCount ? findEffectType(type, &module) : nullptr;
    if (!effect) {
        log->print("could not find effect: %s", name);
        reportMissingType(*this, tag, type, name);
        return 0;
    }
    // Host, name and type are set before params() runs, because the effect's code may use them and
    // the call record below points into these buffers.
    effect->host = this;
    std::strncpy(effect->name, name, sizeof effect->name - 1);
    // strncpy writes no terminator when the source fills the given length.
    effect->name[sizeof effect->name - 1] = 0;
    std::strncpy(effect->type, type, sizeof effect->type - 1);
    effect->type[sizeof effect->type - 1] = 0;

    // Not in the list yet: an effect whose params() throws is deleted here.
    cEffectParams* table = nullptr;
    cBoundaryCall where{module ? module->file.c_str() : "", effect->name, effect->type, "params"};
    // renderPass and showLoadingScreen delete dropped effects only at depth 0, so raising it
    // postpones that deletion while this effect's code is on the stack.
    callDepth += 1;
    bool listed = guardCall(where, [&] { table = effect->params(); });
    callDepth -= 1;
    if (!listed) {
        deleteEffect(effect, module, false);
        log->print("ERROR add: %s not added", name);
        return 0;
    }
    // A count of 1024 passes and 1025 does not; a count of 0 needs no list. Only the table is
    // given up: the effect is still added, with a null table.
    if (table && (table->count > EFFECT_PARAMS_MAX || (table->count > 0 && !table->params))) {
        log->print("ERROR add: %s declares %u params%s, its param table is not read", name, unsigned(table->count),
                   table->params ? "" : " without a list");
        table = nullptr;
    }
    if (table) {
        log->print("effect:%s params:%i\n", orEmpty(table->name), int(table->count));
        for (uint32_t j = 0; j < table->count; ++j) {
            // Single entries may be null; they are logged with empty texts, so the numbering still
            // matches the table.
            const cEffectParam* param = table->params ? table->params[j] : nullptr;
            log->print("param%.2i name:%s type:%s\n", int(j), param ? orEmpty(param->name) : "",
                       param ? effectParamTypeText(param->type) : "");
        }
    }

    // params() may have dispatched tags that filled the list meanwhile.
    if (effectCount >= DEMO_EFFECTS_MAX) {
        log->print("ERROR add: %u effects already, %s not added", DEMO_EFFECTS_MAX, name);
        deleteEffect(effect, module, false);
        return 0;
    }
    // The three arrays share this index. effectCount rises last, so loops bounded by it do not
    // meet a half-filled slot.
    effects[effectCount] = effect;
    effectModules[effectCount] = module;
    effectTables[effectCount] = table;
    noteSubjectTag(effect, tag);
    effectCount += 1;
    return 0;
}
