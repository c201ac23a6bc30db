#include "app/player.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// Shader sources are the shader effect's own to watch: it compiles a changed
// one again itself and keeps drawing its last good program when that fails,
// where rebuilding the demo would lose it.
bool watchedByEffect(const char* path)
{
    return std::strncmp(path, "data/shaders/", 13) == 0;
}

void noteDataPath(const char* path)
{
    if (!watchedByEffect(path))
        triedPaths().emplace(path, cWatch::stateOf(path));
}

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

// How long a library's load may take in the probe.
constexpr int PROBE_SECONDS = 10;

enum {
    PROBE_LOADS = 0,
    PROBE_MISSING = 2,
    PROBE_REFUSED = 3
};

std::string selfPath()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return n > 0 ? std::string(self, size_t(n)) : std::string();
}

// Loads `file` in a probe process: empty when it loads as an effect library,
// else what is wrong with it, to follow its name. A library unchanged since
// it last loaded there is not probed again.
std::string loadProblem(const char* file)
{
    static std::map<std::string, cWatch::cState> loaded;
    std::string program = selfPath();
    if (program.empty())
        return std::string();   // no probe here: the load itself tells
    // Where the loader looks first for a bare name: beside the player.
    std::string where = std::strchr(file, '/') ? file : program.substr(0, program.rfind('/') + 1) + file;
    cWatch::cState now = cWatch::stateOf(where);
    auto known = loaded.find(file);
    if (known != loaded.end() && !(known->second != now))
        return std::string();
    char* self = program.data();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {self, const_cast<char*>(PROBE_LIBRARY_ARGUMENT), const_cast<char*>(file), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::string();
    }
    std::string said;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PROBE_SECONDS);
    bool late = false;
    for (;;) {
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd ready = {out[0], POLLIN, 0};
        if (poll(&ready, 1, left) < 0 && errno != EINTR)
            break;
        char buffer[512];
        ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            break;
        if (got > 0 && said.size() < 4096)
            said.append(buffer, size_t(got));
    }
    close(out[0]);
    if (late)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (late)
        return "does not finish loading within " + std::to_string(PROBE_SECONDS) + " s";
    if (WIFEXITED(status) && WEXITSTATUS(status) == PROBE_LOADS) {
        loaded[file] = now;
        return std::string();
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == PROBE_MISSING)
        return "not found";
    if (WIFEXITED(status) && WEXITSTATUS(status) == PROBE_REFUSED && !said.empty())
        return said;
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return std::string("crashes in its own load code (") + (name ? "SIG" + std::string(name) : "a signal") + ")";
    }
    return "crashes in its own load code (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

} // namespace

int probeLibrary(const std::string& file)
{
    cPlugin plugin;
    bool loads = plugin.load(file.c_str());
    const char* refused = dlerror();   // what the dynamic loader said, if it refused
    std::string loaderSaid = refused ? refused : "";
    std::string why;
    int code = PROBE_LOADS;
    const cLibrary* library = plugin.library;
    if (!loads && library && !library->isLoaded()) {
        bool missing = std::strchr(file.c_str(), '/') ? access(file.c_str(), F_OK) != 0
                                                      : loaderSaid.find("No such file") != std::string::npos;
        code = missing ? PROBE_MISSING : PROBE_REFUSED;
        why = library->irregular ? "is not a regular file" : "is no library this player can load (" + loaderSaid + ")";
    } else if (!loads) {
        code = PROBE_REFUSED;
        why = "is no effect library: it lacks hasFX or getFX";
    }
    std::fputs(why.c_str(), stdout);
    std::fflush(stdout);
    // The library stays mapped: its own teardown is none of the probe's business.
    _exit(code);
}

