/*
 * Reads monotonic milliseconds through a replaceable function pointer and splits the realtime
 * clock into UTC fields; setTickSource redirects getTickCount alone, not getSystemTime.
 */
#include "platform/clock.h"

#include <ctime>

namespace {

uint32_t monotonicTicks()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the count restarts at 2^32: 4294967301 ms reads as 5.
    return uint32_t(ms);
}

cTickSource tickSource = monotonicTicks;

} // namespace

uint32_t getTickCount()
{
    return tickSource();
}

void setTickSource(cTickSource source)
{
    tickSource = source ? source : monotonicTicks;
}

void getSystemTime(cSystemTime* out)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    tm utc;
    gmtime_r(&seconds, &utc);
    out->year = uint16_t(utc.tm_year + 1900);
    out->month = uint16_t(utc.tm_mon + 1);
    out->day = uint16_t(utc.tm_mday);
    out->hour = uint16_t(utc.tm_hour);
    out->minute = uint16_t(utc.tm_min);
    out->second = uint16_t(utc.tm_sec);
    out->milliseconds = uint16_t(ts.tv_nsec / 1000000);
}
