// The media effect library against the libraries it stands on, in one run.
//
// Models: readModel of the bundled beacon (data/scenes/beacon.gltf and its
// .bin), as the effect reads it: in the reader's own process, through the
// data-file lookup, only our importers offered, validated, counted, copied
// out and sent back over a socket; next to it the same read in this process
// (in_process_us). The floor: Assimp's own Importer::ReadFileFromMemory of
// the same bytes with the same post-processing (its .bin found beside it).
// The same for a dense model made here (a 256 x 256 grid as binary glTF,
// 130 000 triangles).
//
// Another load of the beacon unchanged: the effect's load against a stat of
// the file (nothing is read again).
//
// Video: a 1280 x 720 clip made here (MPEG-4 part 2, a key frame every
// second, 25 frames a second) shown through the `video` effect into a
// 1024 x 512 texture, one new video frame per measured frame:
//  - live play: frames paced at the clip's rate, as the player runs, the
//    cost on the drawing thread of the effect's update (the worker decodes
//    ahead) against uploading the same texels alone;
//  - the exact path (a "lockfps" render): frames as fast as they go, the
//    effect's update (waiting for each exact frame) against libavformat and
//    libavcodec decoding the same frames alone, scaled into the texture's
//    size and texels with libswscale, plus the upload.
// Video times include glFinish, so that the upload is counted. Each
// benchmark reports ours_us, floor_us and ratio (ours / floor).
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/headless.h"
#include "fx/effect.h"
#include "model_reader.h"
#include "platform/window.h"
#include "platform/winapi.h"
#include "tests/support/fake_host.h"
#include "tests/support/gl_window.h"

namespace {

namespace fs = std::filesystem;
using cClock = std::chrono::steady_clock;
using cBytes = std::vector<uint8_t>;

constexpr int VIDEO_WIDTH = 1280, VIDEO_HEIGHT = 720, VIDEO_FPS = 25, VIDEO_FRAMES = 100;
constexpr int TEXTURE_WIDTH = 1024, TEXTURE_HEIGHT = 512;
constexpr unsigned FLOOR_POST_PROCESSING = aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                           aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                           aiProcess_FindInvalidData;

double since(cClock::time_point t0)
{
    return std::chrono::duration<double>(cClock::now() - t0).count();
}

// The calling thread's CPU time: loading is one thread's work, and the
// machine may be busy with other things.
double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

cBytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return cBytes((std::istreambuf_iterator<char>(in)), {});
}

