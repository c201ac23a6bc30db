#include "image/format.h"
#include "image/gif.h"
#include "platform/stream.h"

#include <new>

namespace {

// One row per format: the detector that recognises it and the factory that
// makes an empty picture of that format. Tried top to bottom.
struct cFormatEntry {
    int (*detect)(cStream* stream);
    cFormat* (*make)();
};

template <class T>
cFormat* makeFormat()
{
    return new (std::nothrow) T;
}

const cFormatEntry formatTable[] = {
    {detectTGA, makeFormat<cFormatTGA>},
    {detectJPEG, makeFormat<cFormatJPEG>},
    {detectBMP, makeFormat<cFormatBMP>},
    {detectPNG, makeFormat<cFormatPNG>},
    {detectGIF, makeFormat<cFormatGIF>},
};

} // namespace

cFormat* decodeImage(cStream* stream)
{
    if (!stream)
        return nullptr;
    int start = stream->tell();
    for (const cFormatEntry& entry : formatTable) {
        if (entry.detect(stream) != 1)
            continue;
        cFormat* picture = entry.make();
        if (!picture)
            return nullptr;
        if (picture->load(stream) == 0)
            return picture;
        delete picture;
        // A failed load leaves the stream anywhere; the next detector must
        // look at the same bytes as this one did.
        stream->seek(start, SEEK_FROM_START);
    }
    return nullptr;
}
