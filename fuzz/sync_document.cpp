// Fuzz target: the sync editor's document reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<cSyncTrack> tracks;
    std::string error;
    if (readSyncDocument(reinterpret_cast<const char*>(data), size, &tracks, &error))
        for (const cSyncTrack& track : tracks)
            trackValue(track.keys, double(track.keys.size()) * 0.5);
    return 0;
}