void writeFile(const fs::path& path, const cBytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 256 x 256 grid of quads waving in z, as one binary glTF file.
cBytes denseGlb()
{
    const int n = 257;
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            positions.insert(positions.end(), {float(x) / (n - 1) * 4 - 2, float(y) / (n - 1) * 4 - 2,
                                               0.2f * std::sin(float(x) * 0.2f) * std::cos(float(y) * 0.15f)});
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    cBytes bin(positions.size() * 4 + indices.size() * 4);
    std::memcpy(bin.data(), positions.data(), positions.size() * 4);
    std::memcpy(bin.data() + positions.size() * 4, indices.data(), indices.size() * 4);
    char json[1024];
    std::snprintf(json, sizeof json,
                  "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
                  "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
                  "\"buffers\":[{\"byteLength\":%zu}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,"
                  "\"byteLength\":%zu},{\"buffer\":0,\"byteOffset\":%zu,\"byteLength\":%zu}],\"accessors\":["
                  "{\"bufferView\":0,\"componentType\":5126,\"count\":%zu,\"type\":\"VEC3\",\"min\":[-2,-2,-1],"
                  "\"max\":[2,2,1]},{\"bufferView\":1,\"componentType\":5125,\"count\":%zu,\"type\":\"SCALAR\"}]}",
                  bin.size(), positions.size() * 4, positions.size() * 4, indices.size() * 4, positions.size() / 3,
                  indices.size());
    std::string text = json;
    while (text.size() % 4)
        text += ' ';
    cBytes glb;
    auto put32 = [&glb](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            glb.push_back(uint8_t(v >> (8 * i)));
    };
    put32(0x46546C67);
    put32(2);
    put32(uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    put32(uint32_t(text.size()));
    put32(0x4E4F534A);
    glb.insert(glb.end(), text.begin(), text.end());
    put32(uint32_t(bin.size()));
    put32(0x004E4942);
    glb.insert(glb.end(), bin.begin(), bin.end());
    return glb;
}

// --- the clip -------------------------------------------------------------------

struct cOutput {
    cBytes bytes;
    size_t at = 0;
    static int write(void* o, uint8_t* data, int size)
    {
        auto* out = static_cast<cOutput*>(o);
        if (out->at + size_t(size) > out->bytes.size())
            out->bytes.resize(out->at + size_t(size));
        std::memcpy(out->bytes.data() + out->at, data, size_t(size));
        out->at += size_t(size);
        return size;
    }
    static int64_t seek(void* o, int64_t offset, int whence)
    {
        auto* out = static_cast<cOutput*>(o);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return int64_t(out->bytes.size());
        int64_t base = whence == SEEK_CUR ? int64_t(out->at) : whence == SEEK_END ? int64_t(out->bytes.size()) : 0;
        out->at = size_t(base + offset);
        return int64_t(out->at);
    }
};

// Moving gradients and a bouncing block, 1280 x 720, in Matroska.
cBytes makeClip()
{
    cOutput output;
    AVFormatContext* mux = nullptr;
    avformat_alloc_output_context2(&mux, nullptr, "matroska", nullptr);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(mux, nullptr);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(65536));
    AVIOContext* io = avio_alloc_context(buffer, 65536, 1, &output, nullptr, cOutput::write, cOutput::seek);
    mux->pb = io;
    enc->width = VIDEO_WIDTH;
    enc->height = VIDEO_HEIGHT;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, VIDEO_FPS};
    enc->framerate = {VIDEO_FPS, 1};
    enc->gop_size = VIDEO_FPS;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 4;
    enc->thread_count = 1;
    avcodec_open2(enc, codec, nullptr);
    avcodec_parameters_from_context(stream->codecpar, enc);
    stream->time_base = enc->time_base;
    if (avformat_write_header(mux, nullptr) < 0) {
        std::fprintf(stderr, "cannot make the clip\n");
        std::exit(1);
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = enc->pix_fmt;
    frame->width = VIDEO_WIDTH;
    frame->height = VIDEO_HEIGHT;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    auto drain = [&](AVFrame* f) {
        avcodec_send_frame(enc, f);
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = 0;
            av_interleaved_write_frame(mux, packet);
        }
    };
    for (int i = 0; i < VIDEO_FRAMES; ++i) {
        av_frame_make_writable(frame);
        for (int y = 0; y < VIDEO_HEIGHT; ++y)
            for (int x = 0; x < VIDEO_WIDTH; ++x) {
                bool block = std::abs(x - (i * 23) % VIDEO_WIDTH) < 80 && std::abs(y - 360 - int(200 * std::sin(i * 0.2))) < 80;
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(block ? 235 : (x + y + i * 4) & 255);
            }
        for (int y = 0; y < VIDEO_HEIGHT / 2; ++y)
            for (int x = 0; x < VIDEO_WIDTH / 2; ++x) {
                frame->data[1][y * frame->linesize[1] + x] = uint8_t(128 + 60 * std::sin((x + i * 3) * 0.02));
                frame->data[2][y * frame->linesize[2] + x] = uint8_t(128 + 60 * std::cos((y - i * 2) * 0.03));
            }
        frame->pts = i;
        drain(frame);
    }
    drain(nullptr);
    av_write_trailer(mux);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_freep(&io->buffer);
    avio_context_free(&io);
    avcodec_free_context(&enc);
    avformat_free_context(mux);
    return output.bytes;
}

// --- the scene the benchmarks share ---------------------------------------------------

struct cBench {
    cGLTestWindow<fGLApp> app{640, 480, 0};
    cFakeHost host;
    tGetFX getFX = nullptr;
    fs::path scratch;
    cBytes clip;

    cBench()
    {
        host.width = 640;
        host.height = 480;
        void* module = dlopen(TESSARY_MEDIA_MODULE, RTLD_NOW | RTLD_LOCAL);
        getFX = module ? reinterpret_cast<tGetFX>(dlsym(module, "getFX")) : nullptr;
        if (!getFX || !app.ok()) {
            std::fprintf(stderr, "no media library or GL window\n");
            std::exit(1);
        }
        scratch = fs::temp_directory_path() / "tessary-bench-media";
        fs::remove_all(scratch);
        fs::create_directories(scratch / "data" / "scenes");
        for (const char* file : {"beacon.gltf", "beacon.bin"}) {
            fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "scenes" / file, scratch / "data" / "scenes" / file);
            fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "data" / "scenes" / file, scratch / file);   // for the floor
        }
        writeFile(scratch / "data" / "scenes" / "dense.glb", denseGlb());
        clip = makeClip();
        writeFile(scratch / "data" / "videos" / "bench.mkv", clip);
        fs::current_path(scratch);
    }
    ~cBench() { fs::remove_all(scratch); }

    // An effect of the library, made and named as `add` makes it.
    cEffect* make(const char* type)
    {
        cEffect* e = getFX(type);
        e->host = &host;
        std::snprintf(e->name, sizeof e->name, "%s", type);
        std::snprintf(e->type, sizeof e->type, "%s", type);
        e->params();
        return e;
    }

    cEffect* video(const char* texture, bool exact)
    {
        cEffect* e = make("video");
        cTag tag;
        tag.addParam("file", "bench.mkv");
        tag.addParam("texture", texture);
        tag.addParam("show", "0");
        tag.addParam("loop", "1");
        tag.addParam("exact", exact ? "1" : "0");
        e->configure(&tag);
        e->load();
        return e;
    }
};

