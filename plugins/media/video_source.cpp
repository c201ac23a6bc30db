/*
 * Hands video frames from a worker thread to a drawing thread through a short queue. open() checks
 * the budgets, sizes the output and starts run(), which decodes without the mutex and passes
 * pictures to produce(); that converts them and appends them to `ready`. want() moves the frame
 * due from `ready` to `shown` and answers a pointer into it, while used buffers go back through
 * `pool`. When the number asked for is behind or far ahead, requestSeek() empties `ready` and
 * bumps `generation`, so that pictures decoded before the seek are thrown away. The state both
 * threads change is guarded by `mutex`; `wanted` wakes the worker and `changed` wakes a waiting
 * want().
 */
#include "video_source.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "media_file.h"

namespace {

std::atomic<void (*)()> decodeHook{nullptr};
std::atomic<uint64_t> openCount{0};

// Division rounded down rather than towards zero, so that a negative number falls in the lap
// before: floorDiv(-1, 100) is -1, where plain division gives 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

uint64_t videoOpenCount()
{
    return openCount;
}

void setVideoDecodeHook(void (*hook)())
{
    decodeHook = hook;
}

// Distance is measured in log2, so the nearest side is nearest by ratio, not by difference: 720
// gives 512 (0.49 away, against 0.51 for 1024) and 1280 gives 1024. Zero and negative sizes count
// as 1 and give 8.
int nearestTextureSide(int n)
{
    int best = 8;
    for (int side = 8; side <= 2048; side *= 2)
        if (std::fabs(std::log2(double(std::max(n, 1)) / side)) < std::fabs(std::log2(double(std::max(n, 1)) / best)))
            best = side;
    return best;
}

std::unique_ptr<cVideoSource> cVideoSource::open(const std::string& name, bool loop, const cVideoLimits& limits,
                                                 std::string* error, int outWidth, int outHeight)
{
    std::unique_ptr<cStream> stream = openMediaWindow(name, limits.fileBytes, error);
    if (!stream)
        return nullptr;
    return open(std::move(stream), loop, limits, error, outWidth, outHeight);
}

std::unique_ptr<cVideoSource> cVideoSource::open(std::unique_ptr<cStream> stream, bool loop,
                                                 const cVideoLimits& limits, std::string* error, int outWidth,
                                                 int outHeight)
{
    if (stream && uint64_t(stream->getSize()) > limits.fileBytes) {
        *error = "is " + std::to_string(stream->getSize()) + " bytes, over the budget of " +
                 std::to_string(limits.fileBytes);
        return nullptr;
    }
    // Counted before the decoder is tried, so a stream it refuses counts too, while one over the
    // byte budget does not.
    openCount++;
    std::unique_ptr<cVideoDecoder> decoder = cVideoDecoder::open(std::move(stream), error);
    if (!decoder)
        return nullptr;
    std::unique_ptr<cVideoSource> s(new cVideoSource);
    s->sourceWidth = decoder->width;
    s->sourceHeight = decoder->height;
    s->outWidth = outWidth > 0 ? outWidth : nearestTextureSide(decoder->width);
    s->outHeight = outHeight > 0 ? outHeight : nearestTextureSide(decoder->height);
    // What it will hold: its frames ahead, the one shown and a spare, and the
    // decoder's pictures (a few references at the clip's size).
    uint64_t ahead = uint64_t(std::max(1, limits.aheadFrames)) + 2;
    // With aheadFrames 4 there are 6 output buffers. A 1280x720 clip shown at 1024x512 takes 1024
    // * 512 * 4 * 6 = 12582912 bytes for them, plus 1280 * 720 * 4 * 4 = 14745600 for the
    // decoder's pictures.
    uint64_t pictures = uint64_t(s->outWidth) * uint64_t(s->outHeight) * 4 * ahead +
                        uint64_t(s->sourceWidth) * uint64_t(s->sourceHeight) * 4 * VIDEO_DECODER_PICTURES;
    // On refusal `s` is destroyed here with no decoder and no thread yet, which is why the
    // destructor tests for both.
    if (!s->held.take(VIDEO_WINDOW_BYTES, pictures, error))
        return nullptr;
    decoder->setOutput(s->outWidth, s->outHeight);
    s->rate = decoder->fps;
    s->count = decoder->frameCount;
    s->loop = loop;
    s->ahead = std::max(1, limits.aheadFrames);
    s->decoder = std::move(decoder);
    // A fresh cBuffer has index 0, which would pass for frame 0 already shown; -1 stands for
    // nothing shown.
    s->shown.index = -1;
    // The thread starts last: run() reads the sizes, `loop`, `ahead` and `decoder` without the
    // mutex, so they must be set by now and not change afterwards.
    s->worker = std::thread(&cVideoSource::run, s.get());
    return s;
}

cVideoSource::~cVideoSource()
{
    {
        // `quit` is set under the mutex so that the worker cannot miss it between testing its
        // condition and going to sleep. The join has to come before the members go, since run()
        // uses them to its last line.
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        if (decoder)
            decoder->abandon();
    }
    wanted.notify_all();
    if (worker.joinable())
        worker.join();
}

// The answer can change during playback: run() corrects `count` when a pass turns out shorter or
// longer than the decoder announced.
int64_t cVideoSource::frameCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}

