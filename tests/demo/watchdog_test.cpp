// The watchdog: a frame that draws past the limit is named by the effect
// that was drawing, once; frames that end, and time outside the drawing, are
// never a hang. The clock and the action are the test's, so nothing waits
// out a real limit.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "demo/watchdog.h"
#include "fixture.h"

namespace {

std::atomic<double> fakeSeconds{0};
double fakeClock()
{
    return fakeSeconds;
}

std::mutex firedLock;
std::condition_variable firedWake;
std::vector<std::string> fired;
void keep(const std::string& line)
{
    std::lock_guard<std::mutex> hold(firedLock);
    fired.push_back(line);
    firedWake.notify_all();
}

class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeSeconds = 0;
        fired.clear();
    }
};

TEST_F(WatchdogTest, AHangIsNamedOnceByTheEffectThatWasDrawing)
{
    const struct {
        const char* label;
        void (*frame)(cWatchdog& w);   // what the frame did before the clock moved on
        double after;                  // seconds since the frame began
        const char* line;              // empty: no hang
    } cases[] = {
        {"inside an effect's call, past the limit",
         [](cWatchdog& w) { w.began(), w.calling("a"), w.calling(nullptr), w.calling("tunnel"); }, 10.5,
         "watchdog: a frame has not finished after 10 s: effect tunnel was drawing; the demo ends"},
        {"inside an effect's call, within the limit", [](cWatchdog& w) { w.began(), w.calling("tunnel"); }, 9.5, ""},
        {"waiting on the GL at the swap",
         [](cWatchdog& w) { w.began(), w.calling("a"), w.calling(nullptr), w.calling("b"), w.calling(nullptr); }, 11,
         "watchdog: a frame has not finished after 10 s: the GL has not finished what the effects drew (the "
         "last was b); the demo ends"},
        {"waiting on the GL for an effect's drawing",
         [](cWatchdog& w) { w.began(), w.calling("b"), w.calling(nullptr), w.waitingOn("a"); }, 11,
         "watchdog: a frame has not finished after 10 s: the GL had not finished what effect a drew; the demo ends"},
        {"before any effect drew", [](cWatchdog& w) { w.began(); }, 11,
         "watchdog: a frame has not finished after 10 s (no effect had drawn in it); the demo ends"},
        {"a frame that ended", [](cWatchdog& w) { w.began(), w.calling("a"), w.ended(); }, 100, ""},
        {"no frame at all (events, loads)", [](cWatchdog&) {}, 100, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fired.clear();
        fakeSeconds = 50;
        cWatchdog watchdog(WATCHDOG_SECONDS, fakeClock, keep);
        c.frame(watchdog);
        fakeSeconds = 50 + c.after;
        EXPECT_EQ(watchdog.check(), *c.line != 0);
        EXPECT_FALSE(watchdog.check()) << "told once";
        EXPECT_EQ(fired, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST_F(WatchdogTest, ItsThreadNoticesAStuckFrame)
{
    cWatchdog watchdog(WATCHDOG_SECONDS, fakeClock, keep);
    watchdog.start();
    watchdog.began();
    watchdog.calling("tunnel");
    fakeSeconds = 60;   // the frame is stuck from here on
    std::unique_lock<std::mutex> hold(firedLock);
    EXPECT_TRUE(firedWake.wait_for(hold, std::chrono::seconds(30), [] { return !fired.empty(); }));
    EXPECT_NE(fired.at(0).find("effect tunnel was drawing"), std::string::npos) << fired.at(0);
}

// A demo's frames tell the watchdog whose drawing the swap waits for: a GL
// that takes 11 s over the first effect's picture is named by it.
cWatchdog* playing = nullptr;
std::string waitedFor;   // what the demo last told the watchdog it waits for

class cWatchedDemo : public fDemo {
public:
    void waitingOn(const char* label) override
    {
        fDemo::waitingOn(label);
        waitedFor = label ? label : "";
    }
};

void* stallInsert()
{
    static char fence;
    return &fence;
}
// The GL gets stuck on the first effect's drawing (the loading screen's
// frames before it have no effects).
void stallWait(void*)
{
    if (waitedFor != "a")
        return;
    fakeSeconds = fakeSeconds + 11;
    if (playing)
        playing->check();
}
void stallRemove(void*) {}
const cFrameFences STALLING = {stallInsert, stallWait, stallRemove};

TEST_F(cDemoTest, TheDemosFramesTellTheWatchdog)
{
    fakeSeconds = 0;
    fired.clear();
    cWatchdog watchdog(WATCHDOG_SECONDS, fakeClock, keep);
    read(demoWith("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/>"
                  "<draworder effect=\"a\" effect=\"b\"/><event time=\"0.05\"><exit/></event><load/><run/>",
                  "lockfps=\"1\""));
    cWatchedDemo demo;
    demo.launch.watchdog = &watchdog;
    playing = &watchdog;
    waitedFor.clear();
    setFrameFences(&STALLING);
    demo.apply(script->children[0].get());
    setFrameFences(nullptr);
    playing = nullptr;
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], "watchdog: a frame has not finished after 10 s: the GL had not finished what effect a drew; "
                        "the demo ends");
}

}   // namespace
