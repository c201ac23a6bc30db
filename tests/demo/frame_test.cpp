// Events, the loading sequence, frames, the clock and playback speed, and
// the draw order with its render pass.
#include <cmath>

#include "demo/fixture.h"
#include "scene/resources.h"

namespace {

using Lines = std::vector<std::string>;

// Checks the sort twice: first through the log, which shows the resulting times, then through the
// event list itself, because the log prints both events at 3.000 alike and cannot show which came
// first.
TEST_F(cDemoTest, LoadSortsEventsByTimeKeepingScriptOrderForEqualTimes)
{
    // The key event has no time and is listed at -10.000, so it sorts ahead of every timed event.
    play(demoWith("<event time=\"5\"/><event time=\"1\"/><event time=\"3\" n=\"first\"/><event key=\"k\"/>"
                  "<event time=\"3\" n=\"second\"/><load/>"));
    Lines sorted;
    // The prefix must stand at the start of the line, which keeps "sorting event" out of the list.
    for (const std::string& line : logLines())
        if (line.rfind("event", 0) == 0)
            sorted.push_back(line);
    EXPECT_EQ(sorted, (Lines{"event0 - -10.000", "event1 - 1.000", "event2 - 3.000", "event3 - 3.000",
                                         "event4 - 5.000"}));
    read(demoWith("<event time=\"3\" n=\"first\"/><event time=\"1\"/><event time=\"3\" n=\"second\"/><load/>"));
    fDemo demo;
    demo.apply(script->children[0].get());
    // Stops the test before the indexing below if an event is missing. The entries point to tags
    // of the script, which the fixture keeps alive longer than this local demo.
    ASSERT_EQ(demo.eventCount, 3u);
    const char* n = nullptr;
    demo.events[1]->tag->getString("n", &n);
    EXPECT_STREQ(n, "first");
    demo.events[2]->tag->getString("n", &n);
    EXPECT_STREQ(n, "second");
}

TEST_F(cDemoTest, LoadingEffectLoadsFirstAndRedrawsAfterEveryEffect)
{
    // An effect attribute may be repeated in one load. The second load names bar, so bar loads
    // ahead of a and b and is redrawn while they load.
    play(demoWith("<add type=\"recorder\" name=\"bar\"/><add type=\"recorder\" name=\"a\"/>"
                  "<add type=\"recorder\" name=\"b\"/><load effect=\"nosuch\" effect=\"a\"/><load effect=\"bar\"/>"));
    // The first load names a missing effect first: no loading effect.
    Lines log = logWith({"Loading", "sorting", "done"});
    EXPECT_EQ(log, (Lines{"Loading.", "sorting event", "done", "Loading effect  0:[bar][recorder]", "done.",
                          "Loading effect  1:[a][recorder]", "done.", "Loading effect  2:[b][recorder]", "done.",
                          "Loading.", "sorting event", "done", "Loading effect  1:[a][recorder]", "done.",
                          "Loading effect  2:[b][recorder]", "done."}));
    Lines second = only(recorded(), {"load", "update", "draw"});
    // The first load left just three lines, one load per effect, since nothing is drawn without a
    // loading effect. In the rest bar is redrawn twice after its own load and once after a and b
    // each, with the time held at 0.
    second.erase(second.begin(), second.begin() + 3);   // the first load
    EXPECT_EQ(second, (Lines{"bar:load", "bar:update 1 time=0 seeking=0", "bar:draw viewport=0,0,320,200 seeking=0",
                             "bar:update 1 time=0 seeking=0", "bar:draw viewport=0,0,320,200 seeking=0", "a:load",
                             "bar:update 1 time=0 seeking=0", "bar:draw viewport=0,0,320,200 seeking=0", "b:load",
                             "bar:update 1 time=0 seeking=0", "bar:draw viewport=0,0,320,200 seeking=0"}));
}

TEST_F(cDemoTest, FramesRunDueEventsThenUpdateAndDrawInTheDrawOrder)
{
    // With lockfps 1 each frame advances 0.01 s, so frames start at 0, 0.01, 0.02 and so on. An
    // event at 0.025 waits for the start at 0.03, which is frame 3 counted from 0; the exit at
    // 0.045 waits for 0.05, frame 5.
    play(demoWith("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/>"
                  "<a viewport=\"0.5,0.5,0.5,0.5\"/>"
                  "<draworder effect=\"a\" surface=\"main\" effect=\"b\" effect=\"a\"/>"
                  "<event time=\"0\"><b mark=\"zero\"/></event>"
                  "<event time=\"0.025\"><b mark=\"one\"/></event><event time=\"0.025\"><b mark=\"two\"/></event>"
                  "<event time=\"0.045\"><exit/></event><load/><run/><b mark=\"after\"/>",
                  "lockfps=\"1\" width=\"800\" height=\"600\""));
    Lines calls = only(recorded(), {"configure", "update", "draw"});
    ASSERT_GE(calls.size(), 7u);
    // The configure of a comes from the script before the run. Its viewport holds fractions of the
    // window: 0.5 of 800 by 600 gives 400,300. As a stands twice in the draw order, it updates
    // twice in one frame.
    Lines frame0(calls.begin(), calls.begin() + 7);
    EXPECT_EQ(frame0, (Lines{"a:configure a viewport=0.5,0.5,0.5,0.5 | time=0 seeking=0",
                             "b:configure b mark=zero | time=0 seeking=0", "a:update 1 time=0.01 seeking=0",
                             "a:draw viewport=400,300,400,300 seeking=0", "b:update 1 time=0.01 seeking=0",
                             "b:draw viewport=0,0,800,600 seeking=0", "a:update 1 time=0.01 seeking=0"}));
    // Events of one time run together, in script order, in the first frame
    // whose start has reached it; exit ends the loop after that frame, and
    // the children after run still run.
    Lines marks;
    // Counts finished frames by the draw of b, which stands in the draw order once. Events run
    // before drawing, so a mark gets the number of the frame it fires in.
    int frames = 0;
    for (const std::string& l : calls) {
        if (l.rfind("b:configure", 0) == 0)
            marks.push_back(l.substr(0, l.find(" | ")) + " @" + std::to_string(frames));
        if (l.rfind("b:draw", 0) == 0)
            frames += 1;
    }
    EXPECT_EQ(marks, (Lines{"b:configure b mark=zero @0", "b:configure b mark=one @3", "b:configure b mark=two @3",
                            "b:configure b mark=after @6"}));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& l) { return l.rfind("a:draw", 0) == 0; }),
              12);   // six frames, the last one the exit's own
}

