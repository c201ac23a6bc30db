// The offline renderer against the way demos were rendered before it, on the
// same range of the bundled demo (640 x 480, 25 frames a second, the first
// TESSARY_BENCH_RENDER_SECONDS seconds, 12 by default), each way end to end:
//   floor   update, draw and glFinish of the frames, nothing read back
//   png     tessary --render frames/       (PNG frames)
//   mp4     tessary --render demo.mp4      (H.264 with the music)
//   before  "lockfps" 1 with the capture effect keeping every 4th frame
// (the new ways in TESSARY_BENCH_RENDER_ROUNDS rounds, 3 by default, each
// way the fastest of its rounds), then the encoders alone on the same frames
// (their CPU time).
//
// The ways run twice, in child processes of this run: pinned to two cores
// (as `taskset -c 0,1` pins them) and on every core this process may use,
// each child from the start, so that the GL driver sizes its threads to its
// CPU set. The summary gives each output's frame loop against the draw floor
// of the same CPU set (the goal is at most 1.15).
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "bench/headless.h"
#include "demo/demo.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "app/render/encoder.h"
#include "app/render/png_writer.h"
#include "app/render/render_private.h"
#include "script/script.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 640, HEIGHT = 480, FPS = 25;

double seconds()
{
    const char* text = std::getenv("TESSARY_BENCH_RENDER_SECONDS");
    double value = text ? std::atof(text) : 12;
    return value > 0 ? value : 12;
}

