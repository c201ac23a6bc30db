// The offline renderer against the way demos were rendered before it, on the
// same range of the bundled demo (640 x 480, 25 frames a second, the first
// TESSARY_BENCH_RENDER_SECONDS seconds, 12 by default), each way once, end to
// end in this process:
//   floor   update, draw and glFinish of the frames, nothing read back
//   png     tessary --render frames/       (PNG frames)
//   mp4     tessary --render demo.mp4      (H.264 with the music)
//   before  "lockfps" 1 with the capture effect keeping every 4th frame
// (the new ways the better of two runs each), then the encoders alone on the
// same frames (their CPU time over the cores),
// and the ratios: each output against the larger of the draw floor and its
// encoding share (the goal is at most 1.15), and the old way against each.
#include <sys/resource.h>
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
        for (const char* sub : {"textures", "music"})
            fs::create_directory_symlink(data / sub, root / "data" / sub);
        std::ifstream in(data / "demo.txt");
        std::string body((std::istreambuf_iterator<char>(in)), {});
        const std::string plain = "file=\"libfx_basic.so\"";
        body.replace(body.find(plain), plain.size(), "file=\"" TESSARY_BASIC_MODULE "\"");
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

// The better of two runs: the first in a process also pays for the GL
// driver compiling its shaders, and the machine is shared.
cResult render(const char* output, cPictureSource source)
{
    cResult a = renderOnce(output, source);
    cResult b = renderOnce(output, source);
    return b.seconds < a.seconds ? b : a;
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

void BM_DrawFloor(benchmark::State& state)
{
    for (auto _ : state)
        floorRun = render("floor/", PICTURES_NONE);
    report(state, floorRun);
}

void BM_Png(benchmark::State& state)
{
    for (auto _ : state)
        pngRun = render("frames/", PICTURES_DRAWN);
    report(state, pngRun);
}

void BM_Mp4(benchmark::State& state)
{
    for (auto _ : state)
        mp4Run = render("demo.mp4", PICTURES_DRAWN);
    report(state, mp4Run);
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
        state.SkipWithError("run BM_Png first");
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

BENCHMARK(BM_DrawFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Png)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Mp4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Before)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EncodersAlone)->Iterations(1)->Unit(benchmark::kSecond);

void summary()
{
    if (floorRun.frames == 0 || pngRun.frames == 0 || mp4Run.frames == 0)
        return;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("\n%ld frames at %dx%d, %d fps, %u cores\n", pngRun.frames, WIDTH, HEIGHT, FPS, cores);
    std::printf("  way          wall s  frames/s  loop s  CPU s\n");
    auto line = [](const char* name, const cResult& r) {
        std::printf("  %-10s %8.2f  %8.1f  %6.2f  %5.2f\n", name, r.seconds, r.frames / r.seconds, r.loop, r.cpu);
    };
    line("draw floor", floorRun);
    line("png", pngRun);
    line("mp4", mp4Run);
    if (beforeRun.frames)
        line("before", beforeRun);
    if (pngCpu >= 0) {
        double pngBound = std::max(floorRun.seconds, pngCpu / cores);
        double mp4Bound = std::max(floorRun.seconds, mp4Cpu / cores);
        std::printf("  png encoding alone %.2f s CPU, mp4 %.2f s CPU\n", pngCpu, mp4Cpu);
        std::printf("  png / bound %.2f   mp4 / bound %.2f   (goal <= 1.15)\n", pngRun.seconds / pngBound,
                    mp4Run.seconds / mp4Bound);
    }
    if (beforeRun.frames)
        std::printf("  before / png %.1fx   before / mp4 %.1fx   (goal >= 5)\n", beforeRun.seconds / pngRun.seconds,
                    beforeRun.seconds / mp4Run.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    summary();
    return 0;
}
