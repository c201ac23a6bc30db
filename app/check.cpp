#include "app/check.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/startup.h"
#include "demo/demo.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/stream.h"
#include "script/diagnostics.h"
#include "script/script.h"

namespace {

bool hasChild(const cTag* tag, const char* name)
{
    for (const auto& child : tag->children)
        if (strcasecmp(child->name, name) == 0)
            return true;
    return false;
}

// Every tag named `name` under `tag`, at any depth.
void collect(const cTag* tag, const char* name, std::vector<const cTag*>* out)
{
    // A match is searched in turn, so nested tags of the same name are found too, each parent
    // before its children.
    for (const auto& child : tag->children) {
        if (strcasecmp(child->name, name) == 0)
            out->push_back(child.get());
        collect(child.get(), name, out);
    }
}

// The bank a keybank tag leaves, from `bank`.
int keyBankAfter(const cTag* tag, int bank)
{
    // The params act in the order written and the limits apply once, after the last: from bank 3,
    // inc 4 then dec 10 gives -3 and so bank 0. The sum is a long long because a value near the
    // end of the int range would overflow an int before it could be clamped.
    long long b = bank;
    for (const auto& param : tag->params) {
        long long value = std::atoi(param->value);
        if (strcasecmp(param->name, "set") == 0)
            b = value;
        else if (strcasecmp(param->name, "inc") == 0)
            b += value;
        else if (strcasecmp(param->name, "dec") == 0)
            b -= value;
    }
    return int(b > DEMO_KEY_BANK_MAX ? DEMO_KEY_BANK_MAX : b < 0 ? 0 : b);
}

// The banks key triggers can fire in: bank 0 and whatever keybank tags lead
// to from there, taken in any order.
std::set<int> reachableBanks(const cTag* demoTag)
{
    std::vector<const cTag*> keyBanks;
    collect(demoTag, "keybank", &keyBanks);
    std::set<int> reached = {0};
    std::vector<int> pending = {0};
    // A bank is queued only when first reached, and keyBankAfter keeps banks within the limits, so
    // the loop ends even when tags lead in circles. With one tag that sets 3 and one that
    // decrements by 1, bank 0 leads to 3, then 2, then 1.
    while (!pending.empty()) {
        int bank = pending.back();
        pending.pop_back();
        for (const cTag* tag : keyBanks) {
            int next = keyBankAfter(tag, bank);
            if (reached.insert(next).second)
                pending.push_back(next);
        }
    }
    return reached;
}

std::string keyText(int32_t key)
{
    char text[16];
    // Visible ASCII is quoted: 65 gives "A", while a space, hard to see in a message, gives code
    // 32.
    if (key > 32 && key < 127)
        std::snprintf(text, sizeof text, "\"%c\"", char(key));
    else
        std::snprintf(text, sizeof text, "code %d", int(key));
    return text;
}

// The effects of the draw order that were seen enabled, and those that were
// not (yet), by instance name.
struct cDrawWatch {
    std::map<std::string, const cTag*> inOrder;   // the effect's add tag
    std::set<std::string> enabled;