double wallClock()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// CPU time of the whole process, every thread.
double processCpu()
{
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

double threadCpu()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A scratch folder with the bundled demo's data, its effect library named
// by path, as the working folder.
struct cScratch {
    fs::path root;
    cScratch()
    {
        char pattern[] = "/tmp/tessary-bench-render-XXXXXX";
        root = mkdtemp(pattern);
        fs::current_path(root);
        const fs::path data = fs::path(TESSARY_SOURCE_DIR) / "data";
        fs::create_directories("data");
        for (const char* sub : {"textures", "music", "shaders", "scenes", "videos", "sync"})
            fs::create_directory_symlink(data / sub, root / "data" / sub);
        std::ifstream in(data / "demo.txt");
        std::string body((std::istreambuf_iterator<char>(in)), {});
        // The effect libraries by path.
        const std::pair<const char*, const char*> modules[] = {{"libfx_basic.so", TESSARY_BASIC_MODULE},
                                                               {"libfx_shader.so", TESSARY_SHADER_MODULE},
                                                               {"libfx_media.so", TESSARY_MEDIA_MODULE}};
        for (const auto& module : modules) {
            const std::string plain = std::string("file=\"") + module.first + "\"";
            size_t at = body.find(plain);
            if (at != std::string::npos)
                body.replace(at, plain.size(), std::string("file=\"") + module.second + "\"");
        }
        std::ofstream(root / "data/demo.txt") << body;
        char end[32];
        std::snprintf(end, sizeof end, "%.2f", seconds());
        std::ofstream(root / "data/bench.txt")
            << "<demo name=\"bench\" width=\"" << WIDTH << "\" height=\"" << HEIGHT << "\">\n"
            << "  <include file=\"demo.txt\"/>\n  <event time=\"" << end << "\"><exit/></event>\n"
            << "  <load effect=\"loading\"/>\n  <run/>\n</demo>\n";
        // The old way: 100 steps a second, every 4th captured.
        std::ofstream(root / "data/before.txt")
            << "<demo name=\"before\" width=\"" << WIDTH << "\" height=\"" << HEIGHT
            << "\" lockfps=\"1\" vsync=\"0\" keylog=\"0\">\n"
            << "  <include file=\"demo.txt\"/>\n  <capture folder=\"before\" active=\"1\" every=\"4\"/>\n"
            << "  <event time=\"" << end << "\"><exit/></event>\n"
            << "  <load effect=\"loading\"/>\n  <run/>\n</demo>\n";
    }
    ~cScratch()
    {
        std::error_code ignored;
        fs::current_path("/", ignored);
        fs::remove_all(root, ignored);
    }
};

cScratch& scratch()
{
    static cScratch made;
    return made;
}

struct cResult {
    double seconds = 0;   // wall time, end to end (loading included)
    double cpu = 0;       // CPU time of every thread over the same span
    double loop = 0;      // wall time of the frame loop alone
    long frames = 0;
};
cResult floorRun, pngRun, mp4Run, beforeRun;
double pngCpu = -1, mp4Cpu = -1;

cResult renderOnce(const char* output, cPictureSource source)
{
    scratch();
    cOptions options;
    options.script = "bench.txt";
    options.render = output;
    options.quiet = true;
    cRenderJob job;
    double t0 = wallClock(), c0 = processCpu();
    int code = renderCommand(options, source, &job);
    cResult result{wallClock() - t0, processCpu() - c0, job.seconds, job.written};
    if (code != 0)
        std::fprintf(stderr, "render %s failed: %s\n", output, job.error.c_str());
    return result;
}

void report(benchmark::State& state, const cResult& r)
{
    state.SetIterationTime(r.seconds);
    state.counters["seconds"] = r.seconds;
    state.counters["cpu_seconds"] = r.cpu;
    state.counters["loop_seconds"] = r.loop;
    state.counters["frames"] = double(r.frames);
    state.counters["fps"] = r.frames / std::max(r.seconds, 1e-9);
}

int rounds()
{
    const char* text = std::getenv("TESSARY_BENCH_RENDER_ROUNDS");
    int value = text ? std::atoi(text) : 3;
    return value > 0 ? value : 3;
}

cResult fastest(const cResult& a, const cResult& b)
{
    return a.frames == 0 || (b.frames > 0 && b.loop < a.loop) ? b : a;
}

// The three ways in turn, round after round, each the fastest of its rounds
// by its frame loop: the first run in a process also pays for the GL driver
// compiling its shaders, and a shared machine's load moves between rounds,
// so a floor and an output of the same round see much the same load.
void BM_Ways(benchmark::State& state)
{
    for (auto _ : state) {
        renderOnce("floor/", PICTURES_NONE);   // the driver's shaders, compiled once
        floorRun = pngRun = mp4Run = cResult();
        for (int round = 0; round < rounds(); ++round) {
            floorRun = fastest(floorRun, renderOnce("floor/", PICTURES_NONE));
            pngRun = fastest(pngRun, renderOnce("frames/", PICTURES_DRAWN));
            mp4Run = fastest(mp4Run, renderOnce("demo.mp4", PICTURES_DRAWN));
        }
    }
    report(state, pngRun);
    state.counters["floor_loop_seconds"] = floorRun.loop;
    state.counters["mp4_loop_seconds"] = mp4Run.loop;
}

// The player as render.sh ran it before: the real-time loop, locked steps,
// the capture effect writing PNGs on the drawing thread.
void BM_Before(benchmark::State& state)
{
    scratch();
    for (auto _ : state) {
        double t0 = wallClock(), c0 = processCpu();
        getLog()->setEnabled(false);
        cScript script;
        if (script.load("before.txt") != 0 || script.children.empty()) {
            state.SkipWithError("before.txt does not load");
            return;
        }
        std::unique_ptr<fDemo> demo(new fDemo);
        demo->apply(script.children[0].get());
        demo.reset();
        beforeRun.seconds = wallClock() - t0;
        beforeRun.cpu = processCpu() - c0;
        beforeRun.frames = long(std::distance(fs::directory_iterator("before"), fs::directory_iterator()));
        lockFps = 0;
    }
    report(state, beforeRun);
}

// The encoders alone on the frames the PNG run wrote: their CPU time, which
// the pipeline spreads over the cores.
void BM_EncodersAlone(benchmark::State& state)
{
    scratch();
    std::vector<std::vector<uint8_t>> frames;
    for (long i = 0;; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "frames/frame%05ld.png", i);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        std::string error;
        if (!readFramePNG(name, &w, &h, &rgba, &error))
            break;
        frames.push_back(std::move(rgba));
    }
    if (frames.empty()) {
        state.SkipWithError("run BM_Ways first");
        return;
    }
    for (auto _ : state) {
        fs::create_directories("again");
        double t0 = threadCpu();
        std::string error;
        for (size_t i = 0; i < frames.size(); ++i)
            writeFramePNG("again/frame" + std::to_string(i) + ".png", WIDTH, HEIGHT, frames[i].data(), &error);
        pngCpu = threadCpu() - t0;

        cVideoSettings settings;
        settings.path = "again.mp4";
        settings.container = containerAt(0);
        settings.width = WIDTH;
        settings.height = HEIGHT;
        settings.fps = FPS;
        settings.audio = true;
        cVideoFile video;
        std::vector<int16_t> silence(44100 / FPS * 2 + 2, 0);
        double c0 = processCpu();
        video.open(settings, &error);
        for (const auto& frame : frames) {
            video.writeVideo(frame.data());
            video.writeAudio(silence.data(), 44100 / FPS);
        }
        video.finish(&error);
        mp4Cpu = processCpu() - c0;
    }
    state.counters["png_cpu_ms_per_frame"] = pngCpu / double(frames.size()) * 1e3;
    state.counters["mp4_cpu_ms_per_frame"] = mp4Cpu / double(frames.size()) * 1e3;
}

BENCHMARK(BM_Ways)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Before)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EncodersAlone)->Iterations(1)->Unit(benchmark::kSecond);

