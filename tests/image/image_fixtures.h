// Helpers for the image tests: writers for BMP, TGA and GIF bytes, the
// reference decoders (stb_image, giflib) over memory, and our decoder over
// memory. Pictures are plain byte vectors.
#pragma once
#include "image/format.h"
#include "image/gif.h"
#include "platform/stream.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void put32(Bytes& b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A deterministic byte pattern (xorshift), different per seed.
inline Bytes noise(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = uint8_t(x >> 11);
    }
    return out;
}

// Decodes bytes with our dispatch.
inline std::unique_ptr<cFormat> decodeBytes(const Bytes& bytes)
{
    cDataFile stream(bytes.data(), int(bytes.size()));
    return std::unique_ptr<cFormat>(decodeImage(&stream));
}

// BMP: `rows` holds `height` rows of width * bits/8 bytes in file order
// (bottom row first); fill bytes are added. The height field may be given
// apart from the row count (e.g. negative).
inline Bytes makeBMP(int32_t width, int32_t heightField, int bits, const Bytes& rows)
{
    size_t rowBytes = size_t(width) * (bits / 8);
    size_t stride = (rowBytes + 3) & ~size_t(3);
    size_t count = rowBytes ? rows.size() / rowBytes : 0;
    Bytes b(54 + stride * count, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, uint32_t(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, uint32_t(width));
    put32(b, 22, uint32_t(heightField));
    put16(b, 26, 1);
    put16(b, 28, uint32_t(bits));
    for (size_t y = 0; y < count; ++y)
        std::memcpy(&b[54 + y * stride], &rows[y * rowBytes], rowBytes);
    return b;
}

// TGA: 18-byte header, optional ID and colour map, then `payload` as is.
struct TgaLayout {
    int type = 2;
    int width = 1;
    int height = 1;
    int depth = 24;
    int descriptor = 0;
    Bytes id;
    int mapType = 0;
    int mapLength = 0;
    int mapEntryBits = 0;
    Bytes map;   // mapLength entries of mapEntryBits/8 bytes
};

inline Bytes makeTGA(const TgaLayout& s, const Bytes& payload)
{
    Bytes b(18, 0);
    b[0] = uint8_t(s.id.size());
    b[1] = uint8_t(s.mapType);
    b[2] = uint8_t(s.type);
    put16(b, 5, uint32_t(s.mapLength));
    b[7] = uint8_t(s.mapEntryBits);
    put16(b, 12, uint32_t(s.width));
    put16(b, 14, uint32_t(s.height));
    b[16] = uint8_t(s.depth);
    b[17] = uint8_t(s.descriptor);
    b.insert(b.end(), s.id.begin(), s.id.end());
    b.insert(b.end(), s.map.begin(), s.map.end());
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Run-length TGA pixel data: runs of equal pixels as run packets, the pixels
// between them as raw packets, each packet at most 128 pixels.
inline Bytes packRunsTGA(const Bytes& pixels, size_t pixelBytes)
{
    Bytes b;
    size_t count = pixels.size() / pixelBytes;
    auto same = [&](size_t a, size_t c) {
        return std::memcmp(&pixels[a * pixelBytes], &pixels[c * pixelBytes], pixelBytes) == 0;
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run > 1) {
            b.push_back(uint8_t(0x80 | (run - 1)));
            b.insert(b.end(), &pixels[i * pixelBytes], &pixels[i * pixelBytes] + pixelBytes);
            i += run;
            continue;
        }
        size_t raw = 1;
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        b.push_back(uint8_t(raw - 1));
        b.insert(b.end(), &pixels[i * pixelBytes], &pixels[(i + raw) * pixelBytes]);
        i += raw;
    }
    return b;
}

// stb_image over memory (compiled once, in decode_reference.cpp): top-down,
// red-green-blue(-alpha) with `channels` channels (0: as stored).
struct StbPicture {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
    bool ok = false;
};
StbPicture stbDecode(const Bytes& bytes, int channels);

// GIF writing through giflib's encoder.
struct GifImage {
    int left = 0, top = 0, width = 1, height = 1;
    Bytes indices;
    std::vector<uint8_t> localPalette;   // r,g,b triples; empty: none
    int transparent = -1;                // >= 0: graphic control before it
    bool interlaced = false;             // indices are then in stored order
};

struct GifLayout {
    bool gif89 = false;
    int width = 1, height = 1;
    std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};   // r,g,b triples
    bool netscapeLoop = false;
    std::vector<GifImage> images;
};

