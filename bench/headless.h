// headless.h - the entry of benchmarks that open windows: SDL's offscreen
// video and dummy audio unless the environment says otherwise, and message
// boxes on the error stream, so nothing waits for a person.
#pragma once
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"
#include "platform/messagebox.h"

// CPU time of this thread: other processes on a shared machine do not count.
inline double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A demo whose first dispatch of `demoTag` (a demo tag of that size) opened
// the window and the GL context (SDL's offscreen driver); exits without one.
inline fDemo* openBenchDemo(cTag& demoTag, const char* width, const char* height)
{
    std::strcpy(demoTag.name, "demo");
    demoTag.addParam("width", width);
    demoTag.addParam("height", height);
    fDemo* demo = new fDemo;
    demo->apply(&demoTag);
    if (!demo->hglrc) {
        std::fprintf(stderr, "no GL context\n");
        std::exit(1);
    }
    return demo;
}

inline void runHeadlessBenchmarks(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setMessageBoxHook([](const char* text, const char* caption, cMessageIcon) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
