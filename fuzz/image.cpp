// Arbitrary bytes through the image dispatch: every loader must stay inside
// its buffers, refuse what it cannot hold and never hang.
#include "image/format.h"
#include "image/gif.h"
#include "platform/stream.h"

#include <cstddef>
#include <cstdint>

// Hostile headers claim the largest picture they may; a smaller budget keeps
// each run cheap without hiding any code path (every check is the same).
constexpr uint64_t FUZZ_PIXEL_BUDGET = 1u << 20;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setImagePixelBudget(FUZZ_PIXEL_BUDGET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size > (1u << 24))
        return 0;
    cDataFile stream(bytes, int(size));
    cFormat* picture = decodeImage(&stream);
    if (!picture)
        return 0;
    volatile uint32_t sink = picture->getWidth() + picture->getHeight() + picture->getBpp();
    if (const uint8_t* data = picture->getData(0)) {
        // Touch the first and last byte the picture claims to hold.
        if (picture->dataSize > 0)
            sink = sink + data[0] + data[picture->dataSize - 1];
    }
    // What the texture code does with a picture of other sides.
    if (picture->getData(0) && (picture->bpp == 24 || picture->bpp == 32) &&
        scalePicture(*picture, textureSideFor(picture->width), textureSideFor(picture->height))) {
        size_t bytes = size_t(picture->width) * picture->height * (picture->bpp / 8);
        sink = sink + picture->getData(0)[0] + picture->getData(0)[bytes - 1];
    }
    if (auto* gif = dynamic_cast<cFormatGIF*>(picture)) {
        for (int i = 0; i < gif->frameCount; ++i) {
            const cGIFFrame* frame = gif->frames[i];
            size_t count = size_t(frame->width) * frame->height;
            if (frame->indices && count)
                sink = sink + frame->indices[0] + frame->indices[count - 1] + frame->indices[count / 2];
            sink = sink + uint32_t(frame->transparent);
        }
    }
    (void)sink;
    delete picture;
    return 0;
}
