// format.h - a decoded picture, as the host hands it to effects.
//
// cDemoHost::loadImage returns a cFormat that the caller owns and deletes.
// Pixels are rows packed without gaps, width * bpp/8 bytes each, the bottom
// row of the picture first, each pixel blue, green, red (then alpha at 32
// bits). A GIF decodes into frames of palette indices: it answers its screen
// size, bpp 8 and no pixel data, so effects that want colours skip it.
//
// The class's own members are in the SDK library, so a plug-in links with
// every symbol of it defined, also when it derives a type of its own from it.
#pragma once
#include <cstdint>

class cStream;

class cFormat {
public:
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    int32_t dataSize = 0;     // filled by BMP and TGA only
    uint8_t* data = nullptr;  // owned; null until a load succeeds

    cFormat() = default;
    cFormat(const cFormat&) = delete;
    cFormat& operator=(const cFormat&) = delete;
    virtual ~cFormat();
    virtual int load(cStream* stream) = 0;
    virtual uint32_t getWidth();
    virtual uint32_t getHeight();
    virtual uint32_t getBpp();
    virtual uint8_t* getData(int index);   // the index is ignored

protected:
    // Frees the pixels and zeroes width, height, bpp and dataSize.
    void reset();
};
