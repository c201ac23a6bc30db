// demo.h - the demo object: one per top-level `demo` tag.
//
// fDemo owns the window and GL context (through fGLApp), the effects and the
// plug-in modules that made them, the scene registry, the timeline events and
// key triggers, and the draw order. Its dispatcher, apply(), is the single
// entry through which script tags act: start-up hands it the demo tag, the
// frame runs due events through it, keys run triggers through it, and
// effects pass tags back through it. A dispatch applies the tag's params as
// settings, opens the window if there is none, then runs the children as
// commands in order (a child named like an effect goes to that effect).
//
// Call order: construct; apply(demoTag) (children such as `run` loop inside);
// destroy. Teardown order: effects unloaded and deleted, draw order emptied,
// events deleted, modules freed, registry cleared, then the window (closed
// if still open), audio, timer and context.
//
// Promises: fixed capacities (48 effects, 48 draw-order entries, 4096 events
// and key triggers, 16 modules) are checked and refused with one log line;
// nothing already there is lost. Every walk over effects, events and the
// draw order re-reads its count and skips null entries, so commands run from
// inside a frame, a key, an event or an effect never read stale entries. A
// `run` inside a running loop or without a window, a `load` inside loading,
// and a trigger whose tag is still being dispatched are refused.
// The settings and commands come from the vocabulary (demo/vocabulary.h):
// each dispatched tag is checked against it, and a tag addressed to an
// effect against the params the effect declared, with what is wrong told
// on stderr (script/diagnostics.h) and nothing else changed. One thread.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "demo/boundary.h"
#include "fx/effect.h"
#include "platform/window.h"

class cPlugin;
class cResources;
class cWatchdog;
class cSyncEditor;
struct cDemoSync;
struct cTrackKey;
struct cEvent;

constexpr uint32_t DEMO_EFFECTS_MAX = 48;
constexpr uint32_t DEMO_DRAW_MAX = 48;
constexpr uint32_t DEMO_EVENTS_MAX = 4096;
constexpr uint32_t DEMO_PLUGINS_MAX = 16;
constexpr int32_t DEMO_KEY_BANK_MAX = 10;

class fDemo;

// Draw-order entry kinds.
enum : uint32_t {
    DRAW_EFFECT = 0,
    DRAW_SURFACE = 1,
};

// A timeline event or key trigger: when it fires, its tag goes through the
// dispatcher. The tag belongs to the script tree, which outlives the demo.
struct cEvent {
    int32_t bank = -1;      // key bank of the trigger; -1: every bank
    float time = 0.0f;      // seconds; negative: not on the timeline
    int32_t key = 0;        // trigger character (signed 8-bit); 0: none
    cTag* tag = nullptr;
    bool running = false;   // its dispatch is on the stack (host-side)
    uint32_t firedPass = 0; // the timeline pass that last ran it (host-side)
    float beat = -1.0f;     // placed by beat or row of the sync timebase; -1: by time
    float row = -1.0f;
};

class fDemo;

// Time controls (--edit) that outlive one demo object across reloads.
struct cEditState {
    bool paused = false;      // the clock stands; effects get step 0
    float loopIn = -1.0f;     // F8: where a loop starts; -1: not set
    float loopOut = -1.0f;    // F9: reaching it seeks to loopIn; -1: not set
    bool keys = true;         // the time-control keys act (a sync editor alone pauses too)
    bool hasLoop() const { return loopIn >= 0 && loopOut > loopIn; }
};

// Told after every frame of the run loop (live reload, the title).
class cFrameObserver {
public:
    virtual ~cFrameObserver() = default;
    virtual void afterFrame(fDemo& demo) = 0;
};

// What the command line asks of every demo of a run; the defaults change
// nothing.
struct cDemoLaunch {
    int32_t width = 0;        // window size over the demo tag's; 0: the tag's
    int32_t height = 0;
    int32_t fullscreen = -1;  // 0 or 1 over the tag's; -1: the tag's
    bool hasStart = false;    // begin the run at `start` seconds
    float start = 0.0f;
    std::string startMusical;        // begin at "32b" (a beat) or "3:16" (order:row) of the sync timebase
    cSyncEditor* editor = nullptr;   // a sync editor's link, when one is asked for
    bool quietLoad = false;   // loading draws nothing (a reload keeps the old picture)
    bool dryRun = false;      // --check: run and exit do nothing, no key log is written
    cEditState* edit = nullptr;          // time-control keys when set
    cFrameObserver* observer = nullptr;  // told after every frame
    // Drives the frames of `run` in place of the real-time loop (offline
    // rendering: fixed steps, no pacing, no message pump); null: the loop.
    void (*driveFrames)(fDemo* demo, void* context) = nullptr;
    void* driveContext = nullptr;
    // Told when each frame's drawing begins and ends and which effect it
    // calls (demo/watchdog.h); null: frames are not watched.
    cWatchdog* watchdog = nullptr;
};

