// Our GIF, BMP and TGA decoders against the reference decoders on the same
// in-memory files, interleaved in one loop: giflib (DGifSlurp to indices) for
// GIF, stb_image for BMP and TGA, and a plain copy of the same bytes for the
// uncompressed formats. Pictures are 1024 x 1024 of two kinds: photo-like
// (smooth shading with noise) and flat posterised areas.
//
// Fresh memory costs a page fault per 4 KiB here, so big blocks are kept in
// the heap (no mmap, no trim) and every side runs once before timing: all
// sides then allocate from the same warm heap.
#include "image/format.h"
#include "platform/stream.h"
#include "tests/image/image_fixtures.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <malloc.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int SIDE = 1024;
constexpr double PIXELS = double(SIDE) * SIDE;

uint32_t nextRandom(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One channel value in 0..255 at (x, y) for a picture kind.
uint8_t shade(bool photo, int x, int y, int channel, uint32_t& seed)
{
    if (photo) {
        double v = 128 + 60 * std::sin(x * 0.011 + channel) + 50 * std::cos(y * 0.017 - channel * 0.5);
        v += int(nextRandom(seed) % 21) - 10;
        return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    int region = (x / 97 + (y / 61) * 3 + ((x + y) / 151)) % 6;
    return uint8_t(region * 40 + channel * 10);
}

Bytes makePixels(bool photo, int channels)
{
    Bytes out(size_t(SIDE) * SIDE * channels);
    uint32_t seed = photo ? 12345 : 777;
    size_t at = 0;
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x)
            for (int c = 0; c < channels; ++c)
                out[at++] = shade(photo, x, y, c, seed);
    return out;
}

// The file makers are the tests' own (image_fixtures.h).
Bytes makeBMPFile(const Bytes& pixels)
{
    return makeBMP(SIDE, SIDE, 24, pixels);
}

TgaLayout tgaLayout(int type)
{
    TgaLayout layout;
    layout.type = type;
    layout.width = SIDE;
    layout.height = SIDE;
    layout.depth = 24;
    return layout;
}

// A 256-colour GIF of the picture's first channel (photo) or its regions.
Bytes makeGIFFile(bool photo)
{
    GifLayout layout;
    layout.width = SIDE;
    layout.height = SIDE;
    layout.palette.clear();
    for (int i = 0; i < 256; ++i)
        layout.palette.insert(layout.palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    GifImage image;
    image.width = SIDE;
    image.height = SIDE;
    image.indices = makePixels(photo, 1);
    layout.images.push_back(image);
    return makeGIF(layout);
}

struct Side {
    std::string name;
    std::function<void()> run;
};

struct Case {
    std::string name;
    Bytes file;
    size_t pixelBytes;   // what the plain copy copies
    bool gif;
};

struct Result {
    std::string name;
    std::vector<std::string> sides;
    std::vector<double> megapixels;
};
std::vector<Result> results;

void ourDecode(cDataFile& stream)
{
    stream.seek(0, SEEK_FROM_START);
    cFormat* picture = decodeImage(&stream);
    if (!picture)
        std::abort();
    benchmark::DoNotOptimize(picture->getData(0));
    delete picture;
}

void runCase(benchmark::State& state, const Case& c)
{
    cDataFile stream(c.file.data(), int(c.file.size()));
    std::vector<Side> sides;
    sides.push_back({"ours", [&] { ourDecode(stream); }});
    if (c.gif) {
        sides.push_back({"giflib", [&] {
            GifSlurp slurp(c.file);
            if (!slurp.ok)
                std::abort();
            benchmark::DoNotOptimize(slurp.gif->SavedImages[0].RasterBits);
        }});
    } else {
        sides.push_back({"stb_image", [&] {
            int w = 0, h = 0, n = 0;
            stbi_uc* pixels = stbi_load_from_memory(c.file.data(), int(c.file.size()), &w, &h, &n, 0);
            if (!pixels)
                std::abort();
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }});
        if (c.pixelBytes) {
            sides.push_back({"memcpy", [&] {
                auto* copy = static_cast<uint8_t*>(std::malloc(c.pixelBytes));
                std::memcpy(copy, c.file.data() + (c.file.size() - c.pixelBytes), c.pixelBytes);
                benchmark::DoNotOptimize(copy);
                std::free(copy);
            }});
        }
    }
    for (auto& side : sides)   // warm the heap for every side alike
        side.run();

    std::vector<double> seconds(sides.size(), 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < sides.size(); ++i) {
            auto start = std::chrono::steady_clock::now();
            sides[i].run();
            seconds[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    Result result{c.name, {}, {}};
    for (size_t i = 0; i < sides.size(); ++i) {
        double mps = PIXELS * double(state.iterations()) / seconds[i] / 1e6;
        state.counters[sides[i].name + "_MPps"] = mps;
        result.sides.push_back(sides[i].name);
        result.megapixels.push_back(mps);
    }
    state.counters["ours_vs_" + sides[1].name] = result.megapixels[0] / result.megapixels[1];
    if (sides.size() > 2)
        state.counters["ours_vs_memcpy"] = result.megapixels[0] / result.megapixels[2];
    // The library runs a case several times while it settles the iteration
    // count; the last run is the one reported.
    for (Result& earlier : results)
        if (earlier.name == c.name) {
            earlier = result;
            return;
        }
    results.push_back(result);
}

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);

    static std::vector<Case> cases;
    for (bool photo : {true, false}) {
        std::string kind = photo ? "photo" : "flat";
        Bytes pixels = makePixels(photo, 3);
        cases.push_back({"gif/" + kind, makeGIFFile(photo), 0, true});
        cases.push_back({"bmp/" + kind, makeBMPFile(pixels), pixels.size(), false});
        cases.push_back({"tga/" + kind, makeTGA(tgaLayout(2), pixels), pixels.size(), false});
        cases.push_back({"tga-rle/" + kind, makeTGA(tgaLayout(10), packRunsTGA(pixels, 3)), 0, false});
    }
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) { runCase(state, c); })
            ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-14s %-10s %10s %-10s %10s %8s\n", "case", "ours", "MP/s", "reference", "MP/s", "ratio");
    for (const Result& r : results) {
        for (size_t i = 1; i < r.sides.size(); ++i)
            std::printf("%-14s %-10s %10.1f %-10s %10.1f %8.2f\n", r.name.c_str(), "ours", r.megapixels[0],
                        r.sides[i].c_str(), r.megapixels[i], r.megapixels[0] / r.megapixels[i]);
    }
    return 0;
}