std::string cVideoSource::stalled()
{
    std::lock_guard<std::mutex> lock(mutex);
    return failure;
}

uint64_t cVideoSource::seekCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    return seeks;
}

// Called with the mutex held: whether the frame to show at `index` is known.
bool cVideoSource::exactIn(int64_t index) const
{
    // A frame stays on show until the next one begins, so the answer is known once there is a
    // frame at or before `index` and another after it. With 10 and 14 in `ready`, index 12 is
    // settled as frame 10; with 10 alone, 11 or 12 could still come, unless the worker has reached
    // the end.
    bool have = shown.index >= 0 && shown.index <= index;
    bool after = shown.index > index;
    for (const cBuffer& b : ready) {
        have = have || b.index <= index;
        after = after || b.index > index;
    }
    if (!have)
        return false;
    if (shown.index == index)
        return true;
    for (const cBuffer& b : ready)
        if (b.index == index)
            return true;
    return after || ended;
}

// Called with the mutex held: frames before the newest one not after
// `index` go back to the pool.
void cVideoSource::recycle(size_t keep)
{
    // Drops from the front, oldest first, until `keep` are left. The pixels are moved rather than
    // freed, so produce() can fill the same memory again.
    while (ready.size() > keep) {
        pool.push_back(std::move(ready.front().pixels));
        ready.pop_front();
    }
}

// Call with the mutex held, and notify `wanted` afterwards. `position` is set just before the goal
// so that want() measures its next distance from there and does not seek again for the frames that
// follow. `shown` is left alone: it can still stand in while the seek is under way.
void cVideoSource::requestSeek(int64_t index)
{
    recycle(0);
    seekPending = true;
    seekTo = index;
    position = index - 1;
    ended = false;
    jumped = true;
    generation += 1;
    seeks += 1;
}