inline int gifWrite(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

inline ColorMapObject* gifMap(const std::vector<uint8_t>& rgb)
{
    int count = int(rgb.size() / 3);
    int size = 2;
    while (size < count)
        size *= 2;
    std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
    for (int i = 0; i < count; ++i)
        colours[size_t(i)] = GifColorType{rgb[size_t(3 * i)], rgb[size_t(3 * i + 1)], rgb[size_t(3 * i + 2)]};
    return GifMakeMapObject(size, colours.data());
}

inline Bytes makeGIF(const GifLayout& s)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &error);
    if (!gif)
        return out;
    EGifSetGifVersion(gif, s.gif89);
    ColorMapObject* global = gifMap(s.palette);
    EGifPutScreenDesc(gif, s.width, s.height, 8, 0, global);
    GifFreeMapObject(global);
    if (s.netscapeLoop) {
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        unsigned char loop[3] = {1, 0, 0};
        EGifPutExtensionBlock(gif, 3, loop);
        unsigned char extra[5] = {0x21, 0x2C, 0x3B, 0xF9, 0x00};   // block-like bytes inside the data
        EGifPutExtensionBlock(gif, 5, extra);
        EGifPutExtensionTrailer(gif);
    }
    for (const GifImage& image : s.images) {
        if (image.transparent >= 0) {
            unsigned char control[4] = {0x01, 10, 0, uint8_t(image.transparent)};
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        }
        ColorMapObject* local = image.localPalette.empty() ? nullptr : gifMap(image.localPalette);
        EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced, local);
        if (local)
            GifFreeMapObject(local);
        for (int y = 0; y < image.height; ++y)
            EGifPutLine(gif, const_cast<GifPixelType*>(&image.indices[size_t(y * image.width)]), image.width);
        // giflib keeps its copy of the local table until the next image
        // descriptor, which drops it unfreed when that image has none.
        if (gif->Image.ColorMap) {
            GifFreeMapObject(gif->Image.ColorMap);
            gif->Image.ColorMap = nullptr;
        }
    }
    EGifCloseFile(gif, &error);
    return out;
}

// giflib's decoder over memory: DGifSlurp. Null when giflib refuses.
struct GifReadState {
    const Bytes* bytes;
    size_t at;
};

inline int gifRead(GifFileType* gif, GifByteType* dst, int length)
{
    auto* state = static_cast<GifReadState*>(gif->UserData);
    size_t left = state->bytes->size() - state->at;
    size_t n = size_t(length) < left ? size_t(length) : left;
    std::memcpy(dst, state->bytes->data() + state->at, n);
    state->at += n;
    return int(n);
}

struct GifSlurp {
    GifReadState state;
    GifFileType* gif = nullptr;
    bool ok = false;
    explicit GifSlurp(const Bytes& bytes) : state{&bytes, 0}
    {
        int error = 0;
        gif = DGifOpen(&state, gifRead, &error);
        ok = gif && DGifSlurp(gif) == GIF_OK;
    }
    ~GifSlurp()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

// Packs codes of varying width least significant bit first into GIF image
// data (minimum code size byte, sub-blocks of up to 255 bytes, terminator).
struct CodeWriter {
    Bytes bits;
    uint32_t accumulator = 0;
    int held = 0;
    void put(int code, int size)
    {
        accumulator |= uint32_t(code) << held;
        held += size;
        while (held >= 8) {
            bits.push_back(uint8_t(accumulator));
            accumulator >>= 8;
            held -= 8;
        }
    }
    Bytes imageData(int minCodeSize, size_t blockSize = 255)
    {
        if (held)
            bits.push_back(uint8_t(accumulator));
        held = 0;
        Bytes out{uint8_t(minCodeSize)};
        for (size_t at = 0; at < bits.size(); at += blockSize) {
            size_t n = std::min(blockSize, bits.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), bits.begin() + long(at), bits.begin() + long(at + n));
        }
        out.push_back(0);
        return out;
    }
};

// A GIF89a with a 4-colour global table and one image whose data is given.
inline Bytes gifWithData(int width, int height, const Bytes& imageData, const Bytes& tail = {0x3B})
{
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x81, 0, 0};
    put16(b, 6, uint32_t(width));
    put16(b, 8, uint32_t(height));
    for (int i = 0; i < 4; ++i)
        b.insert(b.end(), {uint8_t(i * 60), uint8_t(i * 20), uint8_t(255 - i * 60)});
    Bytes descriptor = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    put16(descriptor, 5, uint32_t(width));
    put16(descriptor, 7, uint32_t(height));
    b.insert(b.end(), descriptor.begin(), descriptor.end());
    b.insert(b.end(), imageData.begin(), imageData.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Our bottom-up blue-green-red(-alpha) picture as stb lays it out: top-down,
// red-green-blue(-alpha).
inline Bytes asTopDownRGB(const cFormat& picture)
{
    size_t channels = picture.bpp / 8;
    size_t rowBytes = picture.width * channels;
    Bytes out(rowBytes * picture.height);
    for (size_t y = 0; y < picture.height; ++y) {
        const uint8_t* src = picture.data + (picture.height - 1 - y) * rowBytes;
        uint8_t* dst = &out[y * rowBytes];
        for (size_t x = 0; x < picture.width; ++x) {
            for (size_t c = 0; c < channels; ++c)
                dst[x * channels + c] = src[x * channels + c];
            if (channels >= 3)
                std::swap(dst[x * channels], dst[x * channels + 2]);
        }
    }
    return out;
}
