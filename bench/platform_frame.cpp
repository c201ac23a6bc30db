// The host's own cost per frame: one empty frame of fGLApp (swap and tick,
// with the 14 ms wait skipped by a tick source that is always far enough
// ahead) next to a bare SDL buffer swap, and the message pump with an empty
// queue and with 100 queued messages next to a bare SDL event poll. Each pair
// runs interleaved in one loop; the counters give both figures and the ratio.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/headless.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "tests/support/gl_window.h"

namespace {

using clockType = std::chrono::steady_clock;

uint32_t fakeNow = 0;
uint32_t farEnoughAhead()
{
    fakeNow += 14;
    return fakeNow;
}

// One window for the whole program, never closed.
fGLApp* sharedApp()
{
    static cGLTestWindow<fGLApp>* app = [] {
        auto* a = new cGLTestWindow<fGLApp>(640, 480, 0);
        if (!a->ok()) {
            std::fprintf(stderr, "%s\n", a->error.c_str());
            std::exit(1);
        }
        flushMessages();
        return a;
    }();
    return &**app;
}

double seconds(clockType::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_EmptyFrame(benchmark::State& state)
{
    fGLApp* app = sharedApp();
    setTickSource(farEnoughAhead);
    app->timer->start();
    SDL_Window* window = sdlWindow(app->hwnd);
    double host = 0, bare = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = clockType::now();
        app->frame();
        auto t1 = clockType::now();
        SDL_GL_SwapWindow(window);
        auto t2 = clockType::now();
        host += seconds(t1 - t0);
        bare += seconds(t2 - t1);
        n++;
    }
    setTickSource(nullptr);
    state.counters["frame_us"] = host / double(n) * 1e6;
    state.counters["bare_swap_us"] = bare / double(n) * 1e6;
    state.counters["ratio"] = bare > 0 ? host / bare : 0;
}
BENCHMARK(BM_EmptyFrame);

void BM_PumpEmpty(benchmark::State& state)
{
    sharedApp();
    flushMessages();
    double host = 0, bare = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = clockType::now();
        benchmark::DoNotOptimize(pumpMessages());
        auto t1 = clockType::now();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        auto t2 = clockType::now();
        host += seconds(t1 - t0);
        bare += seconds(t2 - t1);
        n++;
    }
    state.counters["pump_us"] = host / double(n) * 1e6;
    state.counters["bare_poll_us"] = bare / double(n) * 1e6;
    state.counters["ratio"] = bare > 0 ? host / bare : 0;
}
BENCHMARK(BM_PumpEmpty);

void BM_Pump100(benchmark::State& state)
{
    fGLApp* app = sharedApp();
    flushMessages();
    setCursorPos(app->x + 10, app->y + 10);
    for (auto _ : state) {
        // Moves, key presses that are not Escape, and paints: handled, no frame.
        for (int i = 0; i < 100; i++) {
            switch (i % 4) {
            case 0: postMessage(app->hwnd, WM_MOUSEMOVE, 0, 0); break;
            case 1: postMessage(app->hwnd, WM_KEYDOWN, 'A', 0); break;
            case 2: postMessage(app->hwnd, WM_KEYUP, 'A', 0); break;
            default: postMessage(app->hwnd, WM_PAINT, 0, 0); break;
            }
        }
        benchmark::DoNotOptimize(pumpMessages());
    }
    state.counters["per_message_ns"] =
        benchmark::Counter(double(state.iterations()) * 100, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Pump100);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    return 0;
}
