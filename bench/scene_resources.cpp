// The scene registry's cost against the 14 ms frame budget:
//  - cResources::update with 32 cameras of 64 keys each, once with the
//    remembered segment (the usual frame) and once forced to the full search
//    from the first key every frame;
//  - a 1024 x 1024 picture made into a texture: create and upload (with its
//    mipmaps) of an already decoded picture, and the whole getTexture of a
//    file (read, decode, create, upload).
// Each prints our time per call, the budget and their ratio (ours / budget).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/headless.h"
#include "image/format.h"
#include "platform/stream.h"
#include "platform/messagebox.h"
#include "platform/window.h"
#include "scene/resources.h"
#include "script/script.h"
#include "tests/support/gl_window.h"
#include "tests/support/tempdir.h"

namespace {

using clockType = std::chrono::steady_clock;
constexpr double FRAME_BUDGET_US = 14000.0;
constexpr int CAMERAS = 32;
constexpr int PICTURE_SIZE = 1024;

void report(benchmark::State& state, const char* figure, double totalSeconds, int64_t calls)
{
    double us = calls ? totalSeconds / double(calls) * 1e6 : 0;
    state.counters[figure] = us;
    state.counters["budget_us"] = FRAME_BUDGET_US;
    state.counters["ratio"] = us / FRAME_BUDGET_US;
}

// One window for the whole program, never closed.
fGLWindow* sharedWindow()
{
    static cGLTestWindow<>* window = [] {
        auto* w = new cGLTestWindow<>(64, 64);
        if (!w->ok()) {
            std::fprintf(stderr, "%s\n", w->error.c_str());
            std::exit(1);
        }
        return w;
    }();
    return &**window;
}

// 32 cameras, each with 64 keys 10 units apart, wrapping over the path.
void fillCameras(cResources* resources)
{
    for (int c = 0; c < CAMERAS; c++) {
        cCamera* camera = resources->createCamera(("camera" + std::to_string(c)).c_str());
        for (int k = 0; k < CAMERA_KEYS_MAX; k++) {
            cTag key;
            std::string t = std::to_string(k * 10);
            std::string v = std::to_string(k % 7) + "," + std::to_string(c) + "," + std::to_string(k * c % 11);
            key.addParam("t", t.c_str());
            key.addParam("pos", v.c_str());
            key.addParam("rot", v.c_str());
            key.addParam("lookat", v.c_str());
            key.addParam("viewport", "0,0,1,1");
            camera->addKey(&key);
        }
        camera->loopMode = 1;
        camera->loopEnd = float((CAMERA_KEYS_MAX - 1) * 10);
        camera->speed = 1.0f + 0.01f * float(c);
    }
}

void cameraUpdate(benchmark::State& state, bool fullSearch)
{
    cResources resources;
    fillCameras(&resources);
    double total = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        if (fullSearch)
            for (cCamera* camera : resources.cameras)
                camera->segment = camera->keyCount - 1;   // the hint never holds: search from key 0
        auto t0 = clockType::now();
        resources.update(1.6f);   // a 16 ms frame
        auto t1 = clockType::now();
        benchmark::DoNotOptimize(resources.cameras[0]->pos);
        total += std::chrono::duration<double>(t1 - t0).count();
        calls++;
    }
    report(state, "update_us", total, calls);
}

void BM_CameraUpdateSegmentKept(benchmark::State& state) { cameraUpdate(state, false); }
BENCHMARK(BM_CameraUpdateSegmentKept);

void BM_CameraUpdateFullSearch(benchmark::State& state) { cameraUpdate(state, true); }
BENCHMARK(BM_CameraUpdateFullSearch);

// An uncompressed TGA of the given depth with noise texels.
std::string pictureFile(int bitsPerPixel)
{
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = char(PICTURE_SIZE & 0xFF);
    file[13] = char(PICTURE_SIZE >> 8);
    file[14] = char(PICTURE_SIZE & 0xFF);
    file[15] = char(PICTURE_SIZE >> 8);
    file[16] = char(bitsPerPixel);
    uint32_t x = 12345;
    for (size_t i = 0; i < size_t(PICTURE_SIZE) * PICTURE_SIZE * size_t(bitsPerPixel / 8); i++) {
        x = x * 1664525u + 1013904223u;
        file.push_back(char(x >> 24));
    }
    return file;
}

void BM_TextureCreateAndUpload(benchmark::State& state)
{
    sharedWindow()->makeCurrent();
    std::string file = pictureFile(int(state.range(0)));
    cDataFile stream(file.data(), int(file.size()));
    std::unique_ptr<cFormat> picture(decodeImage(&stream));
    if (!picture) {
        state.SkipWithError("picture did not decode");
        return;
    }
    double total = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        auto t0 = clockType::now();
        cGLTexture texture;
        texture.create(int(picture->getWidth()), int(picture->getHeight()), int(picture->getBpp()));
        texture.upload(picture->getData(0));
        glFinish();
        auto t1 = clockType::now();
        texture.release();
        total += std::chrono::duration<double>(t1 - t0).count();
        calls++;
    }
    report(state, "create_upload_us", total, calls);
}
BENCHMARK(BM_TextureCreateAndUpload)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_TextureFromFile(benchmark::State& state)
{
    sharedWindow()->makeCurrent();
    cTempDir dir;
    dir.write("data/textures/picture.tga", pictureFile(int(state.range(0))));
    cResources resources;
    double total = 0;
    int64_t calls = 0;
    // The file lookup prints a line per load: silenced while the loop runs.
    std::fflush(stdout);
    int savedOut = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) {
        auto t0 = clockType::now();
        cTexture* texture = resources.getTexture("picture.tga");
        glFinish();
        auto t1 = clockType::now();
        if (!texture || texture->gl.id == 0) {
            state.SkipWithError("texture not made");
            break;
        }
        resources.clear();
        total += std::chrono::duration<double>(t1 - t0).count();
        calls++;
    }
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    close(null);
    report(state, "get_texture_us", total, calls);
}
BENCHMARK(BM_TextureFromFile)->Arg(24)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    return 0;
}
