// audio.h - the audio output device, a shared library of its own so that the
// host and the effect plug-ins that play music share one device.
//
// audioInit(device, frequency, flags, window, id) opens the output: device 1
// is the default real output (SDL's default playback device), device 0 is
// the silent device, which always opens and plays nothing. It returns true
// on success and false when the device cannot be opened or a device is
// already open (audioFree first). audioStop() halts output; audioFree()
// closes the device. Both are harmless without an open device.
// The playing side comes later. One thread.
#pragma once
#include <cstdint>

#if defined(__GNUC__)
#define TESSARY_AUDIO_API __attribute__((visibility("default")))
#else
#define TESSARY_AUDIO_API
#endif

enum : int {
    AUDIO_DEVICE_SILENT = 0,
    AUDIO_DEVICE_DEFAULT = 1,
};

enum cAudioState : int {
    AUDIO_CLOSED = 0,   // no device open
    AUDIO_SILENT = 1,   // "no sound": the silent device
    AUDIO_OPEN = 2,     // a real output device
};

TESSARY_AUDIO_API bool audioInit(int device, uint32_t frequency, uint32_t flags, void* window, const void* id);
TESSARY_AUDIO_API bool audioStop();
TESSARY_AUDIO_API bool audioFree();
TESSARY_AUDIO_API cAudioState audioState();
TESSARY_AUDIO_API uint32_t audioFrequency();   // of the open device; 0 when closed
