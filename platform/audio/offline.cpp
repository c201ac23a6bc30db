// The pull of an offline renderer: the silent device's output, mixed on the
// caller's thread in the caller's own steps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/decoder.h"

bool audioRenderMix(int16_t* stereo, int frames)
{
    if (!stereo || frames <= 0)
        return false;
    std::memset(stereo, 0, size_t(frames) * 4);
    if (audioState() != AUDIO_SILENT)
        return false;
    cAudioShared& shared = audioShared();
    std::vector<int32_t> mix(size_t(frames) * 2, 0);
    std::vector<int16_t> part(size_t(frames) * 2);
    for (cMusic* music : shared.streams) {
        if (!music->playing)
            continue;
        // A device in step with the clock is left alone; so is this pull.
        if (music->clockPending) {
            double at = music->base + double(music->delivered) / music->outputRate;
            if (!music->ended && std::fabs(at - music->clock) <= MUSIC_FOLLOW_TOLERANCE)
                music->clockPending = false;
        }
        int made = musicPull(music, part.data(), frames);
        for (int i = 0; i < made * 2; ++i)
            mix[size_t(i)] += part[size_t(i)];
    }
    for (int i = 0; i < frames * 2; ++i)
        stereo[i] = int16_t(std::clamp<int32_t>(mix[size_t(i)], -32768, 32767));
    return true;
}