TEST_F(cDemoTest, LockFpsFixesTheStepAndPrintsItEveryFrame)
{
    testing::internal::CaptureStdout();
    // The printed step is 1/25 = 0.04, in hundredths of a second, so time moves 0.0004 s a frame.
    // The fifth frame starts at 0.0016, the first start past 0.0015.
    play(demoWith("<event time=\"0.0015\"><exit/></event><load/><run/>", "lockfps=\"25\" showfps=\"1\""));
    std::string out = testing::internal::GetCapturedStdout();
    size_t locks = 0, fps = 0;
    for (size_t at = out.find("lock 0.040000\n"); at != std::string::npos; at = out.find("lock 0.040000\n", at + 1))
        locks += 1;
    for (size_t at = out.find("fps "); at != std::string::npos; at = out.find("fps ", at + 1))
        fps += 1;
    EXPECT_EQ(locks, 5u);   // 0.0004 s per frame: the event is due in the fifth frame
    EXPECT_EQ(fps, locks);
}

// Drives single frames by hand instead of through the run loop, so that a test can set the speed
// of each frame and look at the demo in between.
class cScrubTest : public cDemoTest {
protected:
    std::unique_ptr<fDemo> demo;
    void TearDown() override
    {
        demo.reset();   // before the script its events point into
        cDemoTest::TearDown();
    }
    // Applies the script and then drops what the setup recorded, so that tests see only the lines
    // of their own frames.
    void start(const std::string& body)
    {
        read(demoWith(body));
        demo.reset(new fDemo);
        demo->apply(script->children[0].get());
        records->clear();
    }
    // Events are due against frameStartTime, so it has to take the current time before update
    // moves it. One step is 0.01 s times the speed: speed 100 moves 1 s forward, speed -100 moves
    // 1 s back.
    void frame(float speed)
    {
        demo->speed = speed;
        demo->frameStartTime = demo->time;
        demo->update(1.0f);
    }
};

TEST_F(cScrubTest, FastForwardReplaysEveryPastEventAndTellsMusicFirst)
{
    // The two music effects differ in the letter case of their type, and m2 is disabled. Both are
    // still told of the jump, but m2 gets no update or draw from the draw order.
    start("<add type=\"recorder\" name=\"a\"/><add type=\"musicplay\" name=\"m\"/>"
          "<add type=\"MusicPlay\" name=\"m2\"/><m2 enabled=\"0\"/><draworder effect=\"a\" effect=\"m2\"/>"
          "<event time=\"0.5\"><a mark=\"half\"/></event><event time=\"1\"><a mark=\"one\"/></event>"
          "<event time=\"2\"><a mark=\"two\"/></event>");
    records->clear();
    frame(100.0f);
    EXPECT_FLOAT_EQ(demo->time, 1.0f);
    // The index stays on the last replayed event, the one at 1 s, rather than after it.
    EXPECT_EQ(demo->eventIndex, 1u);
    EXPECT_FALSE(demo->seeking);
    EXPECT_EQ(only(recorded(), {"configure", "update", "draw"}),
              (Lines{"m:update 100 time=1 seeking=1", "m2:update 100 time=1 seeking=1",
                     "a:configure a mark=half | time=1 seeking=1", "a:configure a mark=one | time=1 seeking=1",
                     "a:update 100 time=1 seeking=1", "a:draw viewport=0,0,320,200 seeking=1"}));
    // Back at speed 1 the last replayed event is due once more, unseeking.
    records->clear();
    frame(1.0f);
    EXPECT_EQ(only(recorded(), {"configure", "update"}),
              (Lines{"a:configure a mark=one | time=1 seeking=0", "a:update 1 time=1.01 seeking=0"}));
}

