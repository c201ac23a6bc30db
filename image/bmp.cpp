// Windows bitmaps: uncompressed, bottom-up, 24 or 32 bits per pixel, with the
// 14-byte file header followed by a 40-byte (or longer) information header.
#include "image/byte_reader.h"
#include "image/format.h"

#include <cstdlib>

namespace {

constexpr int BMP_HEADER_SIZE = 54;
constexpr int32_t BMP_MAX_SIDE = 2048;


bool headerAccepted(const uint8_t* h)
{
    int32_t width = int32_t(le32(h + 18));
    int32_t height = int32_t(le32(h + 22));   // negative: top-down, not taken
    uint16_t bits = le16(h + 28);
    return h[0] == 'B' && h[1] == 'M'
        && width >= 1 && width <= BMP_MAX_SIDE
        && height >= 1 && height <= BMP_MAX_SIDE
        && (bits == 24 || bits == 32)
        && le32(h + 30) == 0;
}

} // namespace

int detectBMP(cStream* stream)
{
    uint8_t header[BMP_HEADER_SIZE];
    return peekHeader(stream, header, sizeof header) && headerAccepted(header) ? 1 : -1;
}

int cFormatBMP::load(cStream* stream)
{
    reset();
    if (detectBMP(stream) != 1)
        return -1;
    uint8_t header[BMP_HEADER_SIZE];
    stream->read(header, BMP_HEADER_SIZE);
    uint32_t w = le32(header + 18);
    uint32_t h = le32(header + 22);
    uint32_t bits = le16(header + 28);

    uint64_t rowBytes = uint64_t(w) * (bits / 8);
    uint64_t total = rowBytes * h;
    if (!imageFits(w, h) || total > uint64_t(INT32_MAX))
        return -1;
    stream->seek(int32_t(le32(header + 10)), SEEK_FROM_START);
    // File rows are padded to a multiple of 4 bytes; the picture's are not.
    uint32_t fill = uint32_t((4 - rowBytes % 4) % 4);
    uint64_t fileBytes = (rowBytes + fill) * h;
    uint8_t* pixels = allocatePixels(size_t(total), bytesLeft(stream) < fileBytes ? 0 : size_t(total));
    if (!pixels)
        return -1;
    if (fill == 0) {
        readInto(stream, pixels, size_t(total));
    } else {
        for (uint32_t y = 0; y < h; ++y) {
            readInto(stream, pixels + y * rowBytes, size_t(rowBytes));
            stream->seek(int(fill), SEEK_FROM_HERE);
        }
    }
    width = w;
    height = h;
    bpp = bits;
    dataSize = int32_t(total);
    data = pixels;
    return 0;
}
