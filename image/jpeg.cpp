// The JPEG format: JFIF files decoded by cJPEGDecoder into the picture layout
// of format.h (bottom row first, blue, green, red, and a fourth byte of 255 for
// four-component files).
#include "image/format.h"
#include "image/jpeg_decoder.h"
#include "image/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

int detectJPEG(cStream* stream)
{
    if (!stream || uint32_t(stream->getSize()) <= 16)
        return -1;
    // Start-of-image and APP0 marker, the segment length, then the identifier.
    int start = stream->tell();
    uint8_t marker[4], length[2], identifier[5];
    stream->read(marker, 4);
    stream->read(length, 2);
    stream->read(identifier, 5);
    stream->seek(start, 0);
    return std::memcmp(identifier, "JFIF", 5) == 0 ? 1 : -1;
}

namespace {

constexpr size_t LARGE_PICTURE_BYTES = size_t(32) << 20;

// Line pixels are red, green, blue, x; picture pixels blue, green, red.
// Each pixel is turned around in one word and stored as four bytes, the
// fourth overwritten by the next pixel; the last pixel is stored bytewise so
// nothing is written past the row.
void storeLine24Scalar(uint8_t* dst, const uint8_t* src, uint32_t width)
{
    if (width == 0)
        return;
    for (uint32_t i = 0; i + 1 < width; ++i, dst += 3, src += 4) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        uint32_t rgbx;
        std::memcpy(&rgbx, src, 4);
        uint32_t bgr = __builtin_bswap32(rgbx) >> 8;   // bytes b, g, r, 0
        std::memcpy(dst, &bgr, 4);
#else
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
#endif
    }
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels per byte shuffle. Each store writes 16 bytes of which 12 are
// pixels; it stops while those 16 bytes still lie inside the row.
__attribute__((target("ssse3"))) void storeLine24Shuffle(uint8_t* dst, const uint8_t* src, uint32_t width)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    uint32_t i = 0;
    for (; i + 6 <= width; i += 4) {
        __m128i rgbx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(rgbx, order));
    }
    storeLine24Scalar(dst + 3 * i, src + 4 * i, width - i);
}

void storeLine24(uint8_t* dst, const uint8_t* src, uint32_t width)
{
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle)
        storeLine24Shuffle(dst, src, width);
    else
        storeLine24Scalar(dst, src, width);
}
#else
void storeLine24(uint8_t* dst, const uint8_t* src, uint32_t width)
{
    storeLine24Scalar(dst, src, width);
}
#endif

void storeLine32(uint8_t* dst, const uint8_t* src, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i, dst += 4, src += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
}

} // namespace

int cFormatJPEG::load(cStream* stream)
{
    reset();
    if (detectJPEG(stream) != 1)
        return -1;

    // The rest of the stream, which the detector left at its start.
    uint32_t total = uint32_t(stream->getSize());
    uint32_t at = uint32_t(stream->tell());
    uint32_t length = at < total ? total - at : 0;
    uint8_t* file = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    if (!file)
        return -1;
    stream->read(file, int(length));

    cJPEGSource source(file, length);
    int result = -1;
    {
        cJPEGDecoder decoder(&source, JPEG_DECODER_STOP_AT_END);
        if (decoder.getError() != 0) {
            std::printf("Warning cFormatJPEG::load() error\n");
        } else if (decoder.getComponents() != 3 && decoder.getComponents() != 4) {
            std::printf("Warning cFormatJPEG::load() bad BPP\n");
        } else if (decoder.start() != 0) {
            std::printf("Warning cFormatJPEG::load() error\n");
        } else {
            width = decoder.getWidth();
            height = decoder.getHeight();
            bpp = 8 * uint32_t(decoder.getComponents());
            uint64_t pixels = uint64_t(width) * height;
            uint32_t pixelBytes = bpp / 8;
            // Rows that no line reaches must read as zero. A large picture
            // is taken zeroed, as fresh pages cost nothing until touched (a
            // small file claiming a huge size stays cheap); a smaller one
            // is zeroed afterwards only where lines are missing.
            size_t bytes = size_t(pixels) * pixelBytes;
            bool zeroed = bytes >= LARGE_PICTURE_BYTES;
            if (imageFits(width, height))
                data = static_cast<uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes));
            if (!data) {
                std::printf("Warning cFormatJPEG::load() error\n");
            } else {
                size_t rowBytes = size_t(width) * pixelBytes;
                uint32_t received = 0;
                uint8_t* line = nullptr;
                int lineBytes = 0;
                while (decoder.readLine(&line, &lineBytes) == 0) {
                    if (received < height) {
                        uint8_t* row = data + size_t(height - 1 - received) * rowBytes;
                        if (pixelBytes == 3)
                            storeLine24(row, line, width);
                        else
                            storeLine32(row, line, width);
                    }
                    ++received;
                }
                // Rows that no line reached are the first rows in memory, as
                // lines fill from the last row down.
                if (received < height && !zeroed)
                    std::memset(data, 0, size_t(height - received) * rowBytes);
                if (received != height)
                    std::printf("error: decoded %i lines (%i %i) %i\n", int(received), int(width),
                                int(height), decoder.getError());
                result = 0;
            }
        }
    }
    std::free(file);
    if (result != 0)
        reset();
    return result;
}
