// timer.h - the frame timer.
//
// start() begins a measurement; tick() ends a frame and measures it against
// the previous tick (or the start): getStep() is its duration in hundredths
// of a second, getFps() the frame rate that duration gives. Ticks come from
// getTickCount() (clock.h) and are subtracted in unsigned 32-bit arithmetic,
// so a wrap of the millisecond counter does no harm. Callers keep ticks at
// least 1 ms apart (the frame loop waits 14 ms), so elapsed is never 0.
#pragma once
#include <cstdint>

class cTimer {
public:
    uint32_t frameCount = 0;   // frames since the last tick (1 at each tick)
    uint32_t lastTick = 0;     // tick count at the last tick or start
    uint32_t currentTick = 0;  // start of the minimum frame time; equals lastTick after tick and start
    float step = 0;            // last frame in hundredths of a second
    float fps = 0;             // frames per second of the last frame

    void start();
    void tick();
    float getFps() const { return fps; }
    float getStep() const { return step; }
};
