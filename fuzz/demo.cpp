// Fuzz target: a script played by the demo object, headless and in-process.
//
// The input is written as data/fuzz.txt; data/inc.txt names the same file,
// data/demo.txt is the bundled demo's body, and the bundled pictures and
// music lie in data/textures and data/music (copies: a capture folder may
// name them). Every top-level `demo` tag (the first DEMOS_MAX) then runs
// through a fresh demo object, as start-up runs them: commands, timeline
// events, key triggers and the bundled effect library (loadplugin
// file="libfx_basic.so", found beside this program) act as in the player.
// What differs keeps one run short and repeatable:
//  - The clock is fake: it moves 1 ms per read, so no frame waits, and at
//    the end of each frame by a length that doubles from FIRST_FRAME_MS, so
//    that eight frames reach 5 s of demo time and scrubbing spans minutes.
//  - A run loop ends after FRAMES_MAX frames: the harness posts the quit
//    message, as a closed window does. Between frames it presses the keys
//    that the demo's key triggers name (KEYS_PER_FRAME a frame, in script
//    order, cycling) and holds the left, then the right mouse button
//    (fast-forward and rewind when vhs is on).
//  - One window and GL context serve every input, since making a context
//    costs a fifth of a second here. Each demo gets them as its own, sized as
//    its tag asks (the drawable itself stays SHARED_WIDTH x SHARED_HEIGHT),
//    and closing (exit, Escape) takes them from the demo exactly as closing
//    leaves it: no window, no current context, the quit message posted. A
//    demo that opens a window after that gets a real one of its own. Between
//    inputs the shared context is reset: textures deleted, attribute and
//    matrix stacks emptied, state as it was after creation.
//  - Sound goes to the silent device; video to SDL's offscreen driver.
//  - The log's lines are made but not written; TESSARY_FUZZ_LOG=FILE (an
//    absolute path) writes them there, for replaying a finding.
// A watchdog ends a run that outlives libFuzzer's -timeout by
// WATCHDOG_GRACE_SECONDS with a timeout artifact of its own: libFuzzer's
// report allocates inside a signal handler, which deadlocks when the alarm
// lands while the run is in the allocator (window re-creation loops are).
// Each input runs in a private scratch folder (in memory where the system has
// /dev/shm), its working folder; what it writes there (log, key log, captured
// frames) is removed after it. Between inputs the working folder is the one
// the target started in, where libFuzzer keeps its paths; a crash inside an
// input leaves its artifact there too, unless -artifact_prefix says where.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo.h"
#include "platform/clock.h"
#include "platform/extensions.h"
#include "platform/log.h"
#include "platform/messagebox.h"
#include "platform/settings.h"
#include "script/script.h"

#ifndef TESSARY_SOURCE_DIR
#error "TESSARY_SOURCE_DIR names the source tree, whose data/ the target copies"
#endif

namespace {

constexpr int FRAMES_MAX = 8;              // frames of one run loop
constexpr uint32_t FIRST_FRAME_MS = 20;    // fake length of the first frame
constexpr size_t DEMOS_MAX = 4;            // demo tags played per input
constexpr size_t KEYS_MAX = 16;            // distinct trigger keys pressed
constexpr int KEYS_PER_FRAME = 2;
constexpr int SHARED_WIDTH = 64;           // the drawable every demo shares: small,
constexpr int SHARED_HEIGHT = 48;          // since drawing costs by the pixel
constexpr const char* EFFECT_LIBRARY = "libfx_basic.so";
constexpr long WATCHDOG_GRACE_SECONDS = 5;

namespace fs = std::filesystem;

// --- the fake clock ---------------------------------------------------------

uint32_t fakeNow = 0;
uint32_t fakeTicks() { return fakeNow += 1; }

// --- the scratch folder -----------------------------------------------------

const char* const SCRATCH_PARENTS[] = {"/dev/shm", "/tmp"};   // in memory where there is /dev/shm
const char* const SCRATCH_PREFIX = "tessary-fuzz-demo-";        // then the process id
std::string scratchFolder;   // the working folder while an input runs
int home = -1;               // the working folder otherwise, open
int input = -1;              // data/fuzz.txt, kept open
std::set<std::string> textureFiles, musicFiles;   // the copies, by name

void removeScratchFolder()
{
    if (!scratchFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(scratchFolder, ignored);
    }
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// Removes the scratch folders of processes that are gone: a crash, a timeout
// or a kill ends a process without its exit handlers.
void removeOrphans(const fs::path& parent)
{
    std::error_code error;
    std::vector<fs::path> orphans;
    for (const auto& entry : fs::directory_iterator(parent, error)) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, std::strlen(SCRATCH_PREFIX), SCRATCH_PREFIX) != 0)
            continue;
        long pid = std::atol(name.c_str() + std::strlen(SCRATCH_PREFIX));
        if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            orphans.push_back(entry.path());
    }
    for (const fs::path& orphan : orphans)
        fs::remove_all(orphan, error);
}

