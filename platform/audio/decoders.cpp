// The decoders: tracker modules through libopenmpt, Ogg Vorbis through
// libvorbisfile, WAV through SDL (everything else through FFmpeg's libraries,
// ffmpeg_decoder.cpp). Each works on the file's bytes in memory.
#include <libopenmpt/libopenmpt.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/audio/decoder.h"

namespace {

// Owns `module`: the handle is destroyed with the decoder, so nothing else may free it.
class cModuleDecoder : public cDecoder {
public:
    explicit cModuleDecoder(openmpt_module* module, int outputRate) : module(module)
    {
        rate = outputRate;
        channels = 2;
        format = AUDIO_S16SYS;
        openmpt_module_set_repeat_count(module, 0);   // play once, then end
        openmpt_module_ctl_set_text(module, "play.at_end", "stop");   // no fade-out past the length
        // Seeking restarts the samples that would sound at the new time.
        openmpt_module_ctl_set_boolean(module, "seek.sync_samples", 1);
        // No random dither on the 16-bit output: the same module time gives
        // the same samples in every run (a render is reproducible).
        openmpt_module_ctl_set_integer(module, "dither", 0);
    }
    ~cModuleDecoder() override { openmpt_module_destroy(module); }
    int read(uint8_t* out, int bytes) override
    {
        // A frame is two 16-bit samples, 4 bytes, so 16384 bytes ask for 4096 frames. Once the
        // module has stopped, libopenmpt renders 0 frames, which becomes the 0 that marks the end.
        size_t frames = size_t(bytes) / 4;
        return int(openmpt_module_read_interleaved_stereo(module, rate, frames, reinterpret_cast<int16_t*>(out))) * 4;
    }
    // A module seeks to the nearest row: land on the row at or before the
    // time, then render up to it.
    double seek(double seconds) override
    {
        double landed = openmpt_module_set_position_seconds(module, seconds);
        // Each try aims further back, 0.25 s, 0.5 s, 1 s and so on up to 32 s, measured from
        // `seconds` and not from the last landing. For 10 s the tries aim at 9.75, 9.5, 9 and 8,
        // stopping at the first row that is not past 10.
        for (double back = 0.25; landed > seconds && back < 64; back *= 2)
            landed = openmpt_module_set_position_seconds(module, std::max(0.0, seconds - back));
        // Every try landed late. The stream takes the returned time as its new base, so it must be
        // the real one, not the one asked for.
        if (landed > seconds)
            return landed;
        int16_t skipped[2 * 1024];
        // These frames are rendered only to be thrown away. Landing at 9.6 s for 10 s at 44100 Hz
        // skips 17640 frames: 17 blocks of 1024 and one of 232.
        size_t frames = size_t(std::lround((seconds - landed) * rate));
        while (frames > 0) {
            size_t n = openmpt_module_read_interleaved_stereo(module, rate, std::min<size_t>(frames, 1024), skipped);
            // The module ended before the target; `landed` holds the time actually reached.
            if (n == 0)
                break;
            frames -= n;
            landed += double(n) / rate;
        }
        return landed;
    }
    double length() override { return openmpt_module_get_duration_seconds(module); }
    const char* kind() override { return "module"; }
    void setOutputRate(int outputRate) override { rate = outputRate; }

private:
    openmpt_module* module;
};

// The file's bytes as a vorbisfile data source.
struct cMemorySource {
    std::vector<uint8_t> bytes;
    size_t at = 0;
};

size_t memoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* s = static_cast<cMemorySource*>(source);
    size_t want = size * count;
    // `at` never passes the size, since memorySeek refuses such offsets, so the subtraction cannot
    // wrap.
    size_t n = std::min(want, s->bytes.size() - s->at);
    std::memcpy(out, s->bytes.data() + s->at, n);
    s->at += n;
    return size ? n / size : 0;
}

int memorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<cMemorySource*>(source);
    ogg_int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(s->at) : ogg_int64_t(s->bytes.size());
    ogg_int64_t to = from + offset;
    // A refused seek leaves the position as it was. The end itself is allowed, because vorbisfile
    // seeks there to measure the file.
    if (to < 0 || to > ogg_int64_t(s->bytes.size()))
        return -1;
    s->at = size_t(to);
    return 0;
}

long memoryTell(void* source)
{
    return long(static_cast<cMemorySource*>(source)->at);
}

