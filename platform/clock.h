// clock.h - the two clocks the player reads.
//
// getTickCount: milliseconds from the monotonic clock, as an unsigned 32-bit
// counter that wraps about every 49.7 days; callers take differences in
// unsigned 32-bit arithmetic, so the wrap does no harm.
// getSystemTime: the current UTC date and time of day, to the millisecond.
//
// Tests may replace the tick source with setTickSource (null restores the
// monotonic clock).
#pragma once
#include <cstdint>

struct cSystemTime {
    uint16_t year;
    uint16_t month;        // 1 to 12
    uint16_t day;          // 1 to 31
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

uint32_t getTickCount();
void getSystemTime(cSystemTime* out);

typedef uint32_t (*cTickSource)();
void setTickSource(cTickSource source);
