#include "app/player.h"

#include <strings.h>

#include <cstdio>
#include <map>

#include "demo/plugin.h"
#include "platform/clock.h"
#include "platform/library.h"
#include "platform/log.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "script/diagnostics.h"
#include "script/script.h"

namespace {

// Data paths the lookups tried since the last reload, as they were then.
std::map<std::string, cWatch::cState>& triedPaths()
{
    static std::map<std::string, cWatch::cState> paths;
    return paths;
}

void noteDataPath(const char* path) { triedPaths().emplace(path, cWatch::stateOf(path)); }

// The n-th top-level demo tag of a script, or null.
cTag* demoTag(cScript* script, size_t n)
{
    size_t seen = 0;
    for (auto& tag : script->children)
        if (strcasecmp(tag->name, "demo") == 0 && seen++ == n)
            return tag.get();
    return nullptr;
}

constexpr uint32_t TITLE_EVERY_MS = 250;

} // namespace

cPlayer::cPlayer(const cOptions& o) : options(o)
{
    if (options.hasSize) {
        launch.width = options.size.width;
        launch.height = options.size.height;
    }
    launch.fullscreen = options.fullscreen;
    launch.hasStart = options.hasStart;
    launch.start = float(options.start);
    if (options.edit)
        launch.edit = &edit;
    if (options.watch) {
        launch.observer = this;
        setDataFileObserver(noteDataPath);
        setLibraryObserver(noteDataPath);
        setLibraryCopies(true);
    }
}

cPlayer::~cPlayer()
{
    if (options.watch) {
        setDataFileObserver(nullptr);
        setLibraryObserver(nullptr);
        setLibraryCopies(false);
    }
}

int cPlayer::run(std::unique_ptr<cScript>& script)
{
    int ran = 0;
    for (size_t n = 0;; ++n) {
        cTag* tag = demoTag(script.get(), n);
        if (!tag)
            break;
        std::unique_ptr<fDemo> demo(new fDemo);
        demo->launch = launch;
        watchEverything();
        demo->apply(tag);
        ran += 1;
        // Reloads: the new demo takes the window over and goes on in it.
        while (demo->hasLeft() && pending) {
            cTag* next = demoTag(pending.get(), n);
            if (!next)
                next = demoTag(pending.get(), 0);
            if (!next) {
                getLog()->print("reload: the script holds no demo tag, the demo ends");
                break;
            }
            demo = takeOver(std::move(demo));
            // Events of the old demo pointed into the old script: it goes now.
            script = std::move(pending);
            // The new demo's findings are told afresh (its tags may stand
            // where the old ones stood), and its errors alone fill the title.
            diagnostics().reset();
            watchEverything();
            demo->apply(next);
        }
        demo.reset();
    }
    return ran;
}

std::unique_ptr<fDemo> cPlayer::takeOver(std::unique_ptr<fDemo> old)
{
    std::unique_ptr<fDemo> fresh(new fDemo);
    fresh->launch = launch;
    fresh->launch.hasStart = true;
    fresh->launch.start = old->time;
    fresh->launch.quietLoad = true;
    fresh->adoptWindow(*old);
    old->ownsAudio = false;   // the device stays open for the new demo
    old.reset();              // its effects, modules and resources go; the window stays
    fresh->makeCurrent();
    return fresh;
}

void cPlayer::watchEverything()
{
    if (!options.watch)
        return;
    // As the files were when they were read: a save since then is a change.
    for (const auto& path : triedPaths())
        watch.add(path.first, path.second);
    watch.add(std::string("data/") + options.script);
}

void cPlayer::afterFrame(fDemo& demo)
{
    if (options.watch) {
        // Files the demo looked up while it ran (a late texture, music).
        for (const auto& path : triedPaths())
            watch.add(path.first, path.second);
        if (watch.changed())
            tryReload(demo);
    }
    updateTitle(demo, false);
}

void cPlayer::tryReload(fDemo& demo)
{
    triedPaths().clear();
    std::unique_ptr<cScript> script(new cScript);
    if (script->load(options.script.c_str()) != 0) {
        reloadError = getScriptError();
        while (!reloadError.empty() && (reloadError.back() == '\n' || reloadError.back() == '\r'))
            reloadError.pop_back();
        getLog()->print("%s", getScriptError());
        std::fprintf(stderr, "tessary: reload failed, the demo plays on: %s\n", reloadError.c_str());
        // Whatever the failed read looked at (a missing include) is watched.
        for (const auto& path : triedPaths())
            watch.add(path.first, path.second);
        updateTitle(demo, true);
        return;
    }
    // A library the new script loads must load, or the old demo plays on.
    if (cTag* tag = demoTag(script.get(), 0)) {
        for (auto& child : tag->children) {
            const char* file = nullptr;
            if (strcasecmp(child->name, "loadplugin") != 0)
                continue;
            child->getString("file", &file);
            if (!file)
                continue;
            cPlugin probe;
            bool loads = probe.load(file);
            probe.release();
            if (!loads) {
                reloadError = std::string("ERROR loadlibrary: ") + file + " not found";
                getLog()->print("%s", reloadError.c_str());
                std::fprintf(stderr, "tessary: reload failed, the demo plays on: %s\n", reloadError.c_str());
                updateTitle(demo, true);
                return;
            }
        }
    }
    reloadError.clear();
    getLog()->print("reload: %s read again at %.2f s", options.script.c_str(), double(demo.time));
    std::fprintf(stderr, "tessary: reloaded %s at %.2f s\n", options.script.c_str(), double(demo.time));
    pending = std::move(script);
    watch.clear();
    demo.leave();
}

void cPlayer::updateTitle(fDemo& demo, bool now)
{
    if (!demo.hwnd || !(options.watch || options.edit))
        return;
    uint32_t tick = getTickCount();
    if (!now && uint32_t(tick - lastTitle) < TITLE_EVERY_MS)
        return;
    lastTitle = tick;
    char title[512];
    int n = std::snprintf(title, sizeof title, "%s - %.2f s - %.0f fps - bank %d", demo.settings.title,
                          double(demo.time), double(demo.timer ? demo.timer->getFps() : 0), int(demo.keyBank));
    std::string text(title, n > 0 ? size_t(std::min(n, int(sizeof title) - 1)) : 0);
    if (edit.paused)
        text += " - paused";
    if (edit.hasLoop()) {
        std::snprintf(title, sizeof title, " - loop %.2f-%.2f", double(edit.loopIn), double(edit.loopOut));
        text += title;
    }
    // A failed reload, else the latest error the playing demo was told of.
    if (!reloadError.empty())
        text += " - " + reloadError;
    else if (diagnostics().errors() > 0)
        text += " - " + diagnostics().latestError();
    setWindowTitle(demo.hwnd, text.c_str());
}
