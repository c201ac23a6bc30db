// png_fixtures.h - PNG files made with libpng's encoder, and libpng used
// directly as the reference decoder, for tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

// Makes PNG files in memory with libpng's encoder and decodes such files with libpng to get
// reference pixels. makePngPicture fills a cPngPicture with packed rows, encodePng turns it into
// file bytes, and referenceDecodePng turns file bytes into blue-first rows. pngRowBytes sets the
// row length for both filling and encoding, so samples must hold that many bytes for each line.
// Reading and writing go through callbacks on byte vectors, and a libpng error jumps back to the
// last setjmp, which yields an empty file or false.
struct cPngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;   // colour type 3
    std::vector<uint8_t> alphas;      // tRNS: palette alphas
    bool rgbKey = false;              // tRNS for RGB: key colour (1, 2, 3)
    std::vector<uint8_t> samples;     // rows as stored, top row first
};

inline int pngChannels(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;   // palette
    }
}

inline size_t pngRowBytes(const cPngPicture& p)
{
    // Rows are packed and rounded up to whole bytes: five 2-bit palette pixels take 10 bits, and
    // (10 + 7) / 8 = 2.
    return (size_t(p.width) * pngChannels(p.colourType) * p.bitDepth + 7) / 8;
}

// A picture filled with pseudo-random samples (palette indices kept within
// the palette).
inline cPngPicture makePngPicture(uint32_t width, uint32_t height, int colourType, int bitDepth,
                                  bool interlaced, uint32_t seed = 1)
{
    cPngPicture p;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.bitDepth = bitDepth;
    p.interlaced = interlaced;
    // The sequence depends on the seed alone, so equal arguments give equal pictures.
    uint32_t state = seed * 2654435761u + 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        return uint8_t(state >> 24);
    };
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        int entries = 1 << (bitDepth < 8 ? bitDepth : 8);
        // Only 8-bit pictures reach this limit; smaller depths have at most 16 entries.
        if (entries > 200)
            entries = 200;
        // Braces evaluate from left to right, so the order of red, green and blue draws is fixed.
        for (int i = 0; i < entries; ++i)
            p.palette.push_back(png_color{next(), next(), next()});
        for (uint32_t y = 0; y < height; ++y) {
            // Starts at zero because pixels are merged in with OR, and unused bits at the row's
            // end stay zero.
            std::vector<uint8_t> row(pngRowBytes(p), 0);
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t index = next() % uint32_t(entries);
                uint32_t bit = x * uint32_t(bitDepth);
                // The leftmost pixel takes the highest bits. At 2 bits, x = 5 gives bit 10: byte
                // 1, shifted left by 8 - 2 - 2 = 4.
                row[bit / 8] |= uint8_t(index << (8 - bitDepth - bit % 8));
            }
            p.samples.insert(p.samples.end(), row.begin(), row.end());
        }
    } else {
        // Any byte is valid at any depth here, so the rows are filled without regard to pixel
        // borders.
        p.samples.resize(pngRowBytes(p) * height);
        for (uint8_t& b : p.samples)
            b = next();
    }
    return p;
}

namespace pngfixture {
inline void writeToVector(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Does nothing, but has to be there: given no flush function, libpng would use its own, which
// expects a FILE.
inline void flush(png_structp) {}
} // namespace pngfixture

inline std::vector<uint8_t> encodePng(const cPngPicture& p)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngfixture::writeToVector, pngfixture::flush);
    png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty())
        png_set_PLTE(png, info, p.palette.data(), int(p.palette.size()));
    if (!p.alphas.empty())
        png_set_tRNS(png, info, p.alphas.data(), int(p.alphas.size()), nullptr);
    // The key is for RGB pictures only; pixels of exactly this colour are marked transparent.
    if (p.rgbKey) {
        png_color_16 key{};
        key.red = 1;
        key.green = 2;
        key.blue = 3;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows(p.height);
    size_t rowBytes = pngRowBytes(p);
    // libpng takes rows through non-const pointers but does not change them while writing.
    for (uint32_t y = 0; y < p.height; ++y)
        rows[y] = const_cast<png_bytep>(p.samples.data() + y * rowBytes);
    // Given whole rows, this call makes all the passes of an interlaced picture itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace pngfixture {
struct cReader {
    const std::vector<uint8_t>* file;
    size_t at;
};
inline void readFromVector(png_structp png, png_bytep data, size_t length)
{
    auto* r = static_cast<cReader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below never runs past the end of the file.
    if (r->at + length > r->file->size())
        png_error(png, "end of data");
    std::memcpy(data, r->file->data() + r->at, length);
    r->at += length;
}
} // namespace pngfixture

// libpng's own high-level read: 8-bit channels (high byte kept), samples
// unpacked, blue first; palette pictures expanded to colours (and alpha when
// the file has a tRNS chunk), grey ones to colour (grey samples of 1 to 4
// bits scaled to 8). Rows top first. Returns false on a libpng error.
inline bool referenceDecodePng(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels,
                               uint32_t& width, uint32_t& height, uint32_t& channels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    pngfixture::cReader reader{&file, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, pngfixture::readFromVector);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    // Palette pictures have the colour bit set too, so they don't count as grey.
    const bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    // Expansion is asked for palette and grey only. An RGB picture with a key colour therefore
    // stays at three channels, and its key does not become alpha.
    const int transforms = PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_BGR |
                           (colourType == PNG_COLOR_TYPE_PALETTE || grey ? PNG_TRANSFORM_EXPAND : 0) |
                           (grey ? PNG_TRANSFORM_GRAY_TO_RGB : 0);
    // png_read_png wants to start from the signature: read again from scratch.
    png_destroy_read_struct(&png, &info, nullptr);
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    info = png_create_info_struct(png);
    reader.at = 0;
    // The jump target belongs to the png structure, so the new one needs its own setjmp.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, pngfixture::readFromVector);
    png_read_png(png, info, transforms, nullptr);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Read after the transforms, so this is the delivered count: a palette picture gives 3, or 4
    // with a tRNS chunk.
    channels = png_get_channels(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    pixels.clear();
    // The rows belong to libpng and go away with its structures, so they are copied first.
    for (uint32_t y = 0; y < height; ++y)
        pixels.insert(pixels.end(), rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}
