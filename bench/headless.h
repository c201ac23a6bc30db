// headless.h - the entry of benchmarks that open windows: SDL's offscreen
// video and dummy audio unless the environment says otherwise, and message
// boxes on the error stream, so nothing waits for a person.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "platform/messagebox.h"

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
