/*
 * Turns the milliseconds between two ticks into a frame rate and step: 20 ms gives fps 50 and step
 * 2.
 */
#include "platform/timer.h"

#include "platform/clock.h"

void cTimer::start()
{
    frameCount = 0;
    step = 0;
    fps = 0;
    lastTick = currentTick = getTickCount();
}

void cTimer::tick()
{
    frameCount += 1;
    uint32_t now = getTickCount();
    uint32_t elapsed = now - lastTick;
    fps = float(frameCount / (elapsed * 0.001));
    frameCount = 0;
    currentTick = lastTick = now;
    step = float(elapsed * 0.1);
}
