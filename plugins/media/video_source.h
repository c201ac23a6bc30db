// video_source.h - a video decoded ahead on a worker thread; the drawing
// thread asks for the frame of the moment by its number.
//
// cVideoSource::open reads the file of that data name (data/videos/, within
// the byte budget, through a window: the file stays on disk, see
// media_file.h), opens its decoder (video_decoder.h) and starts a worker
// that decodes from the first frame on, converting into a few BGRA buffers of
// the output size ahead of what was asked. Refusals come back as null with
// *error set to one reason for the log; so is a source whose pictures would
// take the media effects past their total (media_file.h).
//
// want(index, wait, timeout) is called by the drawing thread once a frame:
// `index` is the frame number the clock asks for, counted on without end when
// `loop` is set (the clip repeats: frame index mod frameCount), held at the
// last frame otherwise; negative numbers show the first frame. It answers
// the frame to show, which stays valid until the next call:
//  - the exact frame (the last frame whose number is not after index), as
//    soon as the worker has it;
//  - when it does not have it yet: when `wait` says so, after waiting for it
//    at most `timeout` seconds; else the nearest earlier frame it has, or
//    none.
// A number behind what the worker has, or far ahead of it, makes the worker
// seek there; the frames it had are dropped. After `timeout` without the
// frame, or an error of the decoder, the source is stalled (stalled(): the
// reason) and answers nothing more.
//
// The destructor stops the worker: a read or decode under way is abandoned
// and the thread joined.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_file.h"
#include "video_decoder.h"

// What a source holds besides its frames: the decoder's pictures at the
// clip's size, and the bytes of its read window.
constexpr uint64_t VIDEO_DECODER_PICTURES = 4;
constexpr uint64_t VIDEO_WINDOW_BYTES = 64 * 1024;

// When want() waits for the frame it asks for: never, only after a jump (a
// seek since the last exact frame, or nothing shown yet), or always.
enum class cVideoWait { NEVER, AFTER_JUMP, ALWAYS };

struct cVideoFrame {
    int64_t index = 0;       // counted on through the loops
    const uint8_t* pixels = nullptr;   // width * height BGRA texels, bottom row first
    bool exact = false;      // the frame index asks for, not an earlier stand-in
};

struct cVideoLimits {
    uint64_t fileBytes = 1ull << 30;
    int aheadFrames = 4;     // converted frames the worker keeps ready
};

class cVideoSource {
public:
    // outWidth/outHeight 0: the nearest powers of two to the video's sides
    // (8 to 2048, as textures take them).
    static std::unique_ptr<cVideoSource> open(const std::string& name, bool loop, const cVideoLimits& limits,
                                              std::string* error, int outWidth = 0, int outHeight = 0);
    // The same over a stream already read (tests, fuzzing, benchmarks).
    static std::unique_ptr<cVideoSource> open(std::unique_ptr<cStream> stream, bool loop, const cVideoLimits& limits,
                                              std::string* error, int outWidth = 0, int outHeight = 0);
    ~cVideoSource();
    cVideoSource(const cVideoSource&) = delete;
    cVideoSource& operator=(const cVideoSource&) = delete;

    int width() const { return outWidth; }
    int height() const { return outHeight; }
    int videoWidth() const { return sourceWidth; }
    int videoHeight() const { return sourceHeight; }
    double fps() const { return rate; }
    // Frames in one pass of the clip; 0 while not known.
    int64_t frameCount();

    cVideoFrame want(int64_t index, cVideoWait wait, double timeoutSeconds);
    // Why the source gave up; empty while it works.
    std::string stalled();
    // Seeks the worker has made (for tests and the log).
    uint64_t seekCount();

private:
    struct cBuffer {
        int64_t index = 0;
        std::vector<uint8_t> pixels;
    };

    cVideoSource() = default;
    void run();
    bool exactIn(int64_t index) const;
    int64_t wrap(int64_t index) const;
    void requestSeek(int64_t index);
    void recycle(size_t keep);
    void produce(int64_t index, AVFrame* kept, uint64_t generation);

    std::unique_ptr<cVideoDecoder> decoder;   // the worker's once it runs
    int outWidth = 0, outHeight = 0, sourceWidth = 0, sourceHeight = 0;
    double rate = 25;
    bool loop = false;
    int ahead = 4;

    std::mutex mutex;
    std::condition_variable changed;     // the worker made, or ended, or failed
    std::condition_variable wanted;      // the drawing thread asked or took
    std::deque<cBuffer> ready;           // increasing index
    std::vector<std::vector<uint8_t>> pool;
    int64_t target = 0;
    int64_t position = -1;               // the last frame the worker decoded
    int64_t count = 0;                   // frames per pass, 0: unknown
    int64_t seekTo = 0;
    bool seekPending = false;
    bool jumped = true;                  // a seek since the last exact frame answered
    bool ended = false;                  // the worker reached the end (no loop)
    bool quit = false;
    uint64_t generation = 0;             // bumped at each seek
    uint64_t seeks = 0;
    std::string failure;
    cBuffer shown;                       // the frame answered last
    cMediaReservation held;              // its share of the media effects' totals
    std::thread worker;
};

// The nearest power of two to n, from 8 to 2048.
int nearestTextureSide(int n);

// How many decoders were opened, in all (for tests: a clip not opened again).
uint64_t videoOpenCount();

// Test seam: a function every worker calls before it decodes a frame (to
// stand for a slow decoder); null restores the default, nothing.
void setVideoDecodeHook(void (*hook)());