TEST_F(cScrubTest, RewindClampsAtZeroAndRestartsTheTimer)
{
    start("<add type=\"musicplay\" name=\"m\"/><event time=\"0.5\"><m mark=\"half\"/></event>");
    frame(100.0f);   // to 1 s; the event at 0.5 replays and stays the next due
    records->clear();
    // A marker value: it survives until something restarts the timer, which sets the step back to
    // 0.
    demo->timer->step = 7.0f;
    // Goes from 1 s to exactly 0, which needs no clamping, so the timer keeps its marker.
    frame(-100.0f);
    EXPECT_EQ(demo->time, 0.0f);
    EXPECT_EQ(demo->timer->getStep(), 7.0f);
    // This step would end at -1 s. The time is clamped to 0 and the timer restarts.
    frame(-100.0f);
    EXPECT_EQ(demo->time, 0.0f);
    EXPECT_EQ(demo->timer->getStep(), 0.0f);   // restarted
    // The due step runs the last replayed event once more (not seeking); at
    // time 0 nothing lies in the past, so nothing replays.
    EXPECT_EQ(only(recorded(), {"configure"}), (Lines{"m:configure m mark=half | time=1 seeking=0"}));
    // The due step moved the index past the only event, and with no replay nothing moved it back.
    EXPECT_EQ(demo->eventIndex, 1u);
    EXPECT_EQ(only(recorded(), {"update"}),
              (Lines{"m:update -100 time=0 seeking=1", "m:update -100 time=0 seeking=1"}));
}

TEST_F(cScrubTest, RenderPassSkipsDisabledEffectsAndNullRenderStates)
{
    start("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/><add type=\"recorder\" name=\"c\"/>"
          "<b enabled=\"0\"/><c renderstate=\"none\" viewport=\"nan,0.5,1e30,-1e30\"/>"
          "<draworder effect=\"a\" effect=\"b\" effect=\"nosuch\" effect=\"c\" surface=\"side\"/>");
    EXPECT_EQ(logWith({"XML Error"}), Lines{"XML Error: DrawOrder"});
    // The unknown effect is logged and takes no entry, while the disabled b keeps its own: a, b, c
    // and the surface make four. Naming the surface also created it.
    EXPECT_EQ(demo->drawCount, 4u);
    EXPECT_EQ(demo->drawKinds[3], uint32_t(DRAW_SURFACE));
    ASSERT_EQ(demo->resources->surfaces.size(), 1u);
    EXPECT_STREQ(demo->resources->surfaces[0]->name, "side");
    frame(1.0f);
    Lines calls = only(recorded(), {"update", "draw", "begin"});
    // Three lines from a and two from c, which has no render state and so records no begin; b adds
    // none.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], "a:update 1 time=0.01 seeking=0");
    EXPECT_EQ(calls[1], "a:begin");
    EXPECT_EQ(calls[3], "c:update 1 time=0.01 seeking=0");
    // NaN saturates to 0; the huge products are clamped by GL itself.
    EXPECT_EQ(calls[4].rfind("c:draw viewport=0,", 0), 0u) << calls[4];
    // A second draw order replaces the first as a whole.
    demo->apply(read(demoWith("<draworder effect=\"c\"/>")));
    EXPECT_EQ(demo->drawCount, 1u);
}

TEST_F(cScrubTest, EventTimesThatAreNotNumbersStayOffTheTimeline)
{
    // Every comparison with nan is false, so such a time has no place in a sorted list. The event
    // at 0 shows that the rest of the timeline still runs.
    start("<add type=\"recorder\" name=\"a\"/><event time=\"nan\"><a mark=\"nan\"/></event>"
          "<event time=\"0\"><a mark=\"zero\"/></event><load/>");
    frame(1.0f);
    EXPECT_EQ(only(recorded(), {"configure"}), (Lines{"a:configure a mark=zero | time=0 seeking=0"}));
    EXPECT_EQ(logWith({"not a number"}),
              Lines{"ERROR event: time is not a number, the event stays off the timeline"});
}

} // namespace
