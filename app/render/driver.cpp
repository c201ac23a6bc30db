// The frame loop of an offline render: the demo stepped frame by frame at
// exact times, the frames of the range drawn and read back, the music pulled
// in the same pass, everything handed to the sink.
#include <GL/gl.h>
#include <sched.h>
#include <strings.h>

#include <algorithm>
#include <thread>

#include "demo/demo.h"
#include "platform/audio/audio.h"
#include "app/render/encoder.h"
#include "app/render/render_private.h"

namespace {

// The cores this process may run on (a CPU set from taskset counts).
int workerCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores =
        sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, 16);
}

// A video's pictures convert to yuv420p on at most this many workers: a
// 1920 x 1080 picture takes a few milliseconds, a drawn one rather more.
constexpr int VIDEO_CONVERTERS = 2;

// The demo plays music: a musicplay effect, or a stream already open.
bool hasMusic(fDemo* demo)
{
    for (uint32_t i = 0; i < demo->effectCount; ++i)
        if (demo->effects[i] && strcasecmp(demo->effects[i]->type, "musicplay") == 0)
            return true;
    return musicCount() > 0;
}

bool checkSize(int width, int height, std::string* error)
{
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    if (dims[0] > 0 && (width > dims[0] || height > dims[1])) {
        *error = std::to_string(width) + "x" + std::to_string(height) + " is larger than this GL can draw (" +
                 std::to_string(dims[0]) + "x" + std::to_string(dims[1]) + ")";
        return false;
    }
    if (width < 1 || height < 1) {
        *error = "the window has no pixels to render";
        return false;
    }
    return true;
}

} // namespace

void driveRender(fDemo* demo, void* context)
{
    cRenderJob& job = *static_cast<cRenderJob*>(context);
    job.ran = true;
    int width = demo->width, height = demo->height;
    if (job.source == PICTURES_FILES) {
        // The frames give the size.
        width = height = 0;
        std::vector<uint8_t> probe;
        if (!readFramePNG(framePath(job.frames, job.first), &width, &height, &probe, &job.error))
            return;
    } else if (!checkSize(width, height, &job.error)) {
        return;
    }

    bool video = job.output.kind == OUTPUT_VIDEO;
    bool sound = video && hasMusic(demo);
    int rate = int(audioFrequency() ? audioFrequency() : MUSIC_DEFAULT_RATE);

    // Frames in flight (the ring's, the queue's, the workers') stay within
    // 256 MiB, 32 frames at 1920 x 1080: huge frames go through one at a
    // time. A video's pictures convert on two workers and encode on the
    // encoder's threads, which a queue of two keeps busy; the encoder holds
    // frames of its own (x264's lookahead and frame threads).
    long fit = long((size_t(256) << 20) / (size_t(width) * size_t(height) * 4));
    int slots = fit >= 8 ? 3 : fit >= 4 ? 2 : 1;
    int workers = int(std::clamp<long>((fit - slots) / 2, 1, workerCount()));
    size_t depth = size_t(std::clamp<long>(fit - slots - workers, 1, video ? 2 : workers + 2));

    std::unique_ptr<cFrameSink> sink;
    if (job.source == PICTURES_NONE) {
        // Nothing goes out.
    } else if (video) {
        cVideoSettings settings;
        settings.path = job.output.path;
        settings.container = job.output.container;
        settings.width = width;
        settings.height = height;
        settings.fps = job.fps;
        settings.crf = job.crf;
        settings.threads = job.encoderThreads;
        settings.audio = sound;
        settings.audioRate = rate;
        auto file = std::make_unique<cVideoFile>();
        // Opened on a thread of lower priority: the encoder's own threads,
        // made now, inherit it.
        bool opened = false;
        std::thread([&] {
            lowerThreadPriority();
            opened = file->open(settings, &job.error);
        }).join();
        if (!opened)
            return;
        sink = makeVideoSink(std::move(file), job.first, std::min(workers, VIDEO_CONVERTERS), depth);
    } else {
        sink = makePngSink(job.output, width, height, workers, depth);
    }

    cFrameRing ring;
    if (job.source == PICTURES_DRAWN)
        ring.open(width, height, slots);
    std::vector<int16_t> skipped;
    cProgress progress(job.quiet, job.end - job.first, "render");
    const float step = 100.0f / float(job.fps);
    double started = renderClock();
    bool closing = false;   // the demo exited: close it once the ring is read

    // Hands the oldest frame of the ring to the sink.
    auto passOn = [&]() -> bool {
        std::unique_ptr<cRenderedFrame> frame = ring.take();
        if (!frame) {
            job.error = "GL could not hand over a rendered frame";
            return false;
        }
        if (!sink->put(std::move(frame)))
            return false;
        job.written += 1;
        progress.update(job.written);
        return true;
    };

    for (long i = 0; i < job.end && job.error.empty(); ++i) {
        bool wanted = i >= job.first;
        bool draw = wanted && job.source != PICTURES_FILES;
        float at = float(double(i) / job.fps);
        if (!demo->stepFrame(at, i == 0 ? 0.0f : step, draw)) {
            job.ended = true;
            closing = demo->hglrc != nullptr;
            break;
        }
        if (sink && sink->failed())
            break;
        if (renderInterrupted()) {
            job.error = "interrupted at frame " + std::to_string(i);
            break;
        }
        int64_t samples = sampleAt(i + 1, rate, job.fps) - sampleAt(i, rate, job.fps);
        if (!wanted) {
            // The music runs on through the frames before the range, so that
            // the range's sound is exactly what a whole render has there.
            if (sound) {
                skipped.resize(size_t(samples) * 2);
                audioRenderMix(skipped.data(), int(samples));
            }
            continue;
        }
        if (job.source == PICTURES_NONE) {
            glFinish();
            job.written += 1;
            progress.update(job.written);
            continue;
        }
        std::unique_ptr<cRenderedFrame> frame = sink->acquire();
        frame->index = i;
        frame->sound.clear();
        if (sound) {
            frame->sound.resize(size_t(samples) * 2);
            audioRenderMix(frame->sound.data(), int(samples));
        }
        if (job.source == PICTURES_FILES) {
            int w = width, h = height;
            if (!readFramePNG(framePath(job.frames, i), &w, &h, &frame->rgba, &job.error))
                break;
            if (!sink->put(std::move(frame)))
                break;
            job.written += 1;
            progress.update(job.written);
            continue;
        }
        ring.read(std::move(frame));
        if (ring.full() && !passOn())
            break;
    }
    while (job.error.empty() && sink && !sink->failed() && !ring.empty())
        if (!passOn())
            break;
    progress.finish();
    if (sink) {
        std::string failure;
        bool ok = job.error.empty() ? sink->finish(&failure) : (sink->abandon(), true);
        if (!ok && job.error.empty())
            job.error = failure;
    }
    ring.close();
    if (closing)
        demo->close();
    job.seconds = renderClock() - started;
}
