// The overlapping stages of an offline render: the frame ring on the GL
// thread and the sinks' worker threads.
#include "app/render/pipeline.h"

#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Passes each rendered frame by unique_ptr from owner to owner: a sink hands out a frame, the ring
// fills it with pixels from GL, and the sink queues it for a worker, whose consume() does the
// output. Consumed frames go to a spare list, so their buffers are used again. The sink's queue,
// spare list and flags are shared between threads under one mutex; the ring has no lock and stays
// on the GL thread. A sink ends through finish() or abandon(), both of which join the workers.
void lowerThreadPriority()
{
    // Per thread on Linux; a failure only leaves the priority as it was.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
}

// --- cFrameSink ------------------------------------------------------------

cFrameSink::~cFrameSink()
{
    // The derived object is already destroyed here, so wake() reaches only the base version and
    // consume() has no body: a derived sink has to end its workers through finish() or abandon()
    // before its own destructor is done.
    stop();
}

void cFrameSink::start(int workers, size_t queueDepth)
{
    // A depth of 0 would leave acquire() waiting for queue.size() < 0, which never holds.
    depth = queueDepth < 1 ? 1 : queueDepth;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([this] { work(); });
}

std::unique_ptr<cRenderedFrame> cFrameSink::acquire()
{
    std::unique_lock<std::mutex> hold(lock);
    // Frames out with the caller and the ring count too: the ring holds a
    // few, and the queue may hold `depth` more.
    room.wait(hold, [&] { return broken || queue.size() < depth; });
    outstanding += 1;
    if (!spare.empty()) {
        auto frame = std::move(spare.back());
        spare.pop_back();
        return frame;
    }
    return std::make_unique<cRenderedFrame>();
}

bool cFrameSink::put(std::unique_ptr<cRenderedFrame> frame)
{
    std::lock_guard<std::mutex> hold(lock);
    outstanding -= 1;
    if (broken) {
        spare.push_back(std::move(frame));
        return false;
    }
    queue.push_back(std::move(frame));
    ready.notify_one();
    return true;
}

bool cFrameSink::failed()
{
    std::lock_guard<std::mutex> hold(lock);
    return broken;
}

void cFrameSink::work()
{
    lowerThreadPriority();
    for (;;) {
        std::unique_ptr<cRenderedFrame> frame;
        {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return stopping || !queue.empty(); });
            // After stop() alone the workers go on until the queue is empty, so queued frames are
            // still consumed; once broken is set they leave without taking another.
            if (queue.empty() || broken)
                return;
            frame = std::move(queue.front());
            queue.pop_front();
            // Until consume() returns, the popped frame is in neither queue nor spare; busy lets
            // finish() wait for it.
            busy += 1;
        }
        std::string error;
        bool ok = consume(*frame, &error);
        std::lock_guard<std::mutex> hold(lock);
        busy -= 1;
        spare.push_back(std::move(frame));
        if (!ok && !broken) {
            broken = true;
            message = error;
            for (auto& dropped : queue)
                spare.push_back(std::move(dropped));
            queue.clear();
            ready.notify_all();
        }
        room.notify_all();
    }
}

void cFrameSink::stop()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so that a worker between testing its condition and going to sleep
        // cannot miss the notification.
        stopping = true;
    }
    wake();
    ready.notify_all();
    room.notify_all();
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
}

bool cFrameSink::finish(std::string* error)
{
    {
        std::unique_lock<std::mutex> hold(lock);
        room.wait(hold, [&] { return broken || (queue.empty() && busy == 0); });
    }
    stop();
    // The workers are joined by now, so broken and message can be read without the lock.
    if (broken) {
        *error = message;
        return false;
    }
    if (!close(error)) {
        std::lock_guard<std::mutex> hold(lock);
        broken = true;
        message = *error;
        return false;
    }
    return true;
}

void cFrameSink::abandon()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        // Keeps the workers from taking another frame; one already in consume() is still waited
        // for by the join in stop().
        broken = true;
        for (auto& dropped : queue)
            spare.push_back(std::move(dropped));
        queue.clear();
    }
    stop();
}

bool cFrameSink::close(std::string*)
{
    return true;
}

// --- cFrameRing ------------------------------------------------------------

namespace {

// Buffer objects are GL 1.5; the GL library exports 1.1 only.
struct cBufferCalls {
    PFNGLGENBUFFERSPROC gen = nullptr;
    PFNGLDELETEBUFFERSPROC remove = nullptr;
    PFNGLBINDBUFFERPROC bind = nullptr;
    PFNGLBUFFERDATAPROC data = nullptr;
    PFNGLMAPBUFFERPROC map = nullptr;
    PFNGLUNMAPBUFFERPROC unmap = nullptr;

