// Rendered frames to PNG files through libpng.
#include "app/render/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// libpng reports errors by a long jump; its message is kept here.
void pngError(png_structp png, png_const_charp message)
{
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text)
        *text = message;
    // libpng requires that an error handler does not return; this lands at the setjmp in
    // writeFramePNG().
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

std::string temporaryName(const std::string& path)
{
    // The name stays in the target's folder so that the rename does not cross file systems:
    // "out/a.png" becomes "out/.a.png" plus the tag. Process and thread in the tag keep parallel
    // writers apart.
    size_t slash = path.rfind('/');
    size_t at = slash == std::string::npos ? 0 : slash + 1;
    char tag[64];
    std::snprintf(tag, sizeof tag, ".%d.%zx.partial", int(getpid()),
                  std::hash<std::thread::id>()(std::this_thread::get_id()));
    return path.substr(0, at) + "." + path.substr(at) + tag;
}

} // namespace

bool writeFramePNG(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error)
{
    std::string partial = temporaryName(path);
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;   // kept across libpng's jump
    volatile int writeErrno = 0;
    // Cleared so that a value found after the jump points to a failed write; if it is still 0,
    // libpng's own message is reported.
    errno = 0;
    if (info && setjmp(png_jmpbuf(png))) {
        // Saved at once, because the clean-up calls below may change errno.
        writeErrno = errno;
    } else if (info) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_info(png, info);
        png_set_filler(png, 0, PNG_FILLER_AFTER);   // the rows carry alpha; the file does not
        size_t stride = size_t(width) * 4;
        // GL's first row is the bottom one and PNG's first is the top, so a picture 1080 high
        // starts with row 1079.
        for (int row = height - 1; row >= 0; --row)
            png_write_row(png, const_cast<uint8_t*>(rgba + size_t(row) * stride));
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered data may only meet a full disk here or in fclose, so both results count before the
    // rename.
    bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    int flushError = errno;
    bool closed = std::fclose(file) == 0;
    if (!closed)
        flushError = errno;
    if (!written || !flushed || !closed) {
        std::remove(partial.c_str());
        int cause = !written ? writeErrno : flushError;
        *error = "cannot write " + path + ": " + (cause ? std::strerror(cause) : message.empty() ? "libpng failed" : message);
        return false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        // Removed after the message is built, since this call may change errno.
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
