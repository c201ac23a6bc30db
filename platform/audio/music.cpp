// Music streams: open, play, seek, follow a clock, and the pull that the
// device's callback and musicRead share.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <string>
#include <sys/stat.h>

#include "platform/stream.h"
#include "platform/audio/audio.h"
#include "platform/audio/decoder.h"
#include "platform/log.h"

namespace {

// One refill of a stream's conversion decodes the music for at most this many
// output frames, and at most this many bytes of decoder output. With the
// rates bounded, what the conversion then releases at once (this plus the
// resampler's own block of at most 1024 input frames) stays well within
// MUSIC_HELD_MAX.
constexpr int REFILL_OUTPUT_FRAMES = 4096;
constexpr int REFILL_INPUT_BYTES = 16384;

int currentRate()
{
    uint32_t rate = audioFrequency();
    return int(rate ? rate : MUSIC_DEFAULT_RATE);
}

double deviceTime(const cMusic* music)
{
    return music->base + double(music->delivered) / music->outputRate;
}

// Drops what the conversion holds and restarts the count at `seconds`.
void restartAt(cMusic* music, double seconds)
{
    SDL_AudioStreamClear(music->convert);
    music->base = seconds;
    music->delivered = 0;
    music->ended = false;
}

// Moves the decoder to `seconds`, clamped to the music; at or past the end
// the stream simply has nothing more to play.
void moveTo(cMusic* music, double seconds)
{
    double length = music->decoder->length();
    if (!(seconds < length)) {
        restartAt(music, length);
        music->ended = true;
        return;
    }
    restartAt(music, music->decoder->seek(std::max(0.0, seconds)));
}

// Decodes the music for `frames` more output frames (within the refill
// bounds, at least one frame of music) into the conversion; at the end of the
// music, or when the conversion refuses it, flushes it and ends the stream.
void refill(cMusic* music, int frames)
{
    cDecoder& decoder = *music->decoder;
    int frameBytes = std::max(1, int(SDL_AUDIO_BITSIZE(decoder.format) / 8) * decoder.channels);
    int64_t output = std::min(frames, REFILL_OUTPUT_FRAMES);
    int64_t input = (output * decoder.rate + music->outputRate - 1) / music->outputRate;
    input = std::clamp<int64_t>(input, 1, std::max(1, REFILL_INPUT_BYTES / frameBytes));
    music->scratch.resize(size_t(input) * size_t(frameBytes));
    int n = decoder.read(music->scratch.data(), int(music->scratch.size()));
    if (n <= 0 || SDL_AudioStreamPut(music->convert, music->scratch.data(), n) != 0) {
        SDL_AudioStreamFlush(music->convert);
        music->ended = true;
    }
}

// Why the latest open failed, as its last log line says it.
thread_local std::string lastError;

// One "ERROR music: ..." log line; its text is also what musicError tells.
void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    getLog()->print("ERROR music: %s", text);
    lastError = text;
}

