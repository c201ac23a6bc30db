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
#include "image/stream.h"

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

using Bytes = std::vector<uint8_t>;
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

void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

Bytes makeBMP(const Bytes& pixels)
{
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(54 + pixels.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, SIDE);
    put32(b, 22, SIDE);
    put16(b, 26, 1);
    put16(b, 28, 24);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

Bytes tgaHeader(int type)
{
    Bytes b(18, 0);
    b[2] = uint8_t(type);
    put16(b, 12, SIDE);
    put16(b, 14, SIDE);
    b[16] = 24;
    return b;
}

Bytes makeTGA(const Bytes& pixels)
{
    Bytes b = tgaHeader(2);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// Run-length TGA: runs of equal pixels, raw packets between them.
Bytes makeRleTGA(const Bytes& pixels)
{
    Bytes b = tgaHeader(10);
    size_t count = pixels.size() / 3;
    size_t i = 0;
    auto same = [&](size_t a, size_t c) { return std::memcmp(&pixels[a * 3], &pixels[c * 3], 3) == 0; };
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            b.push_back(uint8_t(0x80 | (run - 1)));
            b.insert(b.end(), &pixels[i * 3], &pixels[i * 3] + 3);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        b.push_back(uint8_t(raw - 1));
        b.insert(b.end(), &pixels[i * 3], &pixels[(i + raw) * 3]);
        i += raw;
    }
    return b;
}

int gifWrite(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A 256-colour GIF of the picture's first channel (photo) or its regions.
Bytes makeGIF(bool photo)
{
    Bytes indices = makePixels(photo, 1);
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, SIDE, SIDE, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, SIDE, SIDE, false, nullptr);
    for (int y = 0; y < SIDE; ++y)
        EGifPutLine(gif, &indices[size_t(y) * SIDE], SIDE);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

struct GifMemory {
    const Bytes* bytes;
    size_t at;
};

int gifRead(GifFileType* gif, GifByteType* dst, int length)
{
    auto* source = static_cast<GifMemory*>(gif->UserData);
    size_t left = source->bytes->size() - source->at;
    size_t n = size_t(length) < left ? size_t(length) : left;
    std::memcpy(dst, source->bytes->data() + source->at, n);
    source->at += n;
    return int(n);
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
    stream.seek(0, 0);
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
            GifMemory source{&c.file, 0};
            int error = 0;
            GifFileType* gif = DGifOpen(&source, gifRead, &error);
            if (!gif || DGifSlurp(gif) != GIF_OK)
                std::abort();
            benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
            DGifCloseFile(gif, &error);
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
        cases.push_back({"gif/" + kind, makeGIF(photo), 0, true});
        cases.push_back({"bmp/" + kind, makeBMP(pixels), pixels.size(), false});
        cases.push_back({"tga/" + kind, makeTGA(pixels), pixels.size(), false});
        cases.push_back({"tga-rle/" + kind, makeRleTGA(pixels), 0, false});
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
