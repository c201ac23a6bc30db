// pipeline.h - the stages of an offline render that overlap: the GL thread
// draws frame n while frame n-2 is read back through a ring of pixel buffer
// objects and earlier frames are compressed or encoded on worker threads.
//
//   draw (GL thread) -> cFrameRing (read back a frame or two behind)
//                    -> cFrameSink (bounded queue) -> workers
//
// Call order (GL thread): ring.open(w, h); per drawn frame ring.read(frame)
// then, while ring.full(), sink.put(ring.take(sink.acquire())); at the end
// drain the ring the same way and sink.finish(). acquire() blocks while the
// queue is full, so memory stays bounded whatever the speeds: at most the
// ring's slots, the queue's depth and one frame per worker are in flight.
// A put wakes one idle worker; the GL thread is woken only when a frame is
// done, so that neither side spins the other's cores.
//
// Promises: workers take frames in the order they were put and consume them
// in any order (PNG files, each named by its frame); a sink that needs order
// (the video file) does its ordered part by frame index in consume(). The first failure of a worker stops the
// sink: put() and failed() report it from then on and finish() returns its
// message; frames still queued are dropped.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Lowers the calling thread's priority a little, so that threads it makes
// later (an encoder's own) and its own work yield to the drawing thread,
// which every stage waits for.
void lowerThreadPriority();

// One rendered frame on its way out: RGBA pixels, bottom row first, and the
// sound of that frame (16-bit stereo), if any.
struct cRenderedFrame {
    long index = 0;
    std::vector<uint8_t> rgba;
    std::vector<int16_t> sound;
    std::vector<uint8_t> converted;   // a sink's own form of the picture (a video's yuv)
};

class cFrameSink {
public:
    virtual ~cFrameSink();
    // A frame to fill, reusing the memory of consumed ones; blocks while the
    // queue is full.
    std::unique_ptr<cRenderedFrame> acquire();
    // Queues a filled frame; false once the sink has failed.
    bool put(std::unique_ptr<cRenderedFrame> frame);
    bool failed();
    // Waits until every queued frame is consumed, stops the workers and
    // closes the output; false with the first failure's message.
    bool finish(std::string* error);
    // Stops the workers without closing the output (the render failed).
    void abandon();

protected:
    // Starts `workers` threads; a queue of `depth` frames.
    void start(int workers, size_t depth);
    // Consumes one frame on a worker thread; false with a message.
    virtual bool consume(cRenderedFrame& frame, std::string* error) = 0;
    // Closes the output after the last frame, on the caller's thread.
    virtual bool close(std::string* error);
    // Called as the workers are told to stop, before they are joined: a
    // consume() that waits on something of the sink's own must return.
    virtual void wake() {}

private:
    void work();
    void stop();

    std::mutex lock;
    std::condition_variable ready;   // workers: a frame queued, or stopping
    std::condition_variable room;    // the GL thread: a frame consumed, or broken
    std::deque<std::unique_ptr<cRenderedFrame>> queue;
    std::vector<std::unique_ptr<cRenderedFrame>> spare;
    std::vector<std::thread> threads;
    size_t depth = 4;
    size_t busy = 0;              // frames taken by workers, not yet done
    size_t outstanding = 0;       // acquired and not yet back in `spare`
    bool stopping = false;
    bool broken = false;
    std::string message;
};

// Reads frames back from the GL framebuffer through pixel buffer objects
// (plain glReadPixels where the driver has none or draws on the CPU). GL
// thread only.
class cFrameRing {
public:
    ~cFrameRing();
    // False when the GL context has no pixel buffer objects, or draws on
    // the CPU (read() then reads at once, which is correct; on the CPU it
    // saves a copy, elsewhere it is slower).
    bool open(int width, int height, int slots = 3);
    // Starts reading the current framebuffer for the frame; the frame keeps
    // its index and sound until take().
    void read(std::unique_ptr<cRenderedFrame> frame);
    bool full() const { return pending.size() >= slots.size() || (slots.empty() && !pending.empty()); }
    bool empty() const { return pending.empty(); }
    // The oldest frame read, with its pixels; null when GL could not hand
    // them over (the render must stop: the frame is lost).
    std::unique_ptr<cRenderedFrame> take();
    void close();

private:
    int width = 0, height = 0;
    std::vector<uint32_t> slots;   // buffer names
    size_t next = 0;
    struct cPending {
        std::unique_ptr<cRenderedFrame> frame;
        size_t slot;
    };
    std::deque<cPending> pending;
};