// Says that a data file gave no bytes, and beside that line why, when it is
// there: a folder, empty, or unreadable (too large, no permission, not a
// regular file).
void reportUnread(const char* fileName)
{
    char path[DATA_PATH_MAX + 1];
    struct stat info;
    fail("couldn't find %s", fileName);
    if (!resolveDataPath(fileName, path) || stat(path, &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        fail("%s is a folder, not a music file", fileName);
    else if (S_ISREG(info.st_mode) && info.st_size == 0)
        fail("%s is empty", fileName);
    else
        fail("%s could not be read", fileName);
}

bool rateAllowed(int rate)
{
    return rate >= int(AUDIO_RATE_MIN) && rate <= int(AUDIO_RATE_MAX);
}

} // namespace

cAudioLock::cAudioLock() : device(audioShared().device)
{
    if (device)
        SDL_LockAudioDevice(device);
}

cAudioLock::~cAudioLock()
{
    if (device)
        SDL_UnlockAudioDevice(device);
}

int musicPull(cMusic* music, int16_t* out, int frames)
{
    if (frames <= 0)
        return 0;
    if (music->clockPending) {
        music->clockPending = false;
        moveTo(music, music->clock);
    }
    // Hand out what the conversion holds, refilling it only when it runs dry,
    // and only with what the rest of the request needs.
    int made = 0;
    while (made < frames) {
        int held = SDL_AudioStreamAvailable(music->convert);
        if (held < 4) {
            if (music->ended)
                break;
            refill(music, frames - made);
            continue;
        }
        int bytes = int(std::min<int64_t>(held - held % 4, int64_t(frames - made) * 4));
        int got = SDL_AudioStreamGet(music->convert, out + size_t(made) * 2, bytes);
        if (got <= 0)
            break;
        made += got / 4;
    }
    if (music->volume != 1.0f) {
        for (int i = 0; i < made * 2; ++i) {
            float v = out[i] * music->volume;
            out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
        }
    }
    music->delivered += uint64_t(made);
    return made;
}

void musicRetarget(cMusic* music, int rate)
{
    if (rate <= 0 || rate == music->outputRate)
        return;
    // A decoder that renders at any rate switches first, so that the
    // conversion is made for what it delivers from now on.
    music->decoder->setOutputRate(rate);
    SDL_AudioStream* convert = SDL_NewAudioStream(music->decoder->format, uint8_t(music->decoder->channels),
                                                  music->decoder->rate, AUDIO_S16SYS, 2, rate);
    if (!convert) {
        music->decoder->setOutputRate(music->outputRate);
        return;   // keep the old rate: wrong pitch, but sound
    }
    double at = std::min(deviceTime(music), music->decoder->length());
    SDL_FreeAudioStream(music->convert);
    music->convert = convert;
    music->outputRate = rate;
    // The decoder has run ahead of what was delivered: go back to it.
    moveTo(music, at);
}

cMusic* musicOpenMemory(const void* bytes, size_t length, const char* name)
{
    if (!name)
        name = "(memory)";
    lastError.clear();
    if (!bytes || length == 0) {
        fail("%s is empty", name);
        return nullptr;
    }
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    int rate = currentRate();
    std::string why;
    std::unique_ptr<cDecoder> decoder = openDecoder(std::vector<uint8_t>(begin, begin + length), rate, &why);
    if (!decoder) {
        fail("%s is not a module, Ogg Vorbis or WAV file", name);
        // Beside it, what FFmpeg's libraries, which decode everything else,
        // found wrong.
        if (!why.empty())
            fail("%s is no sound file that FFmpeg's libraries decode either: %s", name, why.c_str());
        return nullptr;
    }
    if (!rateAllowed(decoder->rate)) {
        fail("%s has a sample rate of %d Hz, outside %u-%u Hz", name, decoder->rate, AUDIO_RATE_MIN, AUDIO_RATE_MAX);
        return nullptr;
    }
    int fileRate = decoder->rate;
    decoder->setOutputRate(rate);
    SDL_AudioStream* convert = SDL_NewAudioStream(decoder->format, uint8_t(decoder->channels), decoder->rate,
                                                  AUDIO_S16SYS, 2, rate);
    if (!convert) {
        fail("%s has a sample format that cannot be played", name);
        return nullptr;
    }
    auto* music = new cMusic;
    music->decoder = std::move(decoder);
    music->convert = convert;
    music->outputRate = rate;
    getLog()->print("music: %s, %s, %d Hz, %d channels, %.2f s", name, music->decoder->kind(), fileRate,
                    music->decoder->channels, music->decoder->length());
    cAudioLock lock;
    audioShared().streams.push_back(music);
    return music;
}

cMusic* musicOpen(const char* fileName)
{
    lastError.clear();
    if (!fileName || !*fileName) {
        fail("no file name");
        return nullptr;
    }
    cDataFile file(fileName);
    if (file.size <= 0 || !file.handle) {
        reportUnread(fileName);
        return nullptr;
    }
    return musicOpenMemory(file.handle, size_t(file.size), fileName);
}

const char* musicError()
{
    return lastError.c_str();
}

void musicClose(cMusic* music)
{
    if (!music)
        return;
    {
        cAudioLock lock;
        auto& streams = audioShared().streams;
        streams.erase(std::remove(streams.begin(), streams.end(), music), streams.end());
    }
    SDL_FreeAudioStream(music->convert);
    delete music;
}

bool musicPlay(cMusic* music)
{
    if (!music)
        return false;
    cAudioLock lock;
    musicRetarget(music, currentRate());
    music->playing = true;
    return true;
}

bool musicStop(cMusic* music)
{
    if (!music)
        return false;
    cAudioLock lock;
    music->playing = false;
    return true;
}

bool musicIsPlaying(cMusic* music)
{
    if (!music)
        return false;
    cAudioLock lock;
    return music->playing;
}

bool musicSeek(cMusic* music, double seconds)
{
    if (!music)
        return false;
    if (!std::isfinite(seconds))
        seconds = 0;
    cAudioLock lock;
    moveTo(music, seconds);
    music->following = false;
    music->clockPending = false;
    return true;
}

void musicFollow(cMusic* music, double seconds)
{
    if (!music)
        return;
    if (!std::isfinite(seconds))
        seconds = 0;
    cAudioLock lock;
    double length = music->decoder->length();
    seconds = std::clamp(seconds, 0.0, length);
    music->following = true;
    music->clock = seconds;
    // Nothing plays it: move there only when something reads it next.
    if (!audioShared().device || !music->playing) {
        music->clockPending = true;
        return;
    }
    music->clockPending = false;
    if (std::fabs(deviceTime(music) - seconds) > MUSIC_FOLLOW_TOLERANCE)
        moveTo(music, seconds);
}

double musicPosition(cMusic* music)
{
    if (!music)
        return 0;
    cAudioLock lock;
    if (music->following)
        return music->clock;
    return std::min(deviceTime(music), music->decoder->length());
}

double musicLength(cMusic* music)
{
    if (!music)
        return 0;
    cAudioLock lock;
    return music->decoder->length();
}

void musicSetVolume(cMusic* music, float volume)
{
    if (!music)
        return;
    cAudioLock lock;
    music->volume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 4.0f) : 1.0f;
}

uint32_t musicRate(cMusic* music)
{
    if (!music)
        return 0;
    cAudioLock lock;
    musicRetarget(music, currentRate());
    return uint32_t(music->outputRate);
}

int musicRead(cMusic* music, int16_t* stereo, int frames)
{
    if (!music || !stereo)
        return 0;
    cAudioLock lock;
    musicRetarget(music, currentRate());
    music->following = false;
    return musicPull(music, stereo, frames);
}

int musicHeld(cMusic* music)
{
    if (!music)
        return 0;
    cAudioLock lock;
    return SDL_AudioStreamAvailable(music->convert);
}

int musicCount()
{
    cAudioLock lock;
    return int(audioShared().streams.size());
}

cMusic* musicAt(int index)
{
    cAudioLock lock;
    const auto& streams = audioShared().streams;
    return index >= 0 && size_t(index) < streams.size() ? streams[size_t(index)] : nullptr;
}