// The virtual-key code a "trigger" value presses: its first character, as a
// signed 8-bit value, with lower-case letters mapped to their letter keys.
int triggerKey(const char* value);

class fDemo : public fGLApp, public cDemoHost {
public:
    fWindowSettings settings;
    float frameStartTime = 0.0f;
    int32_t keyBank = 0;
    bool seeking = false;
    uint32_t effectCount = 0;
    cEffect** effects;
    uint32_t drawKinds[DEMO_DRAW_MAX] = {};
    cEffect* drawEffects[DEMO_DRAW_MAX] = {};
    uint32_t drawCount = 0;
    cResources* resources;
    uint32_t eventCount = 0;
    uint32_t eventIndex = 0;
    cEvent* events[DEMO_EVENTS_MAX] = {};
    cEffect* loadingEffect = nullptr;
    uint32_t pluginCount = 0;
    cPlugin* plugins[DEMO_PLUGINS_MAX] = {};
    cDemoLaunch launch;   // set before the first dispatch

    fDemo();
    ~fDemo() override;

    // Window operations.
    bool frame() override;
    void resize(int width, int height) override;
    void key(int virtualKey, bool down) override;
    void mouse(int screenX, int screenY) override;
    void buttonUp(int button) override;
    void waitingOn(const char* label) override;

    // The host interface.
    int apply(cTag* tag) override;
    bool isSeeking() override;
    float getTime() override;
    float getWidth() override;
    float getHeight() override;
    int getPluginCount() override;
    int getEffectCount() override;
    cEffect* getEffect(uint32_t index) override;
    cTexture* getTexture(const char* name) override;
    cCamera* getCamera(const char* name) override;
    cTexture* createTexture(int width, int height, int bitsPerPixel, bool surface, const char* name) override;
    cFormat* loadImage(const char* fileName) override;
    void tell(int kind, const cTag* tag, const char* file, uint32_t line, const char* text) override;
    bool isOffline() override;
    cFormat* decodePicture(const void* bytes, uint32_t size) override;

    void init();
    void update(float step);
    // The params phase of a dispatch: the tag's params as settings.
    void applySettings(cTag* tag);
    // One scrubbing frame that lands the clock on `target` seconds: events up
    // to it replayed, the music and the cameras following, as a fast-forward
    // or rewind does.
    void seekTo(float target);
    // One frame driven from outside the run loop (offline rendering): the
    // clock lands on `at` seconds exactly, the events due by then fire,
    // cameras and effects step by `step` hundredths; with draw false the
    // effects are updated but not drawn. Nothing is swapped and nothing
    // waits. False when the demo has no window, or when an exit came during
    // the frame: that frame is not to be shown, and the caller calls close()
    // once it has read back what it drew before.
    bool stepFrame(float at, float step, bool draw);

    // Command handlers (results are ignored by the dispatcher).
    int keyBankTag(cTag* tag);
    int drawOrderTag(cTag* tag);
    int addEffect(cTag* tag);
    int textureTag(cTag* tag);
    int cameraTag(cTag* tag);
    int surfaceTag(cTag* tag);
    int eventTag(cTag* tag);
    int loadPlugin(cTag* tag);
    int loadTag(cTag* tag);
    int loadCommand(cTag* tag);   // loadTag, then loadEffects
    int runTag(cTag* tag);
    int exitTag(cTag* tag);
    int syncTag(cTag* tag);

    void loadEffects();
    void sortEvents();
    void showLoadingScreen();
    void renderPass(float step);
    void drawEntry(cEffect* effect, float step);
    uint32_t indexOf(const cEvent* event, uint32_t guess) const;
    void updateCameras(float step);

    cEffect* findEffect(const char* name);
    cEffect* findEffectType(const char* type, cPlugin** module = nullptr);

    bool isRunning() const { return running; }

