#include "platform/audio/audio.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

cAudioState state = AUDIO_CLOSED;
SDL_AudioDeviceID deviceId = 0;
uint32_t frequency = 0;

void silence(void*, Uint8* stream, int length)
{
    std::memset(stream, 0, size_t(length));
}

} // namespace

bool audioInit(int device, uint32_t freq, uint32_t, void*, const void*)
{
    if (state != AUDIO_CLOSED || freq == 0)
        return false;
    if (device == AUDIO_DEVICE_SILENT) {
        state = AUDIO_SILENT;
        frequency = freq;
        return true;
    }
    if (device != AUDIO_DEVICE_DEFAULT)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = int(freq);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = silence;
    SDL_AudioSpec have{};
    deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (deviceId == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(deviceId, 0);
    state = AUDIO_OPEN;
    frequency = uint32_t(have.freq);
    return true;
}

bool audioStop()
{
    if (state == AUDIO_CLOSED)
        return false;
    if (deviceId)
        SDL_PauseAudioDevice(deviceId, 1);
    return true;
}

bool audioFree()
{
    if (state == AUDIO_CLOSED)
        return false;
    if (deviceId) {
        SDL_CloseAudioDevice(deviceId);
        deviceId = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state = AUDIO_CLOSED;
    frequency = 0;
    return true;
}

cAudioState audioState()
{
    return state;
}

uint32_t audioFrequency()
{
    return frequency;
}
