// The JPEG format: JFIF files decoded by cJPEGDecoder into the picture layout
// of format.h (bottom row first, blue, green, red, and a fourth byte of 255 for
// four-component files).
#include "image/format.h"
#include "image/jpeg_decoder.h"
#include "image/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Line pixels are red, green, blue, x; picture pixels blue, green, red.
void storeLine24(uint8_t* dst, const uint8_t* src, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i, dst += 3, src += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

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
            if (pixels != 0 && pixels <= IMAGE_MAX_PIXELS)
                data = static_cast<uint8_t*>(std::calloc(size_t(pixels) * pixelBytes, 1));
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
