// The output device: opens SDL's playback device with a callback that mixes
// every playing music stream.
#include "platform/audio/audio.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/decoder.h"
#include "platform/log.h"

namespace {

cAudioState state = AUDIO_CLOSED;

// ALSA's error handler, which otherwise prints its own lines on stderr when
// SDL tries a device that is not there.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// SDL loads the ALSA library itself when it tries that driver: loading it
// first (it stays loaded) lets its error handler be set to one that says
// nothing. The reason a device fails reaches the log through SDL_GetError.
void silenceSoundLibraries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa)
        return;
    using tHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using tSetHandler = int (*)(tHandler);
    auto set = reinterpret_cast<tSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set)
        set(quietAlsa);
}

void logNoDevice()
{
    const char* why = SDL_GetError();
    getLog()->print("ERROR audio: no output device could be opened (%s); the music is silent",
                    why && *why ? why : "no reason given");
}

// Runs on SDL's audio thread with the device locked.
void mixStreams(void*, Uint8* stream, int length)
{
    cAudioShared& shared = audioShared();
    int frames = length / 4;
    shared.mix.assign(size_t(frames) * 2, 0);
    shared.part.resize(size_t(frames) * 2);
    for (cMusic* music : shared.streams) {
        if (!music->playing)
            continue;
        int made = musicPull(music, shared.part.data(), frames);
        for (int i = 0; i < made * 2; ++i)
            shared.mix[size_t(i)] += shared.part[size_t(i)];
    }
    auto* out = reinterpret_cast<int16_t*>(stream);
    for (int i = 0; i < frames * 2; ++i)
        out[i] = int16_t(std::clamp<int32_t>(shared.mix[size_t(i)], -32768, 32767));
    std::memset(stream + frames * 4, 0, size_t(length - frames * 4));
}

} // namespace

cAudioShared& audioShared()
{
    static cAudioShared shared;
    return shared;
}

bool audioInit(int device, uint32_t freq, uint32_t, void*, const void*)
{
    cAudioShared& shared = audioShared();
    if (state != AUDIO_CLOSED || freq < AUDIO_RATE_MIN || freq > AUDIO_RATE_MAX)
        return false;
    if (device == AUDIO_DEVICE_SILENT) {
        state = AUDIO_SILENT;
        shared.frequency = freq;
        return true;
    }
    if (device != AUDIO_DEVICE_DEFAULT)
        return false;
    silenceSoundLibraries();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logNoDevice();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(freq);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = mixStreams;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts, so the callback always gets 16-bit
    // stereo at the rate asked for.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        logNoDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    shared.frequency = uint32_t(have.freq);
    // Streams opened before the device follow its rate before it starts.
    for (cMusic* music : shared.streams)
        musicRetarget(music, have.freq);
    shared.device = id;
    SDL_PauseAudioDevice(id, 0);
    state = AUDIO_OPEN;
    return true;
}

bool audioStop()
{
    if (state == AUDIO_CLOSED)
        return false;
    if (audioShared().device)
        SDL_PauseAudioDevice(audioShared().device, 1);
    return true;
}

bool audioFree()
{
    cAudioShared& shared = audioShared();
    if (state == AUDIO_CLOSED)
        return false;
    if (shared.device) {
        SDL_CloseAudioDevice(shared.device);
        shared.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    state = AUDIO_CLOSED;
    shared.frequency = 0;
    return true;
}

cAudioState audioState()
{
    return state;
}

uint32_t audioFrequency()
{
    return audioShared().frequency;
}
