// format.h - decoded pictures and the image dispatch.
//
// decodeImage(stream) recognises a picture by its content and decodes it into
// a cFormat owned by the caller, or returns null. The detectors are tried in a
// fixed order (TGA, JPEG, BMP, PNG, GIF); the first format whose detector
// accepts and whose load succeeds wins. The picture keeps no reference to the
// stream.
//
// Pixel layout of every true-colour format (BMP, TGA 24/32, PNG, JPEG): rows
// packed without gaps, width * bpp/8 bytes each, the bottom row of the picture
// first, each pixel blue, green, red (then alpha when bpp is 32). 8- and 16-bit
// TGA pictures deliver their stored values (colour-mapped ones their indices).
// A GIF decodes into frames of palette indices (image/gif.h): it answers its
// screen size, bpp 8 and no pixel data.
//
// Each detector reads its header at the current position and seeks back, so
// the position is unchanged; it returns 1 when the content looks like its
// format and -1 otherwise (also for a null or empty stream). load() returns 0
// or -1 and never reads or writes outside its buffers, whatever the bytes.
#pragma once
#include <cstdint>

#include "fx/format.h"

class cStream;

// The budget of every decoder, checked before anything is allocated: each
// side of a picture at most IMAGE_MAX_SIDE, and at most the pixel budget per
// file over all its frames (IMAGE_MAX_PIXELS: eight times the largest
// texture, or 256 GIF frames of 256 x 256). What a decoder touches besides the
// picture (row tables, the libraries' buffers) is bounded by the same sizes.
// A file over budget is refused like any file that does not decode.
constexpr uint32_t IMAGE_MAX_SIDE = 8192;
constexpr uint64_t IMAGE_MAX_PIXELS = 32ull * 1024 * 1024;

// Sets a smaller pixel budget (fuzzing, tests); 0 or anything above
// IMAGE_MAX_PIXELS restores IMAGE_MAX_PIXELS.
void setImagePixelBudget(uint64_t pixels);
uint64_t getImagePixelBudget();

// Whether a picture of width x height fits the budget: both sides 1 to
// IMAGE_MAX_SIDE and the pixels within the budget.
bool imageFits(uint64_t width, uint64_t height);

// The sides a texture takes: powers of two from TEXTURE_SIDE_MIN to
// TEXTURE_SIDE_MAX.
constexpr uint32_t TEXTURE_SIDE_MIN = 8;
constexpr uint32_t TEXTURE_SIDE_MAX = 2048;

// The texture side for a picture side: the nearest power of two (the larger
// one when both are as near), within TEXTURE_SIDE_MIN..TEXTURE_SIDE_MAX.
uint32_t textureSideFor(uint32_t side);

// Resamples a 24- or 32-bit picture to width x height by area averaging
// (every channel, alpha too, rounded to the nearest value); rows keep their
// order. False, with the picture unchanged, for another depth, a picture
// without pixels, a side of 0, or when memory runs out.
bool scalePicture(cFormat& picture, uint32_t width, uint32_t height);

class cFormatTGA : public cFormat {
public:
    int load(cStream* stream) override;
};

class cFormatBMP : public cFormat {
public:
    int load(cStream* stream) override;
};

class cFormatPNG : public cFormat {
public:
    int load(cStream* stream) override;
};

class cFormatJPEG : public cFormat {
public:
    int load(cStream* stream) override;
};

int detectTGA(cStream* stream);
int detectJPEG(cStream* stream);
int detectBMP(cStream* stream);
int detectPNG(cStream* stream);
int detectGIF(cStream* stream);

cFormat* decodeImage(cStream* stream);