bool makeScratchFolder()
{
    home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0)
        return false;
    for (const char* parent : SCRATCH_PARENTS) {
        removeOrphans(parent);
        std::string folder = std::string(parent) + "/" + SCRATCH_PREFIX + std::to_string(getpid());
        std::error_code error;
        fs::remove_all(folder, error);   // left by an earlier process of the same id
        if (mkdir(folder.c_str(), 0700) == 0) {
            scratchFolder = folder;
            break;
        }
    }
    if (scratchFolder.empty())
        return false;
    std::atexit(removeScratchFolder);

    const fs::path source = fs::path(TESSARY_SOURCE_DIR) / "data";
    const fs::path data = fs::path(scratchFolder) / "data";
    std::error_code error;
    fs::create_directory(data, error);
    fs::copy(source / "demo.txt", data / "demo.txt", error);
    fs::copy(source / "textures", data / "textures", fs::copy_options::recursive, error);
    fs::copy(source / "music", data / "music", fs::copy_options::recursive, error);
    fs::copy(source / "sync", data / "sync", fs::copy_options::recursive, error);
    if (error) {
        std::fprintf(stderr, "fuzz_demo: cannot copy %s: %s\n", source.c_str(), error.message().c_str());
        return false;
    }
    textureFiles = namesIn(data / "textures");
    musicFiles = namesIn(data / "music");

    input = open((data / "fuzz.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return input >= 0 && symlink("fuzz.txt", (data / "inc.txt").c_str()) == 0;
}

void writeInput(const uint8_t* data, size_t size)
{
    if (ftruncate(input, 0) != 0 || (size && pwrite(input, data, size, 0) != ssize_t(size)))
        std::abort();
}

// Removes every entry of the folder whose name is not kept.
void removeAllBut(const char* folder, const std::set<std::string>& kept)
{
    std::error_code error;
    std::vector<fs::path> strays;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (!kept.count(entry.path().filename().string()))
            strays.push_back(entry.path());
    for (const fs::path& stray : strays)
        fs::remove_all(stray, error);
}

// A folder's change time, which any entry added or removed moves.
timespec changed(const char* folder)
{
    struct stat info {};
    stat(folder, &info);
    return info.st_ctim;
}

bool operator!=(const timespec& a, const timespec& b) { return a.tv_sec != b.tv_sec || a.tv_nsec != b.tv_nsec; }

// Back to the folder as it was made: the log, the key log and captured
// frames go, and so does anything a capture folder put beside the data.
// The data folders are listed only when something changed in them.
void tidyScratchFolder()
{
    static const char* const dataFolders[] = {"data", "data/textures", "data/music"};
    static timespec tidied[3] = {};
    removeAllBut(".", {"data"});
    for (int i = 0; i < 3; ++i) {
        if (changed(dataFolders[i]) != tidied[i]) {
            removeAllBut(dataFolders[i], i == 0   ? std::set<std::string>{"fuzz.txt", "inc.txt", "demo.txt",
                                                                         "textures", "music"}
                                         : i == 1 ? textureFiles
                                                  : musicFiles);
            tidied[i] = changed(dataFolders[i]);
        }
    }
}

// --- the shared window --------------------------------------------------------

fGLWindow* shared = nullptr;   // kept for the life of the process
GLuint textureWatermark = 0;   // every texture name up to it has been deleted
int sharedRebuilds = 0;

void reportRebuilds()
{
    if (sharedRebuilds)
        std::fprintf(stderr, "fuzz_demo: the shared context was rebuilt %d times (an input emptied its attribute "
                             "stack below the baseline)\n",
                     sharedRebuilds);
}

// Deletes every texture made since the last call: names come in rising order
// and are not reused, so the next free name bounds them.
void deleteNewTextures()
{
    GLuint next = 0;
    glGenTextures(1, &next);
    std::vector<GLuint> names;
    for (GLuint name = textureWatermark + 1; name != 0 && name <= next; ++name)
        names.push_back(name);
    if (!names.empty())
        glDeleteTextures(GLsizei(names.size()), names.data());
    if (next > textureWatermark)
        textureWatermark = next;
}

bool openShared()
{
    std::unique_ptr<fGLWindow> window(new fGLWindow);
    window->quitOnDestroy = false;
    fWindowSettings settings;
    std::snprintf(settings.title, sizeof settings.title, "fuzz");
    settings.width = SHARED_WIDTH;
    settings.height = SHARED_HEIGHT;
    if (!window->create(settings))
        return false;
    initExtensions();
    // Idle, the window reports to nobody.
    setWindowUserData(window->hwnd, nullptr);
    window->active = false;
    fGLWindow* old = shared;
    shared = window.release();
    if (old) {
        // The new context exists first, so the drivers stay loaded.
        old->close();
        delete old;
        glMakeCurrent(shared->hdc, shared->hglrc);
    }
    textureWatermark = 0;
    deleteNewTextures();
    // The state after creation, kept at the bottom of the stacks.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    flushMessages();
    return true;
}

// Pops a stack down to the given depth; false when it was already below.
bool popDown(GLenum depthName, GLint keep, void (*pop)())
{
    GLint depth = 0;
    glGetIntegerv(depthName, &depth);
    if (depth < keep)
        return false;
    for (; depth > keep; --depth)
        pop();
    return true;
}

// The shared context as openShared left it; false when that cannot be had.
bool resetShared()
{
    if (!glMakeCurrent(shared->hdc, shared->hglrc))
        return false;
    deleteNewTextures();
    if (!popDown(GL_ATTRIB_STACK_DEPTH, 1, [] { glPopAttrib(); }) ||
        !popDown(GL_CLIENT_ATTRIB_STACK_DEPTH, 1, [] { glPopClientAttrib(); }))
        return false;
    glPopAttrib();
    glPopClientAttrib();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    static const struct {
        GLenum mode, depth;
    } matrices[] = {
        {GL_TEXTURE, GL_TEXTURE_STACK_DEPTH},
        {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH},
        {GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH},
    };
    for (const auto& m : matrices) {
        glMatrixMode(m.mode);
        popDown(m.depth, 1, [] { glPopMatrix(); });
        glLoadIdentity();
    }
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    return true;
}

// --- the keys a demo's triggers name -------------------------------------------

struct cPress {
    uint32_t key;   // virtual key
    bool shift;
};

// The key (and Shift) that gives the character, as the demo's key handler
// reads it; else the key its trigger value presses.
cPress pressFor(int8_t character)
{
    uint8_t state[256] = {};
    for (bool shift : {false, true}) {
        state[VK_SHIFT] = shift ? KEY_DOWN : 0;
        char text[2] = {char(character), 0};
        uint32_t first = uint32_t(triggerKey(text)) & 0xFF;
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t key = i == 0 ? first : i;
            uint16_t out = 0;
            if (key && toAscii(key, 0, state, &out, 0) == 1 && int8_t(out & 0xFF) == character)
                return cPress{key, shift};
        }
    }
    char text[2] = {char(character), 0};
    return cPress{uint32_t(triggerKey(text)) & 0xFF, false};
}

