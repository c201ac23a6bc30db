// The PNG format: decoded by libpng, reading from the stream through a
// callback, into the picture layout of format.h (bottom row first, blue,
// green, red, then alpha for 32 bits).
//
// RGB gives 24 bits, RGB with alpha 32 bits. Palette pictures are expanded to
// their colours, 24 bits, or 32 bits when the file has a transparency chunk.
// Grey pictures are expanded to colour (the grey in blue, green and red): 24
// bits, or 32 bits with an alpha channel (a key colour stays 24 bits, as for
// RGB); grey samples of 1, 2 and 4 bits are scaled to the full 8-bit range.
// 16-bit channels keep their high byte.
#include "image/byte_reader.h"
#include "image/format.h"
#include "platform/stream.h"

#include <cstdlib>
#include <cstring>

#include <png.h>

int detectPNG(cStream* stream)
{
    // Longer than the signature alone.
    png_byte signature[9];
    if (!peekHeader(stream, signature, sizeof signature))
        return -1;
    return png_sig_cmp(signature, 0, 8) == 0 ? 1 : -1;
}

namespace {

constexpr png_uint_32 PNG_CHUNK_CACHE_MAX = 128;
constexpr png_alloc_size_t PNG_CHUNK_BYTES_MAX = png_alloc_size_t(8) << 20;

// What the read callback reads from (libpng's I/O pointer), so that any
// number of pictures may decode at once.
struct cPngInput {
    cStream* stream;
    uint32_t end;   // stream length: reading past it is an error, not zeros
};

void readFromStream(png_structp png, png_bytep dst, size_t length)
{
    cPngInput* input = static_cast<cPngInput*>(png_get_io_ptr(png));
    uint32_t at = uint32_t(input->stream->tell());
    if (at > input->end || length > input->end - at)
        png_error(png, "Read past the end of the stream");
    input->stream->read(dst, int(length));
}

void ignoreWarning(png_structp, png_const_charp) {}

// What a decode holds; released by load() whether the decode finished or
// libpng jumped back out of it.
struct cPngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytepp rows = nullptr;
};

// Runs the decode into `picture`; returns 0 or -1. libpng errors come back to
// the recovery point here. Nothing that needs destroying lives in this frame.
int decode(cPngDecode& d, cPngInput& input, cFormat& picture, png_bytep& data)
{
    if (setjmp(png_jmpbuf(d.png)))
        return -1;

    png_set_read_fn(d.png, &input, readFromStream);
    // Sides over the budget are refused while reading the header, before
    // libpng sizes its row buffers by them; ancillary chunks may not make it
    // hold more than a few megabytes or keep thousands of chunks.
    png_set_user_limits(d.png, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE);
    png_set_chunk_cache_max(d.png, PNG_CHUNK_CACHE_MAX);
    png_set_chunk_malloc_max(d.png, PNG_CHUNK_BYTES_MAX);
    png_read_info(d.png, d.info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    uint64_t pixels = uint64_t(width) * height;
    if (!imageFits(width, height))
        png_error(d.png, "Image over the pixel budget");

    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(d.png);
        if (png_get_valid(d.png, d.info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(d.png);
            alpha = true;
        }
    } else if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(d.png);
        png_set_gray_to_rgb(d.png);
    }
    png_set_strip_16(d.png);
    png_set_packing(d.png);
    png_set_bgr(d.png);
    // Interlace handling has to be asked for before the update.
    int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);

    uint32_t bpp = alpha ? 32 : 24;
    size_t rowBytes = size_t(width) * (bpp / 8);
    if (png_get_rowbytes(d.png, d.info) != rowBytes)
        return -1;   // libpng would write rows of another length

    data = static_cast<png_bytep>(std::calloc(size_t(pixels) * (bpp / 8), 1));
    d.rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (!data || !d.rows)
        return -1;
    // The file's top row goes to the last row of the picture.
    for (png_uint_32 i = 0; i < height; ++i)
        d.rows[i] = data + size_t(height - 1 - i) * rowBytes;
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(d.png, d.rows, nullptr, height);
    png_read_end(d.png, nullptr);

    picture.width = width;
    picture.height = height;
    picture.bpp = bpp;
    return 0;
}

} // namespace

int cFormatPNG::load(cStream* stream)
{
    reset();
    if (detectPNG(stream) != 1)
        return -1;

    cPngInput input{stream, uint32_t(stream->getSize())};
    cPngDecode d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
    if (!d.png)
        return -1;
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        return -1;
    }
    png_bytep pixels = nullptr;
    int result = decode(d, input, *this, pixels);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    std::free(d.rows);
    if (result == 0) {
        data = pixels;
    } else {
        std::free(pixels);
        reset();
    }
    return result;
}