cVideoFrame cVideoSource::want(int64_t index, cVideoWait mode, double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A failure is final: nothing clears it, so later calls return at once instead of waiting out
    // the timeout again.
    if (!failure.empty())
        return {};
    if (!loop && count > 0)
        index = std::min(index, count - 1);
    index = std::max<int64_t>(index, 0);
    int64_t before = target;
    target = index;

    // Frames older than the newest one not after index are of no more use.
    while (ready.size() > 1 && ready[1].index <= index) {
        pool.push_back(std::move(ready.front().pixels));
        ready.pop_front();
    }
    // Going forward the worker brings every frame from the last target on;
    // going back it may have passed over the one wanted. Far ahead, seeking
    // is quicker than decoding all the way.
    int64_t newest = ready.empty() ? position : std::max(position, ready.back().index);
    // The larger of two queue lengths and half a second of video. At 25 fps with `ahead` 4 that is
    // max(8, 12) = 12: if the newest frame is 30, asking for 42 decodes on and asking for 43
    // seeks.
    int64_t seekAhead = std::max<int64_t>(2 * ahead, int64_t(rate / 2));
    // exactIn() comes first so that a step back to a frame still at hand costs no seek.
    if (!exactIn(index) && (index < before || index > newest + seekAhead))
        requestSeek(index);
    wanted.notify_all();

    bool wait = mode == cVideoWait::ALWAYS || (mode == cVideoWait::AFTER_JUMP && jumped);
    if (!exactIn(index) && wait) {
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeoutSeconds));
        while (!exactIn(index) && failure.empty()) {
            // wait_until() releases the mutex, which lets produce() deliver. The frame may arrive
            // right at the deadline, so a timeout counts only if it is still not there.
            if (changed.wait_until(lock, deadline) == std::cv_status::timeout && !exactIn(index)) {
                if (failure.empty())
                    failure = "stalled: frame " + std::to_string(index) + " did not come in " +
                              std::to_string(int(timeoutSeconds)) + " s";
                break;
            }
            // Frames overtaken during the wait give up their places in `ready`, and the notify
            // lets the worker fill them.
            while (ready.size() > 1 && ready[1].index <= index) {
                pool.push_back(std::move(ready.front().pixels));
                ready.pop_front();
            }
            wanted.notify_all();
        }
        if (!failure.empty())
            return {};
    }
    bool exact = exactIn(index);
    if (!ready.empty() && ready.front().index <= index) {
        // The new frame to show; the one shown before goes back to the pool.
        if (!shown.pixels.empty())
            pool.push_back(std::move(shown.pixels));
        // The worker never touches `shown`, so the pointer handed out stays good until a later
        // want() replaces it here.
        shown = std::move(ready.front());
        ready.pop_front();
        wanted.notify_all();
    }
    // After a step back `shown` may lie ahead of what is asked; nothing is answered rather than a
    // frame from the future.
    if (shown.index < 0 || shown.index > index)
        return {};
    if (exact)
        jumped = false;
    return {shown.index, shown.pixels.data(), exact};
}

// Takes over `kept`: run() forgets its pointer after the call, so a stale one has to be dropped
// here. The mutex is released during the conversion, so that want() is not held up by it.
void cVideoSource::produce(int64_t index, AVFrame* kept, uint64_t made)
{
    std::vector<uint8_t> pixels;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (made != generation) {
            cVideoDecoder::dropKept(kept);
            return;
        }
        if (!pool.empty()) {
            pixels = std::move(pool.back());
            pool.pop_back();
        }
    }
    pixels.resize(size_t(outWidth) * size_t(outHeight) * 4);
    bool done = kept ? decoder->convertKept(kept, pixels.data()) : decoder->convert(pixels.data());
    // A picture that does not convert is still delivered, zero-filled, under its number, so that
    // want() does not wait for a frame that will not come.
    if (!done)
        std::fill(pixels.begin(), pixels.end(), 0);
    std::lock_guard<std::mutex> lock(mutex);
    // A seek may have come during the conversion, hence the second look at `generation`. Numbers
    // in `ready` must strictly increase, since want() and recycle() take the front as the oldest;
    // a repeated number goes back to the pool.
    if (made == generation && (ready.empty() || ready.back().index < index)) {
        ready.push_back({index, std::move(pixels)});
        changed.notify_all();
    } else {
        pool.push_back(std::move(pixels));
    }
}

