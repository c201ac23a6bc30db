// Where rendered frames go: PNG files written by a pool of workers, or one
// video file encoded on its own thread; and PNG frames read back in.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/options.h"
#include "app/render/encoder.h"
#include "app/render/png_writer.h"
#include "app/render/render_private.h"

namespace {

// Each frame goes to a file named after its own index, so workers may finish in any order.
// consume() reads only members fixed at construction, which lets several of them run it at once.
class cPngSink : public cFrameSink {
public:
    cPngSink(const cOutput& output, int width, int height, int workers, size_t depth)
        : output(output), width(width), height(height)
    {
        // Starts in the body, once the members are set, because a worker may call consume()
        // straight away.
        start(workers, depth);
    }
    // Called here and not left to the base destructor: by then the members and this class's
    // consume() are already gone.
    ~cPngSink() override { abandon(); }

protected:
    bool consume(cRenderedFrame& frame, std::string* error) override
    {
        return writeFramePNG(framePath(output, frame.index), width, height, frame.rgba.data(), error);
    }

private:
    cOutput output;
    int width, height;
};

// Pictures convert to yuv420p on several workers at once; each then waits
// for its turn, so that the encoder gets them one at a time in frame order.
// The bytes do not depend on the worker count.
class cVideoSink : public cFrameSink {
public:
    cVideoSink(std::unique_ptr<cVideoFile> file, long first, int workers, size_t depth)
        : file(std::move(file)), next(first)
    {
        start(workers, depth);
    }
    ~cVideoSink() override { abandon(); }

protected:
    bool consume(cRenderedFrame& frame, std::string* error) override
    {
        frame.converted.resize(file->pictureBytes());
        if (!file->convertPicture(frame.rgba.data(), frame.converted.data())) {
            *error = "cannot convert pictures to yuv420p";
            return false;
        }
        std::unique_lock<std::mutex> hold(turnLock);
        turn.wait(hold, [&] { return stopped || next == frame.index; });
        if (stopped)
            return true;   // dropped: the render stops, for a reason told already
        bool ok = file->writePicture(frame.converted.data());
        if (ok && !frame.sound.empty())
            ok = file->writeAudio(frame.sound.data(), int(frame.sound.size() / 2));
        if (!ok) {
            *error = file->error();
            stopped = true;
        }
        next += 1;
        turn.notify_all();
        return ok;
    }

    bool close(std::string* error) override { return file->finish(error); }

    void wake() override
    {
        std::lock_guard<std::mutex> hold(turnLock);
        stopped = true;
        turn.notify_all();
    }

private:
    std::unique_ptr<cVideoFile> file;
    std::mutex turnLock;
    std::condition_variable turn;
    long next;              // the index of the frame to encode next
    bool stopped = false;   // a failure, or the workers are stopping
};

} // namespace

std::unique_ptr<cFrameSink> makePngSink(const cOutput& output, int width, int height, int workers, size_t depth)
{
    return std::make_unique<cPngSink>(output, width, height, workers, depth);
}

std::unique_ptr<cFrameSink> makeVideoSink(std::unique_ptr<cVideoFile> file, long first, int workers, size_t depth)
{
    return std::make_unique<cVideoSink>(std::move(file), first, workers, depth);
}

bool readFramePNG(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba, std::string* error)
{
    // Not blocking on a FIFO, and only regular files read.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error =
            errno == ENOENT ? "frame " + path + " is missing" : "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *error = "frame " + path + " is not a regular file";
        return false;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        close(fd);
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_stdio(&image, file)) {
        *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // The budget, before anything is allocated: a frame the encoders could
    // take, in a file large enough to hold it (deflate packs at most 1032
    // to 1, and a row holds at least its filter byte and a bit a pixel).
    uint64_t w = image.width, h = image.height;
    uint64_t leastBytes = h * (1 + (w + 7) / 8) / 1032;
    bool fits = w <= OPTION_SIDE_MAX && h <= OPTION_SIDE_MAX && videoPictureFits(long(w), long(h));
    if (!fits || uint64_t(info.st_size) < leastBytes) {
        *error = "frame " + path + " claims " + std::to_string(w) + "x" + std::to_string(h) + " pixels, " +
                 (fits ? "more than its " + std::to_string(info.st_size) + " bytes can hold"
                       : "more than a render's frame can have");
        png_image_free(&image);
        return false;
    }
    if (*width && (int(image.width) != *width || int(image.height) != *height)) {
        *error = path + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", not " +
                 std::to_string(*width) + "x" + std::to_string(*height) + " as the frames before it";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    // A negative stride stores the rows bottom first, as GL reads them.
    png_int_32 stride = -png_int_32(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_finish_read(&image, nullptr, rgba->data(), stride, nullptr)) {
        *error = "cannot read " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    *width = int(image.width);
    *height = int(image.height);
    return true;
}

double renderClock()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

cProgress::cProgress(bool quiet, long total, const char* what)
    : quiet(quiet), terminal(isatty(1) != 0), total(total), what(what), start(renderClock())
{
}

void cProgress::update(long done)
{
    if (quiet)
        return;
    double now = renderClock();
    double interval = terminal ? 0.25 : 5.0;
    // A negative lastShown means no line has been shown yet, so the first one also waits a full
    // interval, counted from the start.
    if (lastShown >= 0 ? now - lastShown < interval : now - start < interval)
        return;
    lastShown = now;
    // The floor of 1e-9 avoids dividing by zero. With 250 of 1000 frames done after 10 s, the rate
    // is 25 and 30 s are left; with none done, the rate is 0 and so is the time left.
    double rate = done / std::max(now - start, 1e-9);
    double left = rate > 0 ? double(total - done) / rate : 0;
    char line[160];
    std::snprintf(line, sizeof line, "%s: frame %ld of %ld, %.1f frames a second, %.0f s left", what, done, total,
                  rate, left);
    // On a terminal the line returns to column one and erases what remains of a longer earlier
    // line. The flush is needed because no newline ends it.
    if (terminal)
        std::printf("\r%s\033[K", line);
    else
        std::printf("%s\n", line);
    std::fflush(stdout);
    shown = true;
}

void cProgress::finish()
{
    // Erases the progress line so that later output starts on a clean row; plain lines stay.
    if (!quiet && terminal && shown) {
        std::printf("\r\033[K");
        std::fflush(stdout);
    }
}
