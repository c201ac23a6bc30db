// watchdog.h - notices a frame of a play that does not finish.
//
// A frame stuck in an effect (a shader the GL takes minutes over, a plug-in
// that loops) would hold the player for ever with nothing said. The player
// starts a watchdog for a play (not for --render or --check, whose frames
// have no deadline) and hands it to the demo through cDemoLaunch. The frame
// tells it when the drawing begins (the render pass; events and the loads
// they run before it do not count) and ends (after the swap), and which
// effect it is calling into; the swap tells it whose drawing it waits for
// the GL to finish (fGLWindow::markWork). A thread of its own looks every
// WATCHDOG_POLL_MS; a frame that has drawn for WATCHDOG_SECONDS without
// ending is a hang. Then the watchdog writes one line, naming the effect
// whose call was on the stack, or, when the frame was waiting on the GL at
// the swap, the effect whose drawing the GL had not finished (else the last
// one the frame drew), and runs its action: by default the line goes to the
// log and to standard error and the process ends with WATCHDOG_EXIT, since
// the frame's thread is stuck where nothing can unwind it.
//
// Call order: construct; start() (the thread); per frame: began(),
// calling(name) / calling(nullptr) around each effect, ended(); destroy
// (the thread ends). check() is what the thread runs, callable by tests
// without a thread. Every call is thread-safe.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

constexpr double WATCHDOG_SECONDS = 10.0;
constexpr int WATCHDOG_POLL_MS = 100;
constexpr int WATCHDOG_EXIT = 1;

class cWatchdog {
public:
    // Seams: the clock in seconds (null: the steady clock), and what is done
    // with a hang's line (null: log it, print it, end the process).
    using tClock = double (*)();
    using tAction = void (*)(const std::string& line);

    explicit cWatchdog(double limitSeconds = WATCHDOG_SECONDS, tClock clock = nullptr, tAction action = nullptr);
    ~cWatchdog();
    cWatchdog(const cWatchdog&) = delete;
    cWatchdog& operator=(const cWatchdog&) = delete;

    void start();
    void began();
    void calling(const char* effect);     // the effect's name; null: its call returned
    void waitingOn(const char* effect);   // the swap waits for the GL to finish its drawing
    void ended();
    // True (after running the action, once) when the frame has drawn for
    // longer than the limit.
    bool check();

private:
    double now() const;

    const double limit;
    const tClock clock;
    const tAction action;
    std::mutex lock;
    bool drawing = false, fired = false, inCall = false, onGL = false;
    double since = 0;
    std::string effect;   // of the call on the stack, else of the GL's wait, else the last one drawn
    std::thread thread;
    std::condition_variable wake;
    bool stopping = false;
};