// The distinct characters of the `key` params of every event tag below the
// demo tag, in script order; two common keys when there are none.
std::vector<cPress> triggerPresses(const cTag* demoTag)
{
    std::vector<int8_t> characters;
    std::vector<const cTag*> pending{demoTag};
    while (!pending.empty() && characters.size() < KEYS_MAX) {
        const cTag* tag = pending.back();
        pending.pop_back();
        if (strcasecmp(tag->name, "event") == 0) {
            for (const auto& param : tag->params) {
                int8_t c = int8_t(param->value[0]);
                if (strcasecmp(param->name, "key") == 0 && c != 0 &&
                    std::find(characters.begin(), characters.end(), c) == characters.end())
                    characters.push_back(c);
            }
        }
        // Children pushed last first, so that they come out in order.
        for (size_t i = tag->children.size(); i-- > 0;)
            pending.push_back(tag->children[i].get());
    }
    if (characters.empty())
        characters = {'1', 'b'};
    std::vector<cPress> presses;
    for (int8_t c : characters)
        presses.push_back(pressFor(c));
    return presses;
}

// --- the demo --------------------------------------------------------------------

class cFuzzDemo : public fDemo {
public:
    explicit cFuzzDemo(std::vector<cPress> presses) : presses(std::move(presses)) {}
    ~cFuzzDemo() override { giveBack(); }

    // Takes the shared window as if the demo had just opened it: the size its
    // tag asks for (the last width and height params count, as in dispatch),
    // then start-up. The swap interval and the cursor have no effect here.
    void takeShared(const cTag* tag)
    {
        for (const auto& param : tag->params) {
            if (strcasecmp(param->name, "width") == 0)
                settings.width = std::atoi(param->value);
            else if (strcasecmp(param->name, "height") == 0)
                settings.height = std::atoi(param->value);
        }
        hwnd = shared->hwnd;
        hdc = shared->hdc;
        hglrc = shared->hglrc;
        x = shared->x;
        y = shared->y;
        closed = false;
        active = true;
        setWindowUserData(hwnd, this);
        glMakeCurrent(hdc, hglrc);
        resize(settings.width, settings.height);
        init();
    }