cBench& bench()
{
    static cBench b;
    return b;
}

void report(benchmark::State& state, double ours, double floor)
{
    state.counters["ours_us"] = ours * 1e6;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["ratio"] = ours / floor;
}

// --- models ---------------------------------------------------------------------

// Wall time, as the effect waits for the reader's process; on a busy
// machine the fastest of the runs of each is the steadiest figure.
void modelLoad(benchmark::State& state, const char* name, const char* floorHint)
{
    bench();
    cBytes bytes = readFile(fs::path("data/scenes") / name);
    double ours = 1e9, direct = 1e9, floor = 1e9;
    size_t triangles = 0;
    std::string error;
    for (auto _ : state) {
        auto t0 = cClock::now();
        std::unique_ptr<cModelScene> scene = readModel(name, cModelLimits{}, &error);
        ours = std::min(ours, since(t0));
        if (!scene) {
            state.SkipWithError(error.c_str());
            return;
        }
        triangles = scene->triangleCount();
        t0 = cClock::now();
        scene = cModelScene::load(name, cModelLimits{}, &error);
        direct = std::min(direct, since(t0));
        t0 = cClock::now();
        Assimp::Importer importer;
        const aiScene* reference = importer.ReadFileFromMemory(bytes.data(), bytes.size(), FLOOR_POST_PROCESSING,
                                                                floorHint);
        floor = std::min(floor, since(t0));
        if (!reference) {
            state.SkipWithError(importer.GetErrorString());
            return;
        }
    }
    state.counters["triangles"] = double(triangles);
    state.counters["in_process_us"] = direct * 1e6;
    state.counters["in_process_ratio"] = direct / floor;
    report(state, ours, floor);
}

void BM_ModelBeacon(benchmark::State& s) { modelLoad(s, "beacon.gltf", "gltf"); }
void BM_ModelDense(benchmark::State& s) { modelLoad(s, "dense.glb", "glb"); }

// Another `load` of a model that has not changed (a script's many load
// events): the effect's cost against a stat of the file, its floor.
void BM_ModelLoadAgain(benchmark::State& state)
{
    cBench& b = bench();
    cEffect* e = b.make("model");
    cTag tag;
    tag.addParam("file", "beacon.gltf");
    e->configure(&tag);
    b.host.offline = true;
    e->load();   // read once, waited for
    double ours = 1e9, floor = 1e9;
    for (auto _ : state) {
        auto t0 = cClock::now();
        e->load();
        ours = std::min(ours, since(t0));
        t0 = cClock::now();
        struct stat info;
        benchmark::DoNotOptimize(stat("data/scenes/beacon.gltf", &info));
        floor = std::min(floor, since(t0));
    }
    b.host.offline = false;
    e->unload();
    delete e;
    report(state, ours, floor);
}

// --- video ----------------------------------------------------------------------

// The texels of one frame, uploaded into a texture of the same size.
struct cUploadTarget {
    GLuint id = 0;
    cUploadTarget()
    {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, TEXTURE_WIDTH, TEXTURE_HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    ~cUploadTarget() { glDeleteTextures(1, &id); }
    void upload(const uint8_t* texels)
    {
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, TEXTURE_WIDTH, TEXTURE_HEIGHT, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    }
};

// libavformat and libavcodec straight over the clip's bytes: the next frame,
// scaled into the texture's size and texels.
struct cDirectDecoder {
    cBytes& bytes;
    size_t at = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;