// What a child hands back: one line of numbers.
void writeResults(const char* path)
{
    FILE* out = std::fopen(path, "w");
    if (!out)
        return;
    for (const cResult* r : {&floorRun, &pngRun, &mp4Run, &beforeRun})
        std::fprintf(out, "%.6f %.6f %.6f %ld ", r->seconds, r->cpu, r->loop, r->frames);
    std::fprintf(out, "%.6f %.6f\n", pngCpu, mp4Cpu);
    std::fclose(out);
}

bool readResults(const char* path)
{
    FILE* in = std::fopen(path, "r");
    if (!in)
        return false;
    int read = 0;
    for (cResult* r : {&floorRun, &pngRun, &mp4Run, &beforeRun})
        read += std::fscanf(in, "%lf %lf %lf %ld", &r->seconds, &r->cpu, &r->loop, &r->frames);
    read += std::fscanf(in, "%lf %lf", &pngCpu, &mp4Cpu);
    std::fclose(in);
    return read == 18;
}

struct cCpuSet {
    const char* name;
    cpu_set_t cpus;
    int count = 0;
    // Filled in by its child.
    cResult floor, png, mp4, before;
    double pngCpu = -1, mp4Cpu = -1;
    bool ran = false;
};

// Runs this program's benchmarks again in a child pinned to `set`.
bool runChild(char** argv, cCpuSet* set)
{
    std::string results = scratch().root.string() + "/results.txt";
    std::remove(results.c_str());
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        sched_setaffinity(0, sizeof set->cpus, &set->cpus);
        setenv("TESSARY_BENCH_RENDER_RESULTS", results.c_str(), 1);
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !readResults(results.c_str()))
        return false;
    set->floor = floorRun;
    set->png = pngRun;
    set->mp4 = mp4Run;
    set->before = beforeRun;
    set->pngCpu = pngCpu;
    set->mp4Cpu = mp4Cpu;
    set->ran = true;
    return true;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

void summary(const std::vector<cCpuSet>& sets, double loadBefore, double loadAfter)
{
    std::printf("\nthe bundled demo's first %.0f s at %dx%d, %d fps; load average %.1f before, %.1f after\n", seconds(),
                WIDTH, HEIGHT, FPS, loadBefore, loadAfter);
    for (const cCpuSet& set : sets) {
        if (!set.ran || set.floor.frames == 0 || set.png.frames == 0 || set.mp4.frames == 0) {
            std::printf("\n%s: did not run\n", set.name);
            continue;
        }
        std::printf("\n%s (%d cores), %ld frames\n", set.name, set.count, set.png.frames);
        std::printf("  way          wall s  frames/s  loop s  CPU s  loop / floor\n");
        auto line = [&](const char* name, const cResult& r) {
            std::printf("  %-10s %8.2f  %8.1f  %6.2f  %5.2f  %5.2f\n", name, r.seconds, r.frames / r.seconds, r.loop,
                        r.cpu, r.loop / set.floor.loop);
        };
        line("draw floor", set.floor);
        line("png", set.png);
        line("mp4", set.mp4);
        if (set.before.frames)
            std::printf("  before     %8.2f  (end to end; %.1fx the png render, %.1fx the mp4)\n", set.before.seconds,
                        set.before.seconds / set.png.seconds, set.before.seconds / set.mp4.seconds);
        if (set.pngCpu >= 0)
            std::printf("  encoding alone: png %.2f ms of CPU a frame, mp4 %.2f ms\n",
                        set.pngCpu / double(set.png.frames) * 1e3, set.mp4Cpu / double(set.png.frames) * 1e3);
        std::printf("  png / floor %.2f   mp4 / floor %.2f   (frame loops; goal <= 1.15)\n",
                    set.png.loop / set.floor.loop, set.mp4.loop / set.floor.loop);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* results = std::getenv("TESSARY_BENCH_RENDER_RESULTS")) {
        runHeadlessBenchmarks(argc, argv);
        writeResults(results);
        return 0;
    }
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    std::vector<cCpuSet> sets(2);
    sets[0].name = "2 cores (taskset -c 0,1)";
    CPU_ZERO(&sets[0].cpus);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &sets[0].cpus);
            taken += 1;
        }
    sets[1].name = "all cores";
    sets[1].cpus = mine;
    double loadBefore = loadAverage();
    bool ok = true;
    for (cCpuSet& set : sets) {
        set.count = CPU_COUNT(&set.cpus);
        std::printf("--- %s\n", set.name);
        if (!runChild(argv, &set)) {
            std::fprintf(stderr, "the benchmarks on %s failed\n", set.name);
            ok = false;
        }
    }
    summary(sets, loadBefore, loadAverage());
    return ok ? 0 : 1;
}