    bool frame() override
    {
        bool result = fDemo::frame();
        frames += 1;
        fakeNow += FIRST_FRAME_MS << (std::min(frames, FRAMES_MAX) - 1);
        if (hwnd)
            feedInput();
        if (frames >= FRAMES_MAX)
            postQuitMessage(0);
        return result;
    }

    // Closing the shared window leaves the demo as closing its own would.
    void close() override
    {
        if (!holdsShared()) {
            fDemo::close();
            return;
        }
        release();
        glMakeCurrent(nullptr, nullptr);
        if (quitOnDestroy)
            postQuitMessage(0);
    }

private:
    std::vector<cPress> presses;
    int frames = 0;

    bool holdsShared() const { return hwnd && hwnd == shared->hwnd; }

    void release()
    {
        setWindowUserData(hwnd, nullptr);
        hwnd = nullptr;
        hdc = nullptr;
        hglrc = nullptr;
        active = false;
        closed = true;
    }

    // The effects are unloaded after this, with the shared context still
    // current, as they would be with a window of the demo's own.
    void giveBack()
    {
        if (holdsShared())
            release();
    }

    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) { postMessage(hwnd, message, wParam, lParam); }

    void press(const cPress& p)
    {
        const intptr_t up = intptr_t(1) | (intptr_t(3) << 30);
        if (p.shift)
            post(WM_KEYDOWN, VK_SHIFT, 1);
        post(WM_KEYDOWN, p.key, 1);
        post(WM_KEYUP, p.key, up);
        if (p.shift)
            post(WM_KEYUP, VK_SHIFT, up);
    }

    // What arrives before the next frame: trigger keys, and the mouse moving
    // across the window with its buttons held for a few frames.
    void feedInput()
    {
        for (int i = 0; i < KEYS_PER_FRAME && !presses.empty(); ++i)
            press(presses[size_t((frames - 1) * KEYS_PER_FRAME + i) % presses.size()]);

        int cx = SHARED_WIDTH * frames / (FRAMES_MAX + 1);
        int cy = SHARED_HEIGHT * (FRAMES_MAX - frames) / (FRAMES_MAX + 1);
        setCursorPos(x + cx, y + cy);
        intptr_t where = makeLParam(cx, cy);
        post(WM_MOUSEMOVE, 0, where);
        switch (frames) {
        case 2: post(WM_LBUTTONDOWN, 0, where); break;
        case 4: post(WM_LBUTTONUP, 0, where); break;
        case 5: post(WM_RBUTTONDOWN, 0, where); break;
        case 6: post(WM_RBUTTONUP, 0, where); break;
        case 7:
            post(WM_MBUTTONDOWN, 0, where);
            post(WM_MBUTTONUP, 0, where);
            break;
        default: break;
        }
    }
};

void play(cTag* tag)
{
    std::unique_ptr<cFuzzDemo> demo(new cFuzzDemo(triggerPresses(tag)));
    demo->takeShared(tag);
    demo->apply(tag);
}

// The process-wide state one input may change, back to the player's start.
void resetProcessState()
{
    fakeNow = 1000;
    vhs = false;
    showFps = false;
    lockFps = 0;
    keyLog = true;
    showMouse = true;
    uint8_t keys[256] = {};
    setKeyboardState(keys);
    setCursorPos(0, 0);
    // Lines are formatted (fuzzed names flow into them) but written nowhere,
    // unless asked for: opening the file for every line took a tenth of a run.
    static const char* logFile = std::getenv("TESSARY_FUZZ_LOG");
    cLog* log = getLog();
    log->setFile(logFile ? logFile : "log.txt");
    log->setOutputs(logFile ? LOG_TO_FILE : 0);
    log->setEnabled(true);
}

void quietMessageBox(const char*, const char*, cMessageIcon) {}

// The effect library stays loaded for the whole process: its coverage
// counters must outlive each input's unload, and loading it anew each time
// would cost more than the rest.
bool keepEffectLibrary()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = 0;
    std::string beside = fs::path(path).parent_path() / EFFECT_LIBRARY;
    if (!dlopen(beside.c_str(), RTLD_NOW | RTLD_NODELETE)) {
        std::fprintf(stderr, "fuzz_demo: cannot load %s: %s\n", beside.c_str(), dlerror());
        return false;
    }
    // The other effect libraries beside it (the bundled demo loads them too)
    // stay loaded for the same reason: libFuzzer reads their counters after
    // every input.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path(), ignored)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("libfx_", 0) == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
            dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NODELETE);
    }
    return true;
}