void cVideoSource::run()
{
    AVFrame* held = nullptr;   // the last frame before the target, shown if the next one is after it
    int64_t heldIndex = 0;
    // Passes of the clip completed: a looping source numbers its frames lap * count + index.
    int64_t lap = 0;
    int64_t seekTarget = 0;    // the frame of the pass the last seek went for
    bool firstAfterSeek = false;
    bool rewound = false;
    int64_t framesThisPass = 0, lastInPass = -1;
    // Publishes the reason, then keeps the thread waiting for the destructor. An empty reason is
    // replaced because want() tells failure by the text not being empty.
    auto fail = [&](const std::string& why) {
        std::unique_lock<std::mutex> lock(mutex);
        failure = why.empty() ? "cannot be decoded" : why;
        changed.notify_all();
        wanted.wait(lock, [&] { return quit; });
    };
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        // A pending seek wakes the worker even when `ready` is full or the end was reached.
        wanted.wait(lock, [&] { return quit || seekPending || (!ended && int(ready.size()) < ahead); });
        if (quit)
            break;
        if (seekPending) {
            seekPending = false;
            int64_t to = seekTo;
            int64_t c = count;
            lock.unlock();
            cVideoDecoder::dropKept(held);
            held = nullptr;
            // With 100 frames in a loop, a seek to 250 gives lap 2 and frame 50 of that pass.
            lap = (loop && c > 0) ? floorDiv(to, c) : 0;
            seekTarget = to - lap * (loop && c > 0 ? c : 0);
            firstAfterSeek = true;
            rewound = false;
            framesThisPass = 0;
            lastInPass = -1;
            if (!decoder->seek(seekTarget)) {
                fail(decoder->error());
                break;
            }
            continue;
        }
        // Noted before decoding, so that a seek requested from here on makes this picture stale in
        // produce().
        uint64_t made = generation;
        int64_t c = count;
        lock.unlock();

        // Loaded once into a local, so that the pointer tested is the one called.
        if (void (*hook)() = decodeHook)
            hook();
        int64_t index = 0;
        cDecodeResult r = decoder->decode(&index);
        if (r == cDecodeResult::ERROR) {
            fail(decoder->error());
            break;
        }
        if (r == cDecodeResult::END) {
            if (framesThisPass == 0 && seekTarget > 0 && !rewound) {
                // The seek went past the last frame: start over from the first.
                rewound = true;
                seekTarget = 0;
                if (!decoder->seek(0)) {
                    fail(decoder->error());
                    break;
                }
                continue;
            }
            // Without this stop, a looping clip with no decodable frame would go back to the start
            // for ever.
            if (framesThisPass == 0) {
                fail("has no frame that decodes");
                break;
            }
            if (held) {
                produce(heldIndex, held, made);
                held = nullptr;
            }
            {
                std::lock_guard<std::mutex> relock(mutex);
                // The pass shows the real length: announced as 100 but ending at frame 98, the
                // clip has 99.
                if (lastInPass + 1 != count && lastInPass >= 0) {
                    count = lastInPass + 1;
                    c = count;
                }
                if (!loop) {
                    ended = true;
                    changed.notify_all();
                    continue;
                }
            }
            lap += 1;
            seekTarget = 0;
            firstAfterSeek = false;
            framesThisPass = 0;
            lastInPass = -1;
            if (!decoder->seek(0)) {
                fail(decoder->error());
                break;
            }
            continue;
        }

        framesThisPass += 1;
        lastInPass = std::max(lastInPass, index);
        if (firstAfterSeek) {
            firstAfterSeek = false;
            // A seek that landed after the frame it went for: decode from the start.
            if (index > seekTarget && index > 0 && !rewound) {
                rewound = true;
                framesThisPass = 0;
                lastInPass = -1;
                if (!decoder->seek(0)) {
                    fail(decoder->error());
                    break;
                }
                continue;
            }
        }
        if (loop && c > 0 && index >= c) {
            std::lock_guard<std::mutex> relock(mutex);
            count = c = index + 1;
        }
        int64_t at = (loop && c > 0) ? lap * c + index : index;
        int64_t wantNow;
        {
            std::lock_guard<std::mutex> relock(mutex);
            position = std::max(position, at);
            wantNow = target;
        }
        // A picture before the target is kept unconverted until the next one tells whether it is
        // needed. With target 12 and frames 10 and 14, 10 is kept, then 14 arrives and both are
        // produced, 10 first to keep the order; had 11 come instead, 10 would be dropped without
        // the cost of converting it.
        if (held) {
            if (at > wantNow)
                produce(heldIndex, held, made);
            else
                cVideoDecoder::dropKept(held);
            held = nullptr;
        }
        if (at >= wantNow) {
            produce(at, nullptr, made);
        } else {
            held = decoder->keepFrame();
            heldIndex = at;
        }
    }
    cVideoDecoder::dropKept(held);
}
