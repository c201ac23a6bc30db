// Arbitrary bytes as a video file, through the reader the video effect uses:
// our I/O over the data file, the same demuxers, the worker that decodes
// ahead. Whatever the bytes, opening refuses or gives a source whose frames
// come, end, or stall and are let go of; it never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "video_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    std::string error;
    cVideoLimits limits;
    limits.aheadFrames = 2;
    // Small textures keep each run cheap; the scaling is the same code.
    std::unique_ptr<cVideoSource> source =
        cVideoSource::open(std::make_unique<cDataFile>(bytes, int(size)), bytes[0] & 1, limits, &error, 16, 16);
    if (!source)
        return 0;
    volatile uint8_t sink = 0;
    for (int64_t index : {0, 3, 1, 40, 7}) {
        cVideoFrame frame = source->want(index, cVideoWait::ALWAYS, 2.0);
        if (frame.pixels)
            sink = sink + frame.pixels[0] + frame.pixels[16 * 16 * 4 - 1];
    }
    (void)sink;
    return 0;
}
