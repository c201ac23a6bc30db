// The frame timer and the minimum frame time of fGLApp::frame.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/timer.h"
#include "platform/window.h"

namespace {

uint32_t fakeNow = 0;
uint32_t fakeTicks() { return fakeNow; }
uint32_t countingTicks() { return fakeNow++; }

struct cTickSourceGuard {
    explicit cTickSourceGuard(cTickSource source) { setTickSource(source); }
    ~cTickSourceGuard() { setTickSource(nullptr); }
};

TEST(Timer, MeasuresEachFrameInHundredthsAcrossTheCounterWrap)
{
    cTickSourceGuard guard(fakeTicks);
    struct {
        uint32_t now;
        float step, fps;
    } frames[] = {
        {0xFFFFFFF0u + 20, 2.0f, 50.0f},   // wraps: 20 ms after the start
        {0x00000004u + 20, 2.0f, 50.0f},   // steady 20 ms frames
        {0x00000018u + 14, 1.4f, 1000.0f / 14},
        {0x00000026u + 1000, 100.0f, 1.0f},
    };
    fakeNow = 0xFFFFFFF0u;
    cTimer timer;
    timer.frameCount = 9;
    timer.step = timer.fps = 5;
    timer.start();
    EXPECT_EQ(timer.frameCount, 0u);
    EXPECT_EQ(timer.getStep(), 0.0f);
    EXPECT_EQ(timer.getFps(), 0.0f);
    EXPECT_EQ(timer.lastTick, 0xFFFFFFF0u);
    EXPECT_EQ(timer.currentTick, 0xFFFFFFF0u);
    for (const auto& f : frames) {
        SCOPED_TRACE(f.now);
        fakeNow = f.now;
        timer.tick();
        EXPECT_FLOAT_EQ(timer.getStep(), f.step);
        EXPECT_FLOAT_EQ(timer.getFps(), f.fps);
        EXPECT_EQ(timer.frameCount, 0u);
        EXPECT_EQ(timer.lastTick, f.now);
        EXPECT_EQ(timer.currentTick, f.now);
    }
}

TEST(Timer, FrameWaitsOutFourteenMillisecondsOnTheTickCount)
{
    cTickSourceGuard guard(countingTicks);
    fakeNow = 0xFFFFFFFAu;   // the wait spans the wrap too
    fGLApp app;
    app.timer->start();      // reads 0xFFFFFFFA
    app.frame();             // waits until a read 14 past the start, then ticks on the next
    EXPECT_FLOAT_EQ(app.timer->getStep(), 1.5f);
    EXPECT_EQ(app.timer->currentTick, 0xFFFFFFFAu + 15);
}

} // namespace