cPlayer::cPlayer(const cOptions& o) : options(o)
{
    if (options.hasSize) {
        launch.width = options.size.width;
        launch.height = options.size.height;
    }
    launch.fullscreen = options.fullscreen;
    launch.watchdog = &watchdog;
    watchdog.start();
    launch.hasStart = options.hasStart;
    launch.start = float(options.start);
    launch.startMusical = options.startMusical;
    if (options.edit)
        launch.edit = &edit;
    if (options.editor) {
        cEditorAddress address;
        std::string error;
        if (resolveEditor(options.editorAddress, &address, &error)) {
            editor.reset(new cSyncEditor(address));
            launch.editor = editor.get();
            launch.observer = this;   // the title shows the link
            // The editor pauses and plays the clock; the keys stay --edit's.
            if (!launch.edit) {
                edit.keys = false;
                launch.edit = &edit;
            }
        } else {
            getLog()->print("ERROR --editor: %s; no editor is used", error.c_str());
            std::fprintf(stderr, "tessary: --editor: %s; playing without an editor\n", error.c_str());
        }
    }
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
    fresh->launch.startMusical.clear();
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
        watchSyncFile(demo);
    }
    updateTitle(demo, false);
}

void cPlayer::tryReload(fDemo& demo)
{
    triedPaths().clear();
    std::unique_ptr<cScript> script(new cScript);
    if (script->load(options.script.c_str()) != 0) {
        std::string why = getScriptError();
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r'))
            why.pop_back();
        getLog()->print("%s", getScriptError());
        reloadFailed(demo, why);
        return;
    }
    // A script without a demo would end the player: the old demo plays on.
    if (!demoTag(script.get(), 0)) {
        getLog()->print("reload: %s holds no demo tag, the demo plays on", options.script.c_str());
        reloadFailed(demo, options.script + " holds no demo tag");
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
            std::string problem = loadProblem(file);
            if (problem.empty()) {
                cPlugin probe;
                if (!probe.load(file))
                    problem = "not found";
                probe.release();
            }
            if (!problem.empty()) {
                std::string why = std::string("ERROR loadlibrary: ") + file + " " + problem;
                getLog()->print("%s", why.c_str());
                reloadFailed(demo, why);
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

void cPlayer::reloadFailed(fDemo& demo, const std::string& why)
{
    reloadError = why;
    std::fprintf(stderr, "tessary: reload failed, the demo plays on: %s\n", why.c_str());
    // Whatever the failed reload looked at (a missing include) is watched.
    for (const auto& path : triedPaths())
        watch.add(path.first, path.second);
    updateTitle(demo, true);
}

void cPlayer::watchSyncFile(fDemo& demo)
{
    if (demo.hasLeft())
        return;
    std::string path = demo.syncFilePath();
    if (path != syncPath) {
        syncWatch.clear();
        syncPath = path;
        if (!path.empty())
            syncWatch.add(path);
        return;
    }
    if (!path.empty() && syncWatch.changed()) {
        getLog()->print("reload: %s read again at %.2f s", path.c_str(), double(demo.time));
        std::fprintf(stderr, "tessary: reloaded the tracks of %s at %.2f s\n", path.c_str(), double(demo.time));
        demo.reloadSyncTracks();
    }
}

void cPlayer::updateTitle(fDemo& demo, bool now)
{
    if (!demo.hwnd || !(options.watch || options.edit || editor))
        return;
    uint32_t tick = getTickCount();
    if (!now && uint32_t(tick - lastTitle) < TITLE_EVERY_MS)
        return;
    lastTitle = tick;
    char title[512];
    int n = std::snprintf(title, sizeof title, "%s - %.2f s - %.0f fps - bank %d", demo.settings.title,
                          double(demo.time), double(demo.timer ? demo.timer->getFps() : 0), int(demo.keyBank));
    std::string text(title, n > 0 ? size_t(std::min(n, int(sizeof title) - 1)) : 0);
    double row = 0, beat = 0;
    if (demo.syncPosition(&row, &beat)) {
        std::snprintf(title, sizeof title, " - row %d - beat %.2f", int(std::floor(row + 1e-6)), beat);
        text += title;
    }
    if (editor)
        text += editor->connected() ? " - editor" : " - no editor";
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
