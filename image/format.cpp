#include "image/format.h"

#include <cstdlib>

cFormat::~cFormat()
{
    std::free(data);
}

uint32_t cFormat::getWidth() { return width; }
uint32_t cFormat::getHeight() { return height; }
uint32_t cFormat::getBpp() { return bpp; }
uint8_t* cFormat::getData(int) { return data; }

void cFormat::reset()
{
    std::free(data);
    data = nullptr;
    width = height = bpp = 0;
    dataSize = 0;
}

namespace {
uint64_t pixelBudget = IMAGE_MAX_PIXELS;
}

void setImagePixelBudget(uint64_t pixels)
{
    pixelBudget = (pixels == 0 || pixels > IMAGE_MAX_PIXELS) ? IMAGE_MAX_PIXELS : pixels;
}

uint64_t getImagePixelBudget()
{
    return pixelBudget;
}

bool imageFits(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height <= pixelBudget;
}
