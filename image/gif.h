// gif.h - GIF pictures (87a and 89a) as frames of palette indices.
//
// decodeImage() makes a cFormatGIF for content starting "GIF87a" or "GIF89a"
// (it is the last format tried). load() decodes every image of the file into
// a cGIFFrame: its place on the logical screen, its size, its own colour
// table when it has one, its indices (rows top to bottom as stored; the
// interlace flag is not applied) and its transparent index from the graphic
// control extension before it. The file's global colour table is `palette`.
// Through cFormat a GIF answers its screen size, bpp 8 and no pixel data.
//
// Promises, whatever the file holds: the decoder never reads or writes
// outside its buffers; at most GIF_MAX_FRAMES frames are kept (later images
// are passed over); a frame of width or height 0 has no indices; a file whose
// screen or any kept frame has a side over IMAGE_MAX_SIDE, or whose kept
// frames hold more indices than the pixel budget (format.h), is refused
// before the frame is allocated; damaged image data ends that image, its
// remaining indices stay 0, and decoding goes on with the next block. A
// truncated file keeps the frames read so far. load() returns -1 for a wrong
// signature or a file over budget.
#pragma once
#include "image/format.h"

#include <cstdint>

constexpr int GIF_MAX_FRAMES = 256;

class cGIFFrame {
public:
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasPalette = false;
    uint8_t palette[256 * 3] = {};    // red, green, blue; filled when hasPalette
    uint8_t* indices = nullptr;       // owned; width * height, or null
    int32_t transparent = -1;         // transparent index, or -1 for none

    cGIFFrame() = default;
    ~cGIFFrame();
    cGIFFrame(const cGIFFrame&) = delete;
    cGIFFrame& operator=(const cGIFFrame&) = delete;
};

class cFormatGIF : public cFormat {
public:
    uint8_t palette[256 * 3] = {};    // global table, red, green, blue
    int32_t frameCount = 0;
    cGIFFrame* currentFrame = nullptr;
    cGIFFrame* frames[GIF_MAX_FRAMES] = {};   // owned
    cStream* stream = nullptr;        // set only while load() runs
    bool hasControl = false;          // a graphic control block since the last image
    uint8_t* control = nullptr;       // owned: flags, delay (16 bits), transparent index

    cFormatGIF();
    ~cFormatGIF() override;
    int load(cStream* stream) override;
    uint32_t getBpp() override;
};

int detectGIF(cStream* stream);
