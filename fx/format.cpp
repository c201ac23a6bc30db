// cFormat's own members live in the SDK library, so that a plug-in can use
// and derive from the picture type the host hands out (cDemoHost::loadImage)
// with every symbol defined.
#include "fx/format.h"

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
