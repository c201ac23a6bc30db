// Arbitrary bytes as a music file, through the streams the player and the
// offline renderer use (modules, Ogg Vorbis, WAV and everything FFmpeg's
// libraries decode): opening refuses or gives a stream that reads, seeks and
// ends within its budget; it never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    cMusic* music = musicOpenMemory(bytes, size, "fuzz");
    if (!music)
        return 0;
    std::vector<int16_t> out(4096 * 2);
    volatile int16_t sink = 0;
    // A little from the start, after seeks forwards and back, and past the end.
    double length = musicLength(music);
    for (double at : {-1.0, 0.0, length * 0.5, 0.01, length - 0.05, length + 1.0}) {
        musicSeek(music, at);
        for (int i = 0; i < 3; ++i) {
            int made = musicRead(music, out.data(), 4096);
            if (made <= 0)
                break;
            sink = sink + out[0] + out[size_t(made) * 2 - 1];
        }
        if (musicHeld(music) > MUSIC_HELD_MAX)
            __builtin_trap();
    }
    (void)sink;
    musicClose(music);
    return 0;
}
