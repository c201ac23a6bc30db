// sound_clips.h - short sound files made with FFmpeg's libraries in memory
// (MP3, FLAC, Opus, AAC in M4A, ...), for the music tests.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace soundclip {

// A seekable output in memory, so that muxers can finish their headers.
struct cOutput {
    std::string bytes;
    int64_t at = 0;
};

inline int writeBytes(void* opaque, uint8_t* data, int size)
{
    auto* out = static_cast<cOutput*>(opaque);
    if (size_t(out->at) + size_t(size) > out->bytes.size())
        out->bytes.resize(size_t(out->at) + size_t(size));
    std::memcpy(&out->bytes[size_t(out->at)], data, size_t(size));
    out->at += size;
    return size;
}

inline int64_t seekBytes(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<cOutput*>(opaque);
    if (whence & AVSEEK_SIZE)
        return int64_t(out->bytes.size());
    whence &= ~AVSEEK_FORCE;
    int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? out->at : int64_t(out->bytes.size());
    if (from + offset < 0)
        return -1;
    out->at = from + offset;
    return out->at;
}

// Stores sample `v` (-1..1) of channel `c` at index `i` of a frame.
inline void store(AVFrame* frame, int c, int i, float v, int channels)
{
    AVSampleFormat format = AVSampleFormat(frame->format);
    bool planar = av_sample_fmt_is_planar(format);
    int bytes = av_get_bytes_per_sample(format);
    uint8_t* at = planar ? frame->extended_data[c] + size_t(i) * size_t(bytes)
                         : frame->extended_data[0] + (size_t(i) * size_t(channels) + size_t(c)) * size_t(bytes);
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: {
        int16_t s = int16_t(std::lround(v * 32767));
        std::memcpy(at, &s, 2);
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t s = int32_t(std::lround(double(v) * 2147483647.0));
        std::memcpy(at, &s, 4);
        break;
    }
    case AV_SAMPLE_FMT_FLT:
        std::memcpy(at, &v, 4);
        break;
    default:
        break;
    }
}

}   // namespace soundclip

// The signal, one value per frame (every channel the same), encoded with
// `encoder` (an FFmpeg encoder name) at `rate` and muxed by `muxer` (an
// FFmpeg output format name). Empty when FFmpeg's libraries cannot make it.
inline std::string encodeSound(const char* muxer, const char* encoder, int rate, int channels,
                               const std::vector<float>& signal)
{
    using namespace soundclip;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder);
    AVFormatContext* container = nullptr;
    if (!codec || avformat_alloc_output_context2(&container, nullptr, muxer, nullptr) < 0)
        return {};
    cOutput output;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVStream* stream = avformat_new_stream(container, nullptr);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(4096));
    container->pb = avio_alloc_context(buffer, 4096, 1, &output, nullptr, writeBytes, seekBytes);
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    context->bit_rate = 128000;
    context->time_base = AVRational{1, rate};
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    context->flags |= AV_CODEC_FLAG_BITEXACT;
    if (container->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    container->flags |= AVFMT_FLAG_BITEXACT;
    bool ok =
        avcodec_open2(context, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, context) >= 0;
    stream->time_base = context->time_base;
    ok = ok && avformat_write_header(container, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(container, packet) < 0)
                ok = false;
        }
    };
    for (size_t done = 0; ok && done < signal.size(); done += size_t(frameSize)) {
        int n = int(std::min(signal.size() - done, size_t(frameSize)));
        // Only the last frame is short (the library pads it where the
        // encoder wants whole frames).
        frame->nb_samples = n;
        frame->format = context->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0) {
            ok = false;
            break;
        }
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < channels; ++c)
                store(frame, c, i, signal[done + size_t(i)], channels);
        frame->pts = int64_t(done);
        ok = avcodec_send_frame(context, frame) >= 0;
        av_frame_unref(frame);
        drain();
    }
    avcodec_send_frame(context, nullptr);
    drain();
    ok = ok && av_write_trailer(container) >= 0;
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    av_freep(&container->pb->buffer);
    avio_context_free(&container->pb);
    avformat_free_context(container);
    return ok ? output.bytes : std::string();
}

// The music tests' signal: a quiet 440 Hz tone that turns loud at `onset`
// seconds, `seconds` long at `rate`.
inline std::vector<float> toneWithOnset(int rate, double seconds, double onset)
{
    std::vector<float> out(size_t(std::lround(seconds * rate)));
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        out[i] = float(std::sin(2 * M_PI * 440 * t) * (t < onset ? 0.05 : 0.6));
    }
    return out;
}
