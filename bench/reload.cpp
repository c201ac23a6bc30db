// A reload of the bundled demo against its start-up without the window:
// both read the script and build the demo (modules, effects, textures, the
// loading sequence) up to its first frame in an existing window and context,
// at the same demo time (start-up as --start begins there). The reload also
// destroys the demo it replaces and draws no loading screen, as live reload
// does. The 14 ms frame
// wait is skipped by a tick source, so both measure work, not pacing. The
// settle time a reload waits before it starts (100 ms of quiet after the
// last write) is not part of either.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/options.h"
#include "app/player.h"
#include "bench/headless.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "script/script.h"

namespace {

namespace fs = std::filesystem;
using clockType = std::chrono::steady_clock;

uint32_t fakeNow = 0;
uint32_t farEnoughAhead() { return fakeNow += 14; }

// Ends a demo's run loop after its first frame.
struct cFirstFrame : cFrameObserver {
    void afterFrame(fDemo& demo) override { demo.leave(); }
};

double seconds(clockType::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ReloadAgainstStartup(benchmark::State& state)
{
    // A scratch folder with the bundled data, so that logs land there.
    fs::path folder = fs::temp_directory_path() / ("tessary-bench-reload-" + std::to_string(getpid()));
    fs::create_directories(folder / "data");
    for (const char* file : {"demo.txt", "script.txt"})
        fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / file, folder / "data" / file,
                      fs::copy_options::overwrite_existing);
    for (const char* sub : {"textures", "music", "sync"})
        if (!fs::exists(folder / "data" / sub))
            fs::create_directory_symlink(fs::path(TESSARY_SOURCE_DIR) / "data" / sub, folder / "data" / sub);
    fs::current_path(folder);
    getLog()->setFile("log.txt");
    getLog()->setOutputs(LOG_TO_FILE);
    getLog()->setEnabled(true);
    setTickSource(farEnoughAhead);

    cOptions options;
    options.mute = true;
    cPlayer player(options);
    cFirstFrame first;
    auto read = [] {
        std::unique_ptr<cScript> script(new cScript);
        if (script->load("script.txt") != 0)
            std::exit(1);
        return script;
    };

    // The first demo opens the window that every later one uses.
    std::unique_ptr<cScript> script = read();
    std::unique_ptr<fDemo> demo(new fDemo);
    demo->launch.observer = &first;
    demo->launch.start = 20;
    demo->launch.hasStart = true;
    demo->apply(script->children[0].get());

    double reload = 0, startup = 0;
    int64_t n = 0;
    for (auto _ : state) {
        // Reload: read, take the window over, build, seek, first frame.
        float at = demo->time;
        auto t0 = clockType::now();
        std::unique_ptr<cScript> next = read();
        demo = player.takeOver(std::move(demo));
        demo->launch.observer = &first;
        demo->apply(next->children[0].get());
        auto t1 = clockType::now();
        script = std::move(next);

        // Start-up without the window: a fresh demo in the existing window.
        std::unique_ptr<fDemo> holder(new fDemo);
        holder->adoptWindow(*demo);
        demo->ownsAudio = false;
        demo.reset();
        holder->makeCurrent();
        auto t2 = clockType::now();
        std::unique_ptr<cScript> again = read();
        std::unique_ptr<fDemo> fresh(new fDemo);
        fresh->adoptWindow(*holder);
        fresh->launch.observer = &first;
        fresh->launch.hasStart = true;   // where the reload goes on: --start there
        fresh->launch.start = at;
        fresh->apply(again->children[0].get());
        auto t3 = clockType::now();
        holder->ownsAudio = false;
        holder.reset();
        demo = std::move(fresh);
        script = std::move(again);

        reload += seconds(t1 - t0);
        startup += seconds(t3 - t2);
        n++;
    }
    demo.reset();
    script.reset();
    setTickSource(nullptr);
    state.counters["reload_ms"] = reload / double(n) * 1e3;
    state.counters["startup_ms"] = startup / double(n) * 1e3;
    state.counters["ratio"] = startup > 0 ? reload / startup : 0;
}
BENCHMARK(BM_ReloadAgainstStartup)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    return 0;
}
