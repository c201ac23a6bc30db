/*
 * The frame's calls only record state under a mutex: when drawing began and which effect was last
 * named. The polling thread reads that state through check(), which turns an overdue frame into
 * one line for the action. Since fired is never cleared, one object reports at most one hang.
 */
#include "demo/watchdog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/log.h"

namespace {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void endPlay(const std::string& line)
{
    getLog()->print("ERROR %s", line.c_str());
    std::fprintf(stderr, "tessary: %s\n", line.c_str());
    // _exit runs no exit handlers and flushes no stdio buffers, so that is done first.
    std::fflush(nullptr);
    _exit(WATCHDOG_EXIT);
}

}   // namespace

cWatchdog::cWatchdog(double limitSeconds, tClock c, tAction a)
    : limit(limitSeconds), clock(c ? c : steadySeconds), action(a ? a : endPlay)
{
}

cWatchdog::~cWatchdog()
{
    {
        // Set under the lock, so the thread cannot miss the wake-up between testing stopping and
        // starting to wait.
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void cWatchdog::start()
{
    if (thread.joinable())
        return;
    thread = std::thread([this] {
        std::unique_lock<std::mutex> hold(lock);
        while (!stopping) {
            wake.wait_for(hold, std::chrono::milliseconds(WATCHDOG_POLL_MS));
            if (stopping)
                break;
            // check() locks the same non-recursive mutex, so keeping it here would deadlock.
            hold.unlock();
            check();
            hold.lock();
        }
    });
}

double cWatchdog::now() const
{
    return clock();
}

void cWatchdog::began()
{
    std::lock_guard<std::mutex> hold(lock);
    drawing = true;
    since = now();
    effect.clear();
    inCall = onGL = false;
}

void cWatchdog::calling(const char* name)
{
    std::lock_guard<std::mutex> hold(lock);
    inCall = name != nullptr;
    onGL = false;
    // Null leaves the name in place, so a later line can still give the last effect drawn.
    if (name)
        effect = name;
}

void cWatchdog::waitingOn(const char* name)
{
    std::lock_guard<std::mutex> hold(lock);
    inCall = false;
    onGL = name != nullptr;
    if (name)
        effect = name;
}

void cWatchdog::ended()
{
    std::lock_guard<std::mutex> hold(lock);
    drawing = false;
    inCall = false;
}

bool cWatchdog::check()
{
    std::string line;
    {
        std::lock_guard<std::mutex> hold(lock);
        // With a limit of 10, a frame at exactly 10 s passes and one at 10.1 s is reported.
        if (!drawing || fired || now() - since <= limit)
            return false;
        fired = true;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g s", limit);
        line = std::string("watchdog: a frame has not finished after ") + seconds;
        if (effect.empty())
            line += " (no effect had drawn in it)";
        else if (inCall)
            line += ": effect " + effect + " was drawing";
        else if (onGL)
            line += ": the GL had not finished what effect " + effect + " drew";
        else
            line += ": the GL has not finished what the effects drew (the last was " + effect + ")";
        line += "; the demo ends";
    }
    // The lock is already released, so a slow action does not block the frame's calls.
    action(line);
    return true;
}
