// The decoder of every other sound file, through FFmpeg's libraries: MP3,
// FLAC, Opus, AAC in MP4/M4A and whatever else they decode, read from the
// file's bytes in memory.
//
// Outside bytes go in, so everything is bounded: the file's size
// (FFMPEG_MUSIC_BYTES_MAX), what probing reads, the containers (ordinary
// audio ones; nothing that opens other files or URLs), the channels and rate
// a stream may claim, the samples one frame may hold, and the packets read
// without a sound coming out. Past a bound the file is refused or its music
// ends; it never crashes or hangs.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio/decoder.h"

namespace {

constexpr int IO_BUFFER_SIZE = 32 * 1024;
constexpr int64_t PROBE_BYTES = 1 << 20;
constexpr int64_t ANALYZE_MICROSECONDS = 5 * 1000000;
constexpr int CHANNELS_MAX = 8;
constexpr int FRAME_SAMPLES_MAX = 1 << 16;
// Frames of converted sound held at once.
constexpr int OUTPUT_CHUNK = 4096;
// Packets read in a row without a sound from them: beyond that the data is
// not music any more (or only other streams' packets follow).
constexpr int PACKETS_WITHOUT_SOUND = 4096;
// How far before a seek's target decoding starts, so that a decoder that
// needs a run-in (MP3's bit reservoir, Opus, AAC) plays the target right.
constexpr double SEEK_PREROLL = 0.2;

// The demuxers of ordinary sound files; playlists, concatenation lists and
// the like are refused after probing.
const char* const FORMAT_WHITELIST = "mp3,flac,ogg,mov,mp4,m4a,aac,wav,w64,aiff,caf,matroska,webm,asf,wv,ape,"
                                     "tta,ac3,eac3,dts,amr,au,mpc,mpc8,shn,tak,oma,voc,spdif,mp2,mpeg";

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class cFFmpegDecoder : public cDecoder {
public:
    explicit cFFmpegDecoder(std::vector<uint8_t>& file) : bytes(std::move(file)) {}
    ~cFFmpegDecoder() override
    {
        closeContainer();
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
    }

    // Takes the bytes back after a failed open.
    std::vector<uint8_t> release() { return std::move(bytes); }

    bool open(std::string* why)
    {
        if (!start(why))
            return false;
        inChannels = frame->ch_layout.nb_channels;
        if (inChannels < 1 || inChannels > CHANNELS_MAX) {
            *why = "it has " + std::to_string(inChannels) + " channels (at most " + std::to_string(CHANNELS_MAX) +
                   " are played)";
            return false;
        }
        // The stream refuses rates outside the sane range; report the claim.
        inRate = frame->sample_rate > 0 ? frame->sample_rate : codec->sample_rate;
        rate = inRate;
        channels = inChannels == 1 ? 1 : 2;
        format = AUDIO_F32SYS;
        inFormat = AVSampleFormat(frame->format);
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&inLayout, inChannels);
        else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0)
            inLayout.nb_channels = 0;
        if (inRate < 1 || inLayout.nb_channels != inChannels || !makeResampler()) {
            *why = "its sample format cannot be converted";
            return false;
        }
        origin = frameStart();
        measureLength();
        // Back to the first sound, as opened.
        if (!restart(why))
            return false;
        return true;
    }

    // Opens the container and the codec on the bytes from their start and
    // decodes the first sound into `frame`.
    bool start(std::string* why)
    {
        position = 0;
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_SIZE));
        io = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, this, readBytes, nullptr, seekBytes) : nullptr;
        container = avformat_alloc_context();
        if (!io || !container) {
            if (!io)
                av_free(buffer);
            *why = "out of memory";
            return false;
        }
        container->pb = io;
        container->flags |= AVFMT_FLAG_CUSTOM_IO;
        container->io_open = refuseNestedOpen;
        container->probesize = PROBE_BYTES;
        container->max_analyze_duration = ANALYZE_MICROSECONDS;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", FORMAT_WHITELIST, 0);
        int r = avformat_open_input(&container, "", nullptr, &options);
        av_dict_free(&options);
        if (r < 0) {
            *why = errorText(r);
            return false;   // the container was freed; closeContainer() frees io
        }
        r = avformat_find_stream_info(container, nullptr);
        if (r < 0) {
            *why = errorText(r);
            return false;
        }
        const AVCodec* decoder = nullptr;
        streamIndex = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex == AVERROR_STREAM_NOT_FOUND) {
            *why = "it holds no sound";
            return false;
        }
        if (streamIndex < 0 || !decoder) {
            int any = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            *why = std::string("no decoder here for its codec (") +
                   (any >= 0 ? avcodec_get_name(container->streams[any]->codecpar->codec_id) : "unknown") + ")";
            return false;
        }
        AVStream* stream = container->streams[streamIndex];
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0) {
            *why = "its codec parameters are unusable";
            return false;
        }
        codec->thread_count = 1;
        // With the packets' time base the decoder moves the timestamps past
        // the samples it drops (encoder delay), so they count from the first
        // sound it delivers.
        codec->pkt_timebase = stream->time_base;
        r = avcodec_open2(codec, decoder, nullptr);
        if (r < 0) {
            *why = errorText(r);
            return false;
        }
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (!frame || !packet) {
            *why = "out of memory";
            return false;
        }
        timeBase = stream->time_base.num > 0 && stream->time_base.den > 0 ? av_q2d(stream->time_base) : 0;
        const AVCodecDescriptor* described = avcodec_descriptor_get(decoder->id);
        codecName = described && described->long_name ? described->long_name : decoder->name;

        // The first sound fixes the format and where the music starts.
        draining = false;
        if (!nextFrame()) {
            *why = decodeError.empty() ? "it holds no sound that decodes" : decodeError;
            return false;
        }
        return true;
    }

    // Opens the file again: the first sound is `frame`, the position 0.
    // Exact where a container's seek to its start is not (priming samples).
    bool restart(std::string* why)
    {
        closeContainer();
        pending.clear();
        pendingAt = 0;
        at = 0;
        flushed = false;
        if (resampler)
            swr_init(resampler);
        if (!start(why))
            return false;
        if (!sameFormat()) {
            dropFrame();
            *why = "it reads differently the second time";
            return false;
        }
        return true;
    }

    int read(uint8_t* out, int bytesWanted) override
    {
        int frameBytes = int(sizeof(float)) * channels;
        int want = bytesWanted / frameBytes;
        int got = 0;
        while (got < want) {
            if (pendingAt < pending.size() / size_t(channels)) {
                size_t n = std::min(size_t(want - got), pending.size() / size_t(channels) - pendingAt);
                std::memcpy(out + size_t(got) * size_t(frameBytes), pending.data() + pendingAt * size_t(channels),
                            n * size_t(frameBytes));
                pendingAt += n;
                got += int(n);
                continue;
            }
            if (!convertMore())
                break;
        }
        return got * frameBytes;
    }

    double seek(double to) override
    {
        to = std::clamp(to, 0.0, length());
        int64_t target = int64_t(std::llround(to * rate));
        // Land at or before the target, then decode up to it. A container
        // whose seek lands late is asked again from further back, and at
        // last the music is read from its start.
        for (double back = SEEK_PREROLL; back < 64; back *= 4) {
            if (!seekContainer(std::max(0.0, to - back)))
                break;
            if (!nextUsableFrame())
                break;
            int64_t start = samplesAt(frameStart());
            if (start <= target)
                return skipTo(start, target);
        }
        std::string why;
        if (!restart(&why))
            return 0;
        return skipTo(0, target);
    }

    double length() override { return seconds; }
    const char* kind() override { return codecName; }
    // Resampled here (exactly, however long it plays) rather than by the
    // stream's conversion; the position goes back to what was asked next.
    void setOutputRate(int outputRate) override
    {
        if (outputRate < 1 || outputRate == rate)
            return;
        int old = rate;
        rate = outputRate;
        if (!makeResampler()) {
            rate = old;
            makeResampler();
        }
        pending.clear();
        pendingAt = 0;
    }

