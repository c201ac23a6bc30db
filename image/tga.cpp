// Truevision TGA: uncompressed (types 1, 2, 3) and run-length (9, 10, 11)
// pictures of 8, 16, 24 or 32 bits. Colour-mapped pictures deliver their
// indices; rows and bytes stay as stored.
#include "image/byte_reader.h"
#include "image/format.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int TGA_HEADER_SIZE = 18;
constexpr int TGA_MAX_SIDE = 4096;


bool headerAccepted(const uint8_t* h)
{
    int width = int16_t(le16(h + 12));
    int height = int16_t(le16(h + 14));
    uint8_t type = h[2];
    uint8_t depth = h[16];
    return width >= 1 && width <= TGA_MAX_SIDE
        && height >= 1 && height <= TGA_MAX_SIDE
        && (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)
        && (depth == 8 || depth == 16 || depth == 24 || depth == 32);
}

// Run-length packets: a header byte, then one pixel repeated (bit 0x80) or
// (header & 0x7F) + 1 literal pixels. Packets run on across row ends; one
// that would pass the end of the picture is cut there. When the stream ends
// early the rest of the picture stays zero.
void unpackRuns(cStream* stream, uint8_t* out, size_t total, size_t pixelBytes)
{
    cByteReader reader(stream);
    size_t at = 0;
    while (at < total) {
        int packet = reader.next();
        if (packet < 0)
            return;
        size_t bytes = (size_t(packet & 0x7F) + 1) * pixelBytes;
        if (bytes > total - at)
            bytes = total - at;
        if (packet & 0x80) {
            uint8_t pixel[4] = {};
            reader.read(pixel, pixelBytes);
            if (pixelBytes == 1) {
                std::memset(out + at, pixel[0], bytes);
            } else {
                // One pixel, then double what is written until the run is full.
                size_t first = bytes < pixelBytes ? bytes : pixelBytes;
                std::memcpy(out + at, pixel, first);
                for (size_t done = first; done < bytes;) {
                    size_t n = done < bytes - done ? done : bytes - done;
                    std::memcpy(out + at + done, out + at, n);
                    done += n;
                }
            }
        } else if (reader.read(out + at, bytes) < bytes) {
            return;
        }
        at += bytes;
    }
}

} // namespace

int detectTGA(cStream* stream)
{
    uint8_t header[TGA_HEADER_SIZE];
    return peekHeader(stream, header, sizeof header) && headerAccepted(header) ? 1 : -1;
}

int cFormatTGA::load(cStream* stream)
{
    reset();
    if (!stream)
        return -1;
    uint8_t header[TGA_HEADER_SIZE];
    readOrZero(stream, header, TGA_HEADER_SIZE);
    // The load is also reached without the detector (a direct call), so the
    // sizes, type and depth are held to the same limits here.
    if (!headerAccepted(header))
        return -1;
    uint32_t w = uint32_t(int16_t(le16(header + 12)));
    uint32_t h = uint32_t(int16_t(le16(header + 14)));
    uint32_t bits = header[16];
    uint8_t type = header[2];

    stream->seek(header[0], SEEK_FROM_HERE);   // image ID
    if (header[1] != 0) {
        // The colour map is passed over; colour-mapped pictures keep indices.
        uint32_t entries = le16(header + 5);
        uint32_t entryBytes = header[7] / 8u;
        if (entries >= 1 && (entryBytes < 2 || entryBytes > 4))
            return -1;
        stream->seek(int(entries * entryBytes), SEEK_FROM_HERE);
    }

    uint64_t total = uint64_t(w) * h * (bits / 8);
    if (!imageFits(w, h) || total > uint64_t(INT32_MAX))
        return -1;
    // Run-length pictures and short files leave parts unwritten, which must
    // read as zeros.
    size_t have = type >= 9 ? 0 : bytesLeft(stream);
    uint8_t* pixels = allocatePixels(size_t(total), have);
    if (!pixels)
        return -1;
    if (type >= 9)
        unpackRuns(stream, pixels, size_t(total), bits / 8);
    else
        readInto(stream, pixels, size_t(total));

    width = w;
    height = h;
    bpp = bits;
    dataSize = int32_t(total);
    data = pixels;
    return 0;
}