// Unless the command line says where, artifacts go to the folder the target
// was started in: a crash happens while the scratch folder is the working one.
std::string artifactPrefix;

void keepArtifactsHome(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) {
            artifactPrefix = (*argv)[i] + 17;
            return;
        }
    }
    char* folder = getcwd(nullptr, 0);
    if (!folder)
        return;
    artifactPrefix = std::string(folder) + "/";
    std::free(folder);
    static std::string flag = "-artifact_prefix=" + artifactPrefix;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(&flag[0]);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}

// --- the watchdog ------------------------------------------------------------------

long timeoutSeconds = 1200;   // libFuzzer's -timeout, and its default
std::atomic<int64_t> inputStart{0};   // steady clock, ms; 0: no input running
std::atomic<const uint8_t*> inputData{nullptr};
std::atomic<size_t> inputSize{0};

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void say(const char* text) { (void)!write(2, text, std::strlen(text)); }

// Runs on a thread of its own and allocates nothing: the fuzzing thread may
// hold the allocator's lock for good.
[[noreturn]] void watch()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        int64_t start = inputStart.load();
        if (start == 0 || steadyMs() - start < (timeoutSeconds + WATCHDOG_GRACE_SECONDS) * 1000)
            continue;
        const uint8_t* data = inputData.load();
        size_t size = inputSize.load();
        uint64_t hash = 14695981039346656037u;   // FNV-1a names the artifact
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 1099511628211u;
        char path[4096];
        std::snprintf(path, sizeof path, "%stimeout-watchdog-%016llx", artifactPrefix.c_str(),
                      static_cast<unsigned long long>(hash));
        int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0) {
            (void)!write(file, data, size);
            close(file);
        }
        say("==fuzz_demo== ERROR: the run outlived -timeout and libFuzzer's report did not end it "
            "(stuck in a signal handler); the input is written to ");
        say(path);
        say("\nSUMMARY: libFuzzer: timeout\n");
        _exit(70);   // libFuzzer's timeout exit code
    }
}

void startWatchdog(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "-timeout=", 9) == 0)
            timeoutSeconds = std::atol(argv[i] + 9);
    if (timeoutSeconds > 0)
        std::thread(watch).detach();
}

} // namespace

// Memory the GL, EGL and video drivers keep is theirs, not ours (the shared
// context keeps them loaded, so their frames have names).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libGLX_mesa.so\nleak:libEGL_mesa.so\n"
           "leak:libGLdispatch.so\nleak:libSDL2-2.0.so\nleak:libX11.so\nleak:libdbus-1.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    keepArtifactsHome(argc, argv);
    startWatchdog(*argc, *argv);
    // Quiet the player's console lines ("OpenGL|", "lock", "fps", ...).
    if (!std::freopen("/dev/null", "w", stdout))
        std::exit(1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "none", 1);   // no such driver: the silent device opens
    setMessageBoxHook(quietMessageBox);
    setTickSource(fakeTicks);
    if (!makeScratchFolder() || !keepEffectLibrary()) {
        std::fprintf(stderr, "fuzz_demo: cannot prepare the scratch folder or the effect library\n");
        std::exit(1);
    }
    if (!openShared()) {
        std::fprintf(stderr, "fuzz_demo: cannot open the shared window\n");
        std::exit(1);
    }
    std::atexit(reportRebuilds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    inputData = data;
    inputSize = size;
    inputStart = steadyMs();
    writeInput(data, size);
    if (chdir(scratchFolder.c_str()) != 0)
        std::abort();
    resetProcessState();

    cLog* log = getLog();
    log->print("Parsing Script [%s]", "fuzz.txt");
    {
        std::unique_ptr<cScript> script(new cScript);
        if (script->load("fuzz.txt") != 0) {
            log->print("%s", getScriptError());
        } else {
            log->print("done.");
            size_t played = 0;
            for (size_t i = 0; i < script->children.size() && played < DEMOS_MAX; ++i) {
                cTag* tag = script->children[i].get();
                if (strcasecmp(tag->name, "demo") == 0) {
                    played += 1;
                    play(tag);
                }
            }
        }
    }
    log->setEnabled(false);
    if (!resetShared()) {
        sharedRebuilds += 1;
        if (!openShared())
            std::abort();
    }
    tidyScratchFolder();
    if (fchdir(home) != 0)
        std::abort();
    inputStart = 0;
    return 0;
}