private:
    std::vector<uint8_t> bytes;
    size_t position = 0;
    AVIOContext* io = nullptr;
    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    int streamIndex = -1;
    double timeBase = 0;
    const char* codecName = "sound";
    std::string decodeError;
    int inChannels = 0;
    int inRate = 0;   // the file's rate; `rate` is the one delivered
    AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout inLayout{};
    int64_t origin = 0;   // the first sound's time, in the stream's time base
    int64_t at = 0;       // samples from the start to the first of `pending`
    double seconds = 0;   // the whole music
    bool draining = false;
    bool held = false;            // `frame` holds a sound not yet taken
    bool flushed = false;         // the resampler gave up what it held
    std::vector<float> pending;   // the current frame, interleaved
    size_t pendingAt = 0;         // frames of it handed out

    static int readBytes(void* opaque, uint8_t* out, int size)
    {
        auto* self = static_cast<cFFmpegDecoder*>(opaque);
        size_t left = self->bytes.size() - self->position;
        if (left == 0)
            return AVERROR_EOF;
        size_t n = std::min(left, size_t(std::max(size, 0)));
        std::memcpy(out, self->bytes.data() + self->position, n);
        self->position += n;
        return int(n);
    }

    static int64_t seekBytes(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<cFFmpegDecoder*>(opaque);
        int64_t size = int64_t(self->bytes.size());
        if (whence & AVSEEK_SIZE)
            return size;
        whence &= ~AVSEEK_FORCE;
        int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(self->position) : size;
        if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
            return AVERROR(EINVAL);
        if (offset > size || offset < -size || from + offset < 0 || from + offset > size)
            return AVERROR(EINVAL);
        self->position = size_t(from + offset);
        return from + offset;
    }

    void closeContainer()
    {
        held = false;
        if (container)
            avformat_close_input(&container);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // The conversion of the file's sound to interleaved float at `rate`.
    bool makeResampler()
    {
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        swr_free(&resampler);
        int r = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_FLT, rate, &inLayout, inFormat, inRate, 0, nullptr);
        av_channel_layout_uninit(&out);
        return r >= 0 && swr_init(resampler) >= 0;
    }

    // The next decoded frame of the stream into `frame`; false at the end of
    // the music, on an error that ends it, or past the packet bound.
    bool nextFrame()
    {
        dropFrame();
        if (!container || !codec)
            return false;   // a failed reopen: the music has ended
        int idle = 0;
        for (;;) {
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                if (frame->nb_samples <= 0)
                    continue;
                if (frame->nb_samples > FRAME_SAMPLES_MAX) {
                    decodeError = "a frame of more than " + std::to_string(FRAME_SAMPLES_MAX) + " samples";
                    return false;
                }
                held = true;
                return true;
            }
            if (r == AVERROR_EOF || draining)
                return false;
            if (r != AVERROR(EAGAIN)) {
                decodeError = errorText(r);
                return false;
            }
            if (++idle > PACKETS_WITHOUT_SOUND)
                return false;
            r = av_read_frame(container, packet);
            if (r < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                r = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped, as players do; the others play.
                if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA)
                    decodeError = errorText(r);
            }
            av_packet_unref(packet);
        }
    }

    // The frame's time in the stream's time base (its best guess).
    int64_t frameStart() const
    {
        int64_t t = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        return t == AV_NOPTS_VALUE ? origin : t;
    }

    int64_t samplesAt(int64_t time) const
    {
        if (timeBase <= 0)
            return 0;
        double s = std::clamp((double(time) - double(origin)) * timeBase * double(rate), -1e15, 1e15);
        return int64_t(std::llround(s));
    }

    void dropFrame()
    {
        if (held)
            av_frame_unref(frame);
        held = false;
    }

    // The next frame, when it has the format the music began with: the
    // conversion is made for that one. A stream whose format changes ends
    // there (as a chained Ogg Vorbis stream does).
    bool nextUsableFrame()
    {
        if (nextFrame() && sameFormat())
            return true;
        dropFrame();
        return false;
    }

    bool sameFormat() const
    {
        return frame->ch_layout.nb_channels == inChannels && frame->format == inFormat &&
               (frame->sample_rate == inRate || frame->sample_rate == 0);
    }

    // The next part of the sound, converted, into `pending` (at most
    // OUTPUT_CHUNK frames, however far the rates are apart): what the
    // resampler still holds, else the held or next frame, and at the end of
    // the music what the resampler keeps back. `at` counts on from the part
    // before, so the position is exact whatever the timestamps say. False
    // once nothing is left.
    bool convertMore()
    {
        at += int64_t(pending.size() / size_t(channels));
        pending.resize(size_t(OUTPUT_CHUNK) * size_t(channels));
        pendingAt = 0;
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pending.data())};
        int n = 0;
        if (!held && swr_get_delay(resampler, rate) > 0) {
            // Input buffered from the frame before: more of it, without input.
            const uint8_t* none[AV_NUM_DATA_POINTERS] = {};
            n = swr_convert(resampler, out, OUTPUT_CHUNK, none, 0);
        }
        if (n <= 0 && (held || nextUsableFrame())) {
            n = swr_convert(resampler, out, OUTPUT_CHUNK, const_cast<const uint8_t**>(frame->extended_data),
                            frame->nb_samples);
            av_frame_unref(frame);
            held = false;
            if (n <= 0)
                n = 0;   // all of it buffered: the next call hands it out
            pending.resize(size_t(n) * size_t(channels));
            return true;
        }
        if (n <= 0 && !flushed) {
            flushed = true;
            n = swr_convert(resampler, out, OUTPUT_CHUNK, nullptr, 0);
        }
        pending.resize(size_t(std::max(n, 0)) * size_t(channels));
        return n > 0;
    }

    // The music's length: the end of its last packet, less what the
    // container says the decoder drops there (encoder padding), from the
    // packets alone (nothing is decoded).
    void measureLength()
    {
        double end = 0;
        while (av_read_frame(container, packet) >= 0) {
            if (packet->stream_index == streamIndex) {
                int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                size_t size = 0;
                const uint8_t* skip = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
                double dropped = skip && size >= 8 ? double(AV_RL32(skip + 4)) / inRate : 0;
                if (t != AV_NOPTS_VALUE && timeBase > 0)
                    end =
                        std::max(end, (double(t - origin) + double(std::max<int64_t>(packet->duration, 0))) * timeBase -
                                          dropped);
            }
            av_packet_unref(packet);
        }
        AVStream* stream = container->streams[streamIndex];
        if (end <= 0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && timeBase > 0)
            end = double(stream->duration) * timeBase;
        seconds = std::isfinite(end) ? std::clamp(end, 0.0, 1e7) : 0;
    }

    bool seekContainer(double to)
    {
        int64_t ts = origin + (timeBase > 0 ? int64_t(to / timeBase) : 0);
        if (avformat_seek_file(container, streamIndex, INT64_MIN, ts, ts, 0) < 0 &&
            av_seek_frame(container, streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec);
        swr_init(resampler);
        dropFrame();
        draining = false;
        flushed = false;
        pending.clear();
        pendingAt = 0;
        return true;
    }

    // With the frame that starts at sample `start` decoded, goes on to the
    // target sample; the time it landed on.
    double skipTo(int64_t start, int64_t target)
    {
        if (!held)
            return 0;
        pending.clear();
        at = start;
        for (;;) {
            bool more = convertMore();
            int64_t have = int64_t(pending.size() / size_t(channels));
            if (at + have > target || !more) {
                pendingAt = size_t(std::clamp<int64_t>(target - at, 0, have));
                return double(at + int64_t(pendingAt)) / rate;
            }
        }
    }
};

}   // namespace

std::unique_ptr<cDecoder> openFFmpegDecoder(std::vector<uint8_t>& bytes, std::string* why)
{
    // The music's own log lines say what is wrong; FFmpeg's messages would
    // repeat it on the console once per bad packet.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    std::string reason;
    if (bytes.size() > FFMPEG_MUSIC_BYTES_MAX) {
        reason = "it is larger than " + std::to_string(FFMPEG_MUSIC_BYTES_MAX >> 20) + " MB";
    } else {
        auto decoder = std::make_unique<cFFmpegDecoder>(bytes);
        if (decoder->open(&reason))
            return decoder;
        bytes = decoder->release();
    }
    if (why)
        *why = reason;
    return nullptr;
}
