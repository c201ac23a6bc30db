// Fuzz target: the editor link's message reader on arbitrary bytes, fed in
// two splits: after the editor's greeting, or (an odd first byte) as the
// greeting itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sync/link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cSyncLink link;
    link.start();
    link.request("a");
    link.request("camera:rot.y");
    std::string bytes = size > 0 && (data[0] & 1) ? std::string() : std::string("hello, demo!");
    bytes.append(reinterpret_cast<const char*>(data), size);
    const uint8_t* all = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t half = size > 1 ? data[1] % (bytes.size() + 1) : bytes.size() / 2;
    link.received(all, half);
    link.received(all + half, bytes.size() - half);
    cSyncEvent event;
    while (link.next(event)) {
    }
    for (size_t i = 0; i < link.trackCount(); ++i)
        trackValue(link.trackKeys(i), 1.5);
    return 0;
}