    bool load()
    {
        gen = reinterpret_cast<PFNGLGENBUFFERSPROC>(SDL_GL_GetProcAddress("glGenBuffers"));
        remove = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteBuffers"));
        bind = reinterpret_cast<PFNGLBINDBUFFERPROC>(SDL_GL_GetProcAddress("glBindBuffer"));
        data = reinterpret_cast<PFNGLBUFFERDATAPROC>(SDL_GL_GetProcAddress("glBufferData"));
        map = reinterpret_cast<PFNGLMAPBUFFERPROC>(SDL_GL_GetProcAddress("glMapBuffer"));
        unmap = reinterpret_cast<PFNGLUNMAPBUFFERPROC>(SDL_GL_GetProcAddress("glUnmapBuffer"));
        return gen && remove && bind && data && map && unmap;
    }
};

cBufferCalls gl;

bool hasPixelBuffers()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    int major = 0, minor = 0;
    bool modern = version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
                  (major > 2 || (major == 2 && minor >= 1));
    bool named = extensions && std::strstr(extensions, "GL_ARB_pixel_buffer_object");
    return (modern || named) && gl.load();
}

// A rasterizer on the CPU finishes the frame and copies it at glReadPixels
// whether a pixel buffer is bound or not: the buffer only adds a copy.
bool drawsOnTheCpu()
{
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (std::strstr(renderer, name))
            return true;
    return false;
}

} // namespace

cFrameRing::~cFrameRing()
{
    close();
}

bool cFrameRing::open(int w, int h, int count)
{
    close();
    width = w;
    height = h;
    // TESSARY_RENDER_PIXEL_BUFFERS=1 takes them on the CPU too (the tests
    // check that both ways read the same pixels).
    const char* forced = std::getenv("TESSARY_RENDER_PIXEL_BUFFERS");
    bool always = forced && std::strcmp(forced, "1") == 0;
    // The variable lifts only the CPU refusal: hasPixelBuffers() must still succeed, and it is
    // also what fills gl. On false, slots stays empty, which is how read() and take() know to use
    // the direct path.
    if ((drawsOnTheCpu() && !always) || !hasPixelBuffers())
        return false;
    slots.assign(size_t(count), 0);
    gl.gen(count, slots.data());
    size_t bytes = size_t(width) * size_t(height) * 4;
    for (uint32_t name : slots) {
        gl.bind(GL_PIXEL_PACK_BUFFER, name);
        gl.data(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
    }
    // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer,
    // so it is unbound again for code that reads into memory.
    gl.bind(GL_PIXEL_PACK_BUFFER, 0);
    next = 0;
    return true;
}

void cFrameRing::read(std::unique_ptr<cRenderedFrame> frame)
{
    size_t bytes = size_t(width) * size_t(height) * 4;
    frame->rgba.resize(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (slots.empty()) {
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame->rgba.data());
        pending.push_back({std::move(frame), 0});
        return;
    }
    size_t slot = next;
    // Slots go round in order: 0, 1, 2, 0 with three. Call read() only while full() is false: a
    // fourth read without a take() would overwrite slot 0, whose pixels the oldest pending frame
    // still needs.
    next = (next + 1) % slots.size();
    gl.bind(GL_PIXEL_PACK_BUFFER, slots[slot]);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.bind(GL_PIXEL_PACK_BUFFER, 0);
    pending.push_back({std::move(frame), slot});
}

std::unique_ptr<cRenderedFrame> cFrameRing::take()
{
    if (pending.empty())
        return nullptr;
    cPending oldest = std::move(pending.front());
    pending.pop_front();
    if (slots.empty())
        return std::move(oldest.frame);
    gl.bind(GL_PIXEL_PACK_BUFFER, slots[oldest.slot]);
    // Mapping waits for the transfer if it is not done yet; taking the oldest frame first gives it
    // the most time to finish.
    const void* pixels = gl.map(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (!pixels) {
        gl.bind(GL_PIXEL_PACK_BUFFER, 0);
        return nullptr;
    }
    std::memcpy(oldest.frame->rgba.data(), pixels, oldest.frame->rgba.size());
    gl.unmap(GL_PIXEL_PACK_BUFFER);
    gl.bind(GL_PIXEL_PACK_BUFFER, 0);
    return std::move(oldest.frame);
}

void cFrameRing::close()
{
    // Deleting the buffers needs their GL context still current. Frames read but not taken are
    // freed below, so drain the ring before closing it.
    if (!slots.empty() && gl.remove)
        gl.remove(GLsizei(slots.size()), slots.data());
    slots.clear();
    pending.clear();
}