    void sample(fDemo& demo)
    {
        for (uint32_t i = 0; i < demo.drawCount && i < DEMO_DRAW_MAX; ++i) {
            cEffect* effect = demo.drawEffects[i];
            if (demo.drawKinds[i] != DRAW_EFFECT || !effect)
                continue;
            // emplace keeps the tag of the first sighting. The enabled set only grows, so one
            // sample that finds the effect on is enough to spare it the warning.
            inOrder.emplace(effect->name, subjectFirstTag(effect));
            if (effect->enabled)
                enabled.insert(effect->name);
        }
    }
};

void checkTimeline(fDemo& demo, const cTag* demoTag)
{
    // The first exit on the timeline ends the run: later events never come.
    const cEvent* exitEvent = nullptr;
    for (uint32_t i = 0; i < demo.eventCount; ++i) {
        const cEvent* event = demo.events[i];
        // The strict comparison keeps the first of several exits at the same time.
        if (event && event->time >= 0 && hasChild(event->tag, "exit") && (!exitEvent || event->time < exitEvent->time))
            exitEvent = event;
    }
    std::set<int> banks = reachableBanks(demoTag);
    for (uint32_t i = 0; i < demo.eventCount; ++i) {
        const cEvent* event = demo.events[i];
        if (!event)
            continue;
        // An event at the very time of the exit gets no warning: with the exit at 10 s, one at 10
        // s passes and one at 10.5 s is reported.
        if (exitEvent && event->time > exitEvent->time)
            diagnostics().warn(event->tag, nullptr, "this event at %.2f s comes after the exit at %.2f s (line %u): "
                               "it never runs", double(event->time), double(exitEvent->time),
                               unsigned(locationOf(exitEvent->tag).line));
        // Key 0 marks an event without a key, and a negative bank is not held against the
        // reachable ones. The message spells out the bank range, so it has to follow
        // DEMO_KEY_BANK_MAX.
        if (event->key != 0 && event->bank >= 0 && !banks.count(event->bank))
            diagnostics().warn(event->tag, nullptr, "key %s of bank %d never fires: %s", keyText(event->key).c_str(),
                               int(event->bank),
                               event->bank > DEMO_KEY_BANK_MAX ? "the banks are 0 to 10"
                                                               : "no keybank tag switches to that bank");
    }
    if (!hasChild(demoTag, "run"))
        diagnostics().warn(demoTag, nullptr, "<demo> has no <run/>: its window opens and closes without playing");
}

void checkDemo(cTag* tag, const cOptions& options)
{
    std::unique_ptr<fDemo> demo(new fDemo);
    if (options.hasSize) {
        demo->launch.width = options.size.width;
        demo->launch.height = options.size.height;
    }
    demo->launch.fullscreen = 0;
    demo->launch.quietLoad = true;
    demo->launch.dryRun = true;
    cDrawWatch draws;
    demo->apply(tag);
    draws.sample(*demo);

    // The timeline in time order (as the last load sorted it), then every
    // key trigger: each once, with what it adds run as well.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < demo->eventCount && i < DEMO_EVENTS_MAX; ++i) {
            cEvent* event = demo->events[i];
            bool onTimeline = event && event->time >= 0;
            if (!event || (pass == 0) != onTimeline || (pass == 1 && event->key == 0))
                continue;
            demo->apply(event->tag);
            draws.sample(*demo);
        }
    }
    // In a play, a file that an event names opens at the effect's next
    // update: one update without a step, of each effect a draw order held,
    // opens it here too.
    if (demo->hwnd) {
        for (const auto& entry : draws.inOrder) {
            cEffect* effect = demo->findEffect(entry.first.c_str());
            if (!effect)
                continue;
            cDiagnosticScope scope(nullptr, effect);
            demo->callEffect(effect, "update", [&] { effect->update(0); });
        }
    }
    checkTimeline(*demo, tag);
    demo->checkSyncUse();
    for (const auto& entry : draws.inOrder)
        if (!draws.enabled.count(entry.first) && entry.second)
            diagnostics().warn(entry.second, nullptr, "effect %s stands in a draw order but is never enabled: it is "
                               "never drawn", entry.first.c_str());
    demo->close();
    demo.reset();
}

} // namespace

void checkTopLevel(const cScript& script)
{
    for (const auto& tag : script.children)
        if (strcasecmp(tag->name, "demo") != 0)
            diagnostics().warn(tag.get(), nullptr, "top-level <%s> is skipped: only <demo> tags run%s", tag->name,
                               didYouMean(tag->name, {"demo"}, "<", ">").c_str());
}

int runCheck(const cOptions& options, const char* scriptName)
{
    // Nothing is shown: the offscreen driver draws into memory.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    muteAudio = true;
    keyLog = false;
    diagnostics().setCollecting(true);
    diagnostics().setQuiet(options.quiet);

    std::unique_ptr<cScript> script(new cScript);
    int demos = 0;
    bool unread = script->load(scriptName) != 0;
    if (!unread) {
        checkTopLevel(*script);
        for (const auto& tag : script->children) {
            if (strcasecmp(tag->name, "demo") != 0)
                continue;
            demos += 1;
            checkDemo(tag.get(), options);
        }
        if (demos == 0)
            diagnostics().report(cScriptLocation{scriptName, 0, 0}, NOTICE_ERROR, nullptr,
                                 "no <demo> tag: nothing plays");
    }
    script.reset();

    std::fflush(stdout);
    diagnostics().printCollected(stderr);
    if (unread)
        hintDataFolder(scriptName);
    int errors = diagnostics().errors();
    int warnings = diagnostics().warnings();
    // Tests pin this line's text: tests/diag/check_test.cpp.
    std::printf("%s: %d error%s, %d warning%s\n", scriptName, errors, errors == 1 ? "" : "s", warnings,
                warnings == 1 ? "" : "s");
    std::fflush(stdout);
    return errors > 0 ? 1 : 0;
}
