/*
 * Holds one shared, adjustable pixel limit and tests picture sizes against it.
 */
#include "image/format.h"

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
    // Sides are checked first, so the product is at most 8192 * 8192 and cannot wrap.
    return width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE &&
           width * height <= pixelBudget;
}