class cVorbisDecoder : public cDecoder {
public:
    explicit cVorbisDecoder(std::vector<uint8_t> bytes) { source.bytes = std::move(bytes); }
    // Takes the bytes back after a failed open.
    std::vector<uint8_t> release() { return std::move(source.bytes); }
    ~cVorbisDecoder() override
    {
        if (opened)
            ov_clear(&file);
    }
    bool open()
    {
        ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
        if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
            return false;
        opened = true;
        vorbis_info* info = ov_info(&file, -1);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1)
            return false;
        channels = info->channels;
        // The header may claim any rate up to 2^32 - 1; the stream refuses
        // one beyond the sane range, so a huge one must not wrap into it.
        rate = int(std::min<long>(info->rate, INT_MAX));
        format = AUDIO_S16SYS;
        return true;
    }
    int read(uint8_t* out, int bytes) override
    {
        int frameBytes = 2 * channels;
        bytes -= bytes % frameBytes;
        int got = 0;
        while (got < bytes) {
            int section = 0;
            long n = ov_read(&file, reinterpret_cast<char*>(out + got), bytes - got,
                             SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
            if (n == OV_HOLE)
                continue;   // a gap in the data: go on with what follows
            if (n <= 0)
                break;
            // A chained stream whose next part changes the format ends here.
            vorbis_info* info = ov_info(&file, section);
            if (!info || info->channels != channels || info->rate != rate)
                break;
            got += int(n);
        }
        return got - got % frameBytes;
    }
    double seek(double seconds) override
    {
        ogg_int64_t sample = ogg_int64_t(std::llround(std::max(0.0, seconds) * rate));
        if (ov_pcm_seek(&file, sample) != 0)
            return ov_time_tell(&file);
        return double(sample) / rate;
    }
    double length() override
    {
        double total = ov_time_total(&file, -1);
        return total > 0 ? total : 0;
    }
    const char* kind() override { return "Ogg Vorbis"; }

private:
    cMemorySource source;
    OggVorbis_File file{};
    bool opened = false;
};

class cWaveDecoder : public cDecoder {
public:
    ~cWaveDecoder() override
    {
        if (samples)
            SDL_FreeWAV(samples);
    }
    bool open(const std::vector<uint8_t>& bytes)
    {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
        SDL_AudioSpec spec{};
        // The 1 makes SDL close `rw` even on failure. The samples land in a buffer of SDL's own,
        // so `bytes` may go once this returns.
        if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &samples, &size))
            return false;
        format = spec.format;
        channels = spec.channels;
        rate = spec.freq;
        frameBytes = int(SDL_AUDIO_BITSIZE(format) / 8) * channels;
        return channels > 0 && rate > 0 && frameBytes > 0;
    }
    int read(uint8_t* out, int bytes) override
    {
        uint32_t n = std::min(uint32_t(bytes - bytes % frameBytes), size - at);
        std::memcpy(out, samples + at, n);
        at += n;
        return int(n);
    }
    double seek(double seconds) override
    {
        double frame = std::clamp(seconds, 0.0, length()) * rate;
        // The clamp to length() keeps the product within `size`, so it cannot overflow. At 22050
        // Hz in 16-bit mono, 1.5 s is frame 33075, byte 66150.
        at = std::min(uint32_t(frame) * uint32_t(frameBytes), size - size % uint32_t(frameBytes));
        return double(at / uint32_t(frameBytes)) / rate;
    }
    // The integer division leaves an incomplete last frame out of the length.
    double length() override { return double(size / uint32_t(frameBytes)) / rate; }
    const char* kind() override { return "WAV"; }

private:
    uint8_t* samples = nullptr;
    uint32_t size = 0;
    uint32_t at = 0;
    int frameBytes = 1;
};

bool startsWith(const std::vector<uint8_t>& bytes, size_t offset, const char* magic)
{
    size_t n = std::strlen(magic);
    // The size test comes first, so a file shorter than the magic is not read past its end.
    return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, magic, n) == 0;
}

} // namespace

std::unique_ptr<cDecoder> openDecoder(std::vector<uint8_t> bytes, int outputRate, std::string* why)
{
    if (why)
        why->clear();
    if (bytes.empty())
        return nullptr;
    if (startsWith(bytes, 0, "OggS")) {
        auto vorbis = std::make_unique<cVorbisDecoder>(std::move(bytes));
        if (vorbis->open())
            return vorbis;
        bytes = vorbis->release();   // Opus, FLAC in Ogg, ...
    } else if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WAVE")) {
        auto wave = std::make_unique<cWaveDecoder>();
        if (wave->open(bytes))
            return wave;
    } else {
        openmpt_module* module =
            openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                               openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
        if (module)
            return std::make_unique<cModuleDecoder>(module, outputRate);
    }
    return openFFmpegDecoder(bytes, why);
}