    static int read(void* o, uint8_t* data, int size)
    {
        auto* d = static_cast<cDirectDecoder*>(o);
        size_t n = std::min(size_t(size), d->bytes.size() - d->at);
        if (n == 0)
            return AVERROR_EOF;
        std::memcpy(data, d->bytes.data() + d->at, n);
        d->at += n;
        return int(n);
    }
    static int64_t seek(void* o, int64_t offset, int whence)
    {
        auto* d = static_cast<cDirectDecoder*>(o);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE)
            return int64_t(d->bytes.size());
        int64_t base = whence == SEEK_CUR ? int64_t(d->at) : whence == SEEK_END ? int64_t(d->bytes.size()) : 0;
        d->at = size_t(base + offset);
        return int64_t(d->at);
    }
    explicit cDirectDecoder(cBytes& clip) : bytes(clip)
    {
        format = avformat_alloc_context();
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(65536));
        format->pb = avio_alloc_context(buffer, 65536, 0, this, read, nullptr, seek);
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        avformat_open_input(&format, "", nullptr, nullptr);
        avformat_find_stream_info(format, nullptr);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[0]->codecpar);
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
    }
    ~cDirectDecoder()
    {
        AVIOContext* io = format->pb;
        avformat_close_input(&format);
        av_freep(&io->buffer);
        avio_context_free(&io);
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
    }
    bool next(uint8_t* texels)
    {
        for (;;) {
            if (avcodec_receive_frame(codec, frame) == 0)
                break;
            if (av_read_frame(format, packet) < 0) {
                av_seek_frame(format, 0, 0, AVSEEK_FLAG_BACKWARD);   // loop, as the effect does
                avcodec_flush_buffers(codec);
                continue;
            }
            avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), TEXTURE_WIDTH,
                                   TEXTURE_HEIGHT, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* rows[4] = {texels + size_t(TEXTURE_HEIGHT - 1) * TEXTURE_WIDTH * 4, nullptr, nullptr, nullptr};
        int strides[4] = {-TEXTURE_WIDTH * 4, 0, 0, 0};
        return sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rows, strides) == TEXTURE_HEIGHT;
    }
};

// Live play: a new video frame every 40 ms, the drawing thread's cost.
void BM_VideoLive(benchmark::State& state)
{
    cBench& b = bench();
    cEffect* e = b.video("live", false);
    cUploadTarget target;
    // New texels each frame, as a decoded frame is: more buffers than the caches hold.
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(size_t(TEXTURE_WIDTH) * TEXTURE_HEIGHT * 4, 90));
    double ours = 0, floor = 0, oursCpu = 0, floorCpu = 0;
    int64_t n = 0, frame = 0;
    b.host.time = 0;
    b.host.offline = true;   // live play opens the clip on its own thread: wait for it here
    e->update(0);            // opened and the first frame shown
    b.host.offline = false;
    for (auto _ : state) {
        ++frame;
        b.host.time = float(double(frame) / VIDEO_FPS + 0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / VIDEO_FPS));
        auto t0 = cClock::now();
        double c0 = threadSeconds();
        e->update(4);
        glFinish();
        ours += since(t0);
        oursCpu += threadSeconds() - c0;
        t0 = cClock::now();
        c0 = threadSeconds();
        target.upload(frames[size_t(frame) % frames.size()].data());
        glFinish();
        floor += since(t0);
        floorCpu += threadSeconds() - c0;
        ++n;
    }
    e->unload();
    delete e;
    report(state, ours / double(n), floor / double(n));
    state.counters["ours_cpu_us"] = oursCpu / double(n) * 1e6;
    state.counters["floor_cpu_us"] = floorCpu / double(n) * 1e6;
    state.counters["cpu_ratio"] = oursCpu / floorCpu;
}

// The exact path: frames as fast as they go, each waited for.
void BM_VideoExact(benchmark::State& state)
{
    cBench& b = bench();
    cEffect* e = b.video("exact", true);
    cUploadTarget target;
    cDirectDecoder direct(b.clip);
    std::vector<uint8_t> texels(size_t(TEXTURE_WIDTH) * TEXTURE_HEIGHT * 4);
    double ours = 0, floor = 0;
    int64_t n = 0, frame = 0;
    b.host.time = 0;
    e->update(0);
    direct.next(texels.data());
    for (auto _ : state) {
        ++frame;
        b.host.time = float(double(frame) / VIDEO_FPS + 0.001);
        auto t0 = cClock::now();
        e->update(4);
        glFinish();
        ours += since(t0);
        t0 = cClock::now();
        direct.next(texels.data());
        target.upload(texels.data());
        glFinish();
        floor += since(t0);
        ++n;
    }
    e->unload();
    delete e;
    report(state, ours / double(n), floor / double(n));
}

BENCHMARK(BM_ModelBeacon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelLoadAgain)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_VideoLive)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_VideoExact)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    return 0;
}
