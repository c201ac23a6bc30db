// decoder.h - private to the audio library: the decoders behind a music
// stream and the state the device and the streams share.
//
// A decoder turns the bytes of one music file into PCM in its own format
// (rate, channels, sample type as an SDL audio format); the stream converts
// that to the device's 16-bit stereo. A decoder reports the rate its file
// claims, whatever it is; the stream refuses rates outside the sane range.
// Decoders are picked by content:
// "OggS" is Ogg Vorbis, "RIFF....WAVE" is WAV, anything else is offered to
// libopenmpt as a tracker module; what none of them takes (and Ogg or WAV
// they refuse: Opus, compressed WAV) is offered to FFmpeg's libraries (MP3,
// FLAC, Opus, AAC in MP4/M4A, ...).
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cDecoder {
public:
    virtual ~cDecoder() = default;
    // The PCM the decoder produces.
    SDL_AudioFormat format = AUDIO_S16SYS;
    int channels = 2;
    int rate = 44100;
    // Fills up to `bytes` bytes (whole frames); 0 at the end of the music.
    virtual int read(uint8_t* out, int bytes) = 0;
    // Moves to that time (clamped to the music); the time it landed on.
    virtual double seek(double seconds) = 0;
    virtual double length() = 0;
    virtual const char* kind() = 0;
    // Decoders that render at any rate (modules) switch to this one.
    virtual void setOutputRate(int outputRate) { (void)outputRate; }
};

// Opens a decoder on the file's bytes (kept by the decoder), or null when no
// decoder accepts them; then `why`, when given, tells what FFmpeg's libraries,
// the last ones tried, found wrong. `outputRate` is the rate a module renders
// at.
std::unique_ptr<cDecoder> openDecoder(std::vector<uint8_t> bytes, int outputRate, std::string* why = nullptr);

// The largest file the FFmpeg decoder takes, in bytes.
constexpr size_t FFMPEG_MUSIC_BYTES_MAX = size_t(512) << 20;

// The FFmpeg decoder alone: a decoder, or null with the bytes left in
// `bytes` and the reason in `why` (when given).
std::unique_ptr<cDecoder> openFFmpegDecoder(std::vector<uint8_t>& bytes, std::string* why);

// One music stream: a decoder, the conversion to the device's format, and
// where it stands. Every field is guarded by the device lock while a device
// is open, since the device's callback reads and advances playing streams.
struct cMusic {
    std::unique_ptr<cDecoder> decoder;
    SDL_AudioStream* convert = nullptr;   // decoder format -> 16-bit stereo at outputRate
    int outputRate = 44100;
    bool playing = false;
    bool ended = false;                   // the decoder is drained
    float volume = 1.0f;
    double base = 0;                      // music time at the last seek
    uint64_t delivered = 0;               // output frames handed out since then
    bool following = false;               // position reports `clock`
    double clock = 0;
    bool clockPending = false;            // move to `clock` at the next pull
    std::vector<uint8_t> scratch;         // decoder output before conversion, one refill's worth
};

// Shared between the device (audio.cpp) and the streams (music.cpp).
struct cAudioShared {
    SDL_AudioDeviceID device = 0;         // 0 without a real output device
    uint32_t frequency = 0;
    std::vector<cMusic*> streams;         // every open stream, playing or not
    std::vector<int32_t> mix;             // the callback's accumulator
    std::vector<int16_t> part;            // one stream's share of a callback
};

cAudioShared& audioShared();

// Reads up to `frames` 16-bit stereo frames of the stream at its output rate,
// advancing its position; fewer at the end. The caller holds the lock.
int musicPull(cMusic* music, int16_t* out, int frames);
// Points the stream's conversion at another output rate (the device's).
void musicRetarget(cMusic* music, int rate);

// Holds the device lock while a device is open; nothing otherwise.
class cAudioLock {
public:
    cAudioLock();
    ~cAudioLock();
    cAudioLock(const cAudioLock&) = delete;
    cAudioLock& operator=(const cAudioLock&) = delete;

private:
    SDL_AudioDeviceID device;
};
