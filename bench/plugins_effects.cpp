// The cost of each effect of the basic library in one frame at 640 x 480
// under the offscreen driver: update, render state, draw, and glFinish so
// that the GL work is counted, next to the budget of a whole frame at 60
// frames per second. The module is opened with dlopen as the player does.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "fx/effect.h"
#include "tests/support/fake_host.h"
#include "tests/support/gl_window.h"

namespace {

// Prices one effect at a time: each BM_ function passes a type name and parameters to runEffect,
// which makes the effect through the module's getFX and times only its frames. All of them share
// one cBench, so the window, GL context and fake host are set up once and carry over between
// benchmarks. An effect needs its host first, then params(), configure() and load() before its
// first update.
constexpr int WIDTH = 640, HEIGHT = 480;
constexpr double FRAME_BUDGET_US = 1e6 / 60;

// The member order matters: app comes first, so the window is built before the host and destroyed
// after it.
struct cBench {
    cGLTestWindow<fGLApp> app{WIDTH, HEIGHT, 0};
    cFakeHost host;
    tGetFX getFX = nullptr;
    std::filesystem::path scratch;
    cBench()
    {
        host.width = WIDTH;
        host.height = HEIGHT;
        host.effectCount = 8;
        host.placeholderSize = 64;
        host.texelFill = 200;
        host.cameraPos = {0, 1, 5};
        void* module = dlopen(TESSARY_BASIC_MODULE, RTLD_NOW | RTLD_LOCAL);
        getFX = module ? reinterpret_cast<tGetFX>(dlsym(module, "getFX")) : nullptr;
        if (!getFX || !app.ok()) {
            std::fprintf(stderr, "no effect library or GL window\n");
            std::exit(1);
        }
        scratch = std::filesystem::temp_directory_path() / "tessary-bench-effects";
        std::filesystem::create_directories(scratch);
        // Relative paths used from here on, such as "frames" of the capture benchmark, resolve
        // inside the scratch folder.
        std::filesystem::current_path(scratch);
    }
    ~cBench() { std::filesystem::remove_all(scratch); }
};

// Built on the first call, from within a running benchmark, and destroyed at program exit.
cBench& bench()
{
    static cBench b;
    return b;
}

// The tag dies on return, so an effect must not keep the pointer it gets here.
void configure(cEffect* e, const std::vector<std::pair<const char*, const char*>>& params)
{
    cTag tag;
    for (const auto& p : params)
        tag.addParam(p.first, p.second);
    e->configure(&tag);
}

void runEffect(benchmark::State& state, const char* type, const std::vector<std::pair<const char*, const char*>>& params)
{
    cBench& b = bench();
    cEffect* e = b.getFX(type);
    e->host = &b.host;
    std::snprintf(e->name, sizeof e->name, "%s", type);
    std::snprintf(e->type, sizeof e->type, "%s", type);
    e->params();
    configure(e, params);
    e->load();
    double total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // Both steps stand for a 16 ms frame. The host's time is not reset, so it keeps growing
        // across benchmarks.
        b.host.time += 0.016f;
        auto t0 = std::chrono::steady_clock::now();
        e->update(1.6f);
        e->renderState->begin();
        glViewport(0, 0, WIDTH, HEIGHT);
        e->draw();
        // Pops only what was pushed: a missing pop would overflow GL's attribute stack after a few
        // frames, an extra one would underflow it.
        if (e->renderState->pushed)
            glPopAttrib();
        glFinish();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    e->unload();
    delete e;
    // Mean per frame: 0.5 s over 1000 frames gives 500 us, a ratio of 0.03 to the budget of about
    // 16667 us.
    double us = total / double(n) * 1e6;
    state.counters["effect_us"] = us;
    state.counters["frame_budget_us"] = FRAME_BUDGET_US;
    state.counters["ratio"] = us / FRAME_BUDGET_US;
}

void BM_Clear(benchmark::State& s) { runEffect(s, "clear", {{"gradient", "1"}, {"color2", "0.3,0.2,0.1,1"}}); }
void BM_Image(benchmark::State& s) { runEffect(s, "image", {{"texture", "pic.tga"}, {"size", "1,1"}, {"blend", "1"}}); }
void BM_Object(benchmark::State& s) { runEffect(s, "object", {{"camera", "cam"}}); }
void BM_ObjectMapped(benchmark::State& s) { runEffect(s, "object", {{"camera", "cam"}, {"texture", "sky.png"}}); }
void BM_Text(benchmark::State& s) { runEffect(s, "text", {{"text", "Tessary|a demo player|credits"}, {"size", "0.1"}}); }
void BM_Plasma(benchmark::State& s)
{
    // Made before runEffect because the effect is given this texture by name.
    bench().host.createTexture(128, 128, 24, false, "plasma");
    runEffect(s, "plasma", {{"texture", "plasma"}});
}
void BM_LoadBar(benchmark::State& s) { runEffect(s, "loadbar", {}); }
void BM_Capture(benchmark::State& s) { runEffect(s, "capture", {{"folder", "frames"}}); }

// With no fixed iteration count, the library may call a function several times with growing
// counts, and each call loads a fresh effect outside the timed span.
BENCHMARK(BM_Clear);
BENCHMARK(BM_Image);
BENCHMARK(BM_Object);
BENCHMARK(BM_ObjectMapped);
BENCHMARK(BM_Text);
BENCHMARK(BM_Plasma);
BENCHMARK(BM_LoadBar);
BENCHMARK(BM_Capture);

} // namespace

BENCHMARK_MAIN();
