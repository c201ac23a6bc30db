// The PNG and JPEG loaders against libpng and libjpeg-turbo used directly,
// on the same in-memory files, interleaved in one run.
//
// Pictures: 1024 x 1024, photo-like (gradients with noise) and flat
// (posterized areas), encoded here with the libraries' own encoders. Ours is
// cFormatPNG / cFormatJPEG loading from a cDataFile; the reference decodes the
// same bytes to 24-bit RGB rows in a buffer it allocates per picture, as a
// direct user of the library would. Both sides run under the same allocator
// settings (no fresh pages per picture) and are warmed before timing.
//
// Each benchmark reports ours_MPps, ref_MPps and cost (our time / reference
// time), from the thread's CPU time; a summary line per case is printed at
// the end.
#include "image/format.h"
#include "platform/stream.h"
#include "tests/image/jpeg_fixtures.h"
#include "tests/image/png_fixtures.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SIZE = 1024;

struct cFiles {
    std::vector<uint8_t> pngPhoto, pngFlat, jpegPhoto, jpegFlat;
};

const cFiles& files()
{
    static cFiles f = [] {
        cFiles out;
        for (int flat = 0; flat < 2; ++flat) {
            cJpegPicture picture = makeJpegPicture(SIZE, SIZE, 3, flat ? 0 : 48, 11);
            cPngPicture png;
            png.width = png.height = SIZE;
            png.samples = picture.samples;
            (flat ? out.pngFlat : out.pngPhoto) = encodePng(png);
            (flat ? out.jpegFlat : out.jpegPhoto) = encodeJpeg(picture, 90);
        }
        return out;
    }();
    return f;
}

// libpng directly: 8-bit RGB rows, top first, into a fresh buffer.
struct cMemoryReader {
    const uint8_t* data;
    size_t size, at;
};

void readMemory(png_structp png, png_bytep dst, size_t length)
{
    auto* r = static_cast<cMemoryReader*>(png_get_io_ptr(png));
    if (length > r->size - r->at)
        png_error(png, "end of data");
    std::memcpy(dst, r->data + r->at, length);
    r->at += length;
}

uint8_t* referencePng(const std::vector<uint8_t>& file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    cMemoryReader reader{file.data(), file.size(), 0};
    uint8_t* pixels = nullptr;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::abort();
    }
    png_set_read_fn(png, &reader, readMemory);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    png_read_update_info(png, info);
    uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
    rows.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    (void)width;
    return pixels;
}

// libjpeg-turbo directly: RGB rows, top first, into a fresh buffer.
uint8_t* referenceJpeg(const std::vector<uint8_t>& file)
{
    jpeg_decompress_struct info;
    jpegfixture::cErrors errors;
    info.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpegfixture::onError;
    if (setjmp(errors.jump))
        std::abort();
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), (unsigned long)file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    size_t stride = size_t(info.output_width) * info.output_components;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(stride * info.output_height));
    std::vector<JSAMPROW> rows(info.output_height);
    for (JDIMENSION y = 0; y < info.output_height; ++y)
        rows[y] = pixels + y * stride;
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

struct cResult {
    std::string name;
    double ours, reference;   // megapixels per second
};
std::vector<cResult> results;

template <class tFormat>
int ourLoad(cDataFile& stream)
{
    stream.seek(0, SEEK_FROM_START);
    tFormat format;
    int result = format.load(&stream);
    benchmark::DoNotOptimize(format.getData(0));
    return result;
}

// CPU time of this thread: other processes on a shared machine do not count.
double threadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class tFormat>
void compare(benchmark::State& state, const std::vector<uint8_t>& file,
             uint8_t* (*reference)(const std::vector<uint8_t>&), const char* name)
{
    cDataFile stream(file.data(), int(file.size()));
    // Warm both sides: code, tables and the allocator's free memory.
    for (int i = 0; i < 2; ++i) {
        if (ourLoad<tFormat>(stream) != 0)
            state.SkipWithError("our load failed");
        std::free(reference(file));
    }
    double oursSeconds = 0, referenceSeconds = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            bool ours = (side == 0) == oursFirst;
            double start = threadSeconds();
            if (ours) {
                ourLoad<tFormat>(stream);
            } else {
                uint8_t* pixels = reference(file);
                benchmark::DoNotOptimize(pixels);
                std::free(pixels);
            }
            double seconds = threadSeconds() - start;
            (ours ? oursSeconds : referenceSeconds) += seconds;
        }
        oursFirst = !oursFirst;
    }
    double megapixels = double(SIZE) * SIZE * double(state.iterations()) / 1e6;
    double ours = oursSeconds > 0 ? megapixels / oursSeconds : 0;
    double ref = referenceSeconds > 0 ? megapixels / referenceSeconds : 0;
    state.counters["ours_MPps"] = ours;
    state.counters["ref_MPps"] = ref;
    state.counters["cost"] = referenceSeconds > 0 ? oursSeconds / referenceSeconds : 0;
    results.push_back({name, ours, ref});
}

void pngPhoto(benchmark::State& s) { compare<cFormatPNG>(s, files().pngPhoto, referencePng, "png photo"); }
void pngFlat(benchmark::State& s) { compare<cFormatPNG>(s, files().pngFlat, referencePng, "png flat"); }
void jpegPhoto(benchmark::State& s) { compare<cFormatJPEG>(s, files().jpegPhoto, referenceJpeg, "jpeg photo"); }
void jpegFlat(benchmark::State& s) { compare<cFormatJPEG>(s, files().jpegFlat, referenceJpeg, "jpeg flat"); }

BENCHMARK(pngPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(pngFlat)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegFlat)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Freed pictures stay with the allocator instead of going back to the
    // system, for both sides alike: fresh pages cost far more than decoding.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TOP_PAD, 64 * 1024 * 1024);
    files();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The last run of each case is the one with the most iterations.
    for (size_t i = 0; i < results.size(); ++i) {
        bool last = true;
        for (size_t j = i + 1; j < results.size(); ++j)
            last = last && results[j].name != results[i].name;
        if (last)
            std::printf("summary %-10s ours %7.1f MP/s  libraries %7.1f MP/s  cost %.3f\n",
                        results[i].name.c_str(), results[i].ours, results[i].reference,
                        results[i].ours > 0 ? results[i].reference / results[i].ours : 0.0);
    }
    return 0;
}