    // Sync tracks (demo/sync.cpp, demo/sync.h).
    cDemoSync* sync;
    // The row and beat at the current time; false without a sync.
    bool syncPosition(double* row, double* beat) const;
    // Demo seconds of "32b" or "3:16"; false with the reason.
    bool musicalStart(const std::string& text, double* seconds, std::string* error);
    // The time a beat (or a bar) from now on the timebase, `direction` -1 or 1.
    double syncStep(int direction, bool bar) const;
    // The sync document's path (watched for a reload of the tracks alone).
    std::string syncFilePath() const;
    void reloadSyncTracks();
    // --check: events placed by beat or row in a demo without a sync.
    void checkSyncUse();

    // Ends the run loop after this frame and skips what the demo tag holds
    // after it, leaving the window open (a reload takes it over).
    void leave() { leaving = true; }
    bool hasLeft() const { return leaving; }
    // The time-control keys; true when the key was one of them.
    bool editKey(int virtualKey);

    // Runs one call into an effect's code (op names it in the log). An
    // effect that throws is logged with its module and dropped: it leaves the
    // effect list and the draw order at once and is deleted when no call into
    // a module is on the stack any more. False when it threw or is gone.
    template <class F>
    bool callEffect(cEffect* effect, const char* op, F&& call);
    // The module that made an effect, or null.
    cPlugin* moduleOf(const cEffect* effect) const;

private:
    bool running = false;      // a run loop is active
    bool loading = false;      // the loading sequence is active
    bool tearingDown = false;  // the destructor is emptying the demo
    bool eventsFullLogged = false;
    bool leaving = false;        // leave() was asked
    bool pressing[256] = {};     // characters whose triggers are firing
    bool pressAgainLogged = false;
    cPlugin* effectModules[DEMO_EFFECTS_MAX] = {};          // the module of effects[i]
    cEffectParams* effectTables[DEMO_EFFECTS_MAX] = {};     // the params effects[i] declared
    std::vector<std::pair<cEffect*, cPlugin*>> dropped;    // effects that threw, to delete
    uint32_t callDepth = 0;      // calls into modules on the stack
    uint32_t closeHold = 0;      // frames and key presses on the stack
    bool closePending = false;   // an exit came while closeHold was set
    uint32_t timelinePass = 0;   // counts passes over the timeline
    bool updateOnly = false;     // the render pass updates effects without drawing them
    bool seekExact = false;      // the update lands the clock on seekTarget
    float seekTarget = 0.0f;

    // Whether GL calls can be made: the window's context exists.
    bool hasContext() const { return hglrc != nullptr; }
    void dropEffect(cEffect* effect);
    bool isDropped(const cEffect* effect) const;
    void deleteDropped();
    void deleteEffect(cEffect* effect, cPlugin* module, bool unload);
    const char* moduleName(const cEffect* effect) const;
    // The close an exit asked for while a frame or key press was running.
    void holdClose() { closeHold += 1; }
    void releaseClose();

    void runEvent(cEvent* event);
    // A tag addressed to an effect: checked against its declared params,
    // then handed to its configure.
    void configureEffect(cEffect* effect, cTag* tag);
    cEffectParams* declaredParams(const cEffect* effect) const;
    void forgetEffect(cEffect* effect);
    void tellMouse(uint32_t buttons);
    cEffect* calling = nullptr;   // the effect whose call is on the stack, for its findings

    void readSyncFile(bool first);
    void prepareSync();
    void retimeEvents();
    const std::vector<cTrackKey>* trackSource(const std::string& name);
    void refreshSources();
    void evaluateTracks();
    // The tag to dispatch for a script tag that may bind params to tracks.
    cTag* bindTag(cTag* tag, cEffect* effect, const std::string& camera);
    cTag* bindCameraTag(cTag* tag);
    void forgetBound(const cEffect* effect);
    void applyBindings(bool cameras);
    void pollEditor();
    void tellEditor();
    void saveTracks();
};

template <class F>
bool fDemo::callEffect(cEffect* effect, const char* op, F&& call)
{
    if (!effect)
        return false;
    cBoundaryCall where{moduleName(effect), effect->name, effect->type, op};
    callDepth += 1;
    cEffect* caller = calling;
    calling = effect;
    bool returned = guardCall(where, call);
    calling = caller;
    callDepth -= 1;
    if (!returned)
        dropEffect(effect);
    bool alive = returned && !isDropped(effect);
    if (callDepth == 0 && !dropped.empty())
        deleteDropped();
    return alive;
}
