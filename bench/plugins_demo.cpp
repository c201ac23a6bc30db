// Start-up of the bundled demo to its first frame, next to the floor every
// start-up pays: SDL video, a window with a GL context and one frame of it.
// The demo's start-up is everything its demo tag does before `run` (window,
// effect library, effects, textures, cameras, events, music, the loading
// sequence) and then one frame of the demo. Both skip the 14 ms minimum
// frame time (a tick source that is always far enough ahead).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <strings.h>

#include "demo/demo.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/window.h"
#include "script/script.h"
#include "tests/support/gl_window.h"

namespace {

const char* const DEMO_SCRIPT = "script.txt";

uint32_t fakeNow = 0;
uint32_t farEnoughAhead()
{
    fakeNow += 14;
    return fakeNow;
}

// A scratch folder whose data/ shows the bundled data, so that the log and
// the key log land outside the project.
struct cScratch {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "tessary-bench-demo";
    cScratch()
    {
        std::filesystem::path data = std::filesystem::path(TESSARY_SOURCE_DIR) / "data";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::create_directory_symlink(data, root / "data");
        std::filesystem::current_path(root);
    }
    ~cScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// The demo tag with its `run` and `exit` children taken out.
cTag* demoTag(cScript& script)
{
    if (script.load(DEMO_SCRIPT) != 0) {
        std::fprintf(stderr, "%s\n", getScriptError());
        std::exit(1);
    }
    for (auto& top : script.children) {
        if (strcasecmp(top->name, "demo") != 0)
            continue;
        auto& children = top->children;
        for (size_t i = children.size(); i-- > 0;)
            if (strcasecmp(children[i]->name, "run") == 0 || strcasecmp(children[i]->name, "exit") == 0)
                children.erase(children.begin() + long(i));
        return top.get();
    }
    std::fprintf(stderr, "no demo tag in %s\n", DEMO_SCRIPT);
    std::exit(1);
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    cScratch scratch;
    cScript script;
    cTag* tag = demoTag(script);
    setTickSource(farEnoughAhead);
    double demo = 0, floor = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            cGLTestWindow<fGLApp> app(640, 480, 0);
            app->init();
            app->frame();
            auto t1 = std::chrono::steady_clock::now();
            floor += seconds(t1 - t0);
        }
        auto t2 = std::chrono::steady_clock::now();
        {
            auto d = std::make_unique<fDemo>();
            d->apply(tag);
            if (d->effectCount == 0) {
                state.SkipWithError("the demo made no effects: is the effect library built?");
                break;
            }
            d->timer->start();
            d->frame();
            auto t3 = std::chrono::steady_clock::now();
            demo += seconds(t3 - t2);
        }
        ++n;
    }
    setTickSource(nullptr);
    state.counters["demo_ms"] = demo / double(n) * 1e3;
    state.counters["floor_ms"] = floor / double(n) * 1e3;
    state.counters["ratio"] = floor > 0 ? demo / floor : 0;
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
