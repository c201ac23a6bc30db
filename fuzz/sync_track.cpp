// Fuzz target: the binary track file reader on arbitrary bytes; what it
// accepts must write back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sync/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<cTrackKey> keys;
    std::string error;
    if (!readTrackFile(data, size, &keys, &error))
        return 0;
    std::string back = trackFileBytes(keys);
    if (back.size() != size || std::memcmp(back.data(), data, size) != 0)
        std::abort();
    trackValue(keys, 3.5);
    return 0;
}
