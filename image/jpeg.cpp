// The JPEG format: JFIF files decoded by cJPEGDecoder into the picture layout
// of format.h (bottom row first, blue, green, red, and a fourth byte of 255 for
// four-component files). Grey (one-component) files are expanded to 24-bit
// colour, the grey in blue, green and red.
#include "image/byte_reader.h"
#include "image/format.h"
#include "image/jpeg_decoder.h"
#include "platform/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int detectJPEG(cStream* stream)
{
    // Start-of-image and APP0 marker, the segment length, then the
    // identifier at offset 6; the stream must be longer than 16 bytes.
    uint8_t header[17];
    if (!peekHeader(stream, header, sizeof header))
        return -1;
    return std::memcmp(header + 6, "JFIF", 5) == 0 ? 1 : -1;
}

namespace {

constexpr size_t LARGE_PICTURE_BYTES = size_t(32) << 20;

// Rows handed to the decoder per call.
constexpr int LINE_BATCH = 16;

// Four-component lines are red, green, blue, x; picture pixels blue, green,
// red, then 255.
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
            // Tests pin this line's text: tests/image/jpeg_load_test.cpp.
            std::printf("Warning cFormatJPEG::load() error\n");
        } else if (decoder.getComponents() != 1 && decoder.getComponents() != 3 && decoder.getComponents() != 4) {
            // Tests pin this line's text: tests/image/jpeg_load_test.cpp.
            std::printf("Warning cFormatJPEG::load() bad BPP\n");
        } else if ((decoder.getComponents() != 4 && decoder.decodeIntoRows() != 0) || decoder.start() != 0) {
            // Tests pin this line's text: tests/image/jpeg_load_test.cpp.
            std::printf("Warning cFormatJPEG::load() error\n");
        } else {
            width = decoder.getWidth();
            height = decoder.getHeight();
            bpp = decoder.getComponents() == 4 ? 32 : 24;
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
                // Tests pin this line's text: tests/image/jpeg_load_test.cpp.
                std::printf("Warning cFormatJPEG::load() error\n");
            } else {
                size_t rowBytes = size_t(width) * pixelBytes;
                uint32_t received = 0;
                if (pixelBytes == 3) {
                    // Lines land in their rows as blue, green, red.
                    uint8_t* rows[LINE_BATCH];
                    while (received < height) {
                        int count = 0;
                        for (; count < LINE_BATCH && received + uint32_t(count) < height; ++count)
                            rows[count] = data + size_t(height - 1 - received - uint32_t(count)) * rowBytes;
                        int got = decoder.readRows(rows, count);
                        if (got <= 0)
                            break;
                        received += uint32_t(got);
                    }
                } else {
                    uint8_t* line = nullptr;
                    int lineBytes = 0;
                    while (decoder.readLine(&line, &lineBytes) == 0) {
                        if (received < height)
                            storeLine32(data + size_t(height - 1 - received) * rowBytes, line, width);
                        ++received;
                    }
                }
                // Rows that no line reached are the first rows in memory, as
                // lines fill from the last row down.
                if (received < height && !zeroed)
                    std::memset(data, 0, size_t(height - received) * rowBytes);
                if (received != height)
                    // Tests pin this line's text: tests/image/jpeg_load_test.cpp.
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
