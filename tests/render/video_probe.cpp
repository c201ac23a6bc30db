// Reading rendered videos back for the tests.
#include "render/video_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

// Reads a media file back through FFmpeg for three purposes: stream facts taken from the packets,
// one picture as RGB, and the sound as 16-bit stereo. cInput owns the opened file and cDecoder the
// codec context, so both are released on every return path. The two decode functions pass a
// callback to decodeAll, which feeds it frames until it returns false or the file ends. Each
// public function opens its own cInput, because reading packets uses up the position in the file.
// A file that cannot be opened leaves format null, stream() then gives -1, and the callers return
// empty results.
struct cInput {
    AVFormatContext* format = nullptr;
    explicit cInput(const std::string& path)
    {
        // After a failure of either call format is null, since avformat_close_input clears the
        // pointer too. Null is the one sign of failure that the users of cInput test.
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
            format = nullptr;
        else if (avformat_find_stream_info(format, nullptr) < 0)
            avformat_close_input(&format);
    }
    ~cInput() { avformat_close_input(&format); }
    int stream(AVMediaType type) const { return format ? av_find_best_stream(format, type, -1, -1, nullptr, 0) : -1; }
};

struct cDecoder {
    AVCodecContext* codec = nullptr;
    cDecoder(const AVStream* stream)
    {
        // For an unknown codec this is null. The context is then made without a codec,
        // avcodec_open2 fails, and codec ends up null, which decodeAll checks.
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, stream->codecpar);
        codec->thread_count = 1;
        if (avcodec_open2(codec, decoder, nullptr) < 0)
            avcodec_free_context(&codec);
    }
    ~cDecoder() { avcodec_free_context(&codec); }
};

// Every decoded frame of one stream, in order, to `take` (false stops).
template <class F>
void decodeAll(cInput& input, int index, F&& take)
{
    if (index < 0)
        return;
    cDecoder decoder(input.format->streams[index]);
    if (!decoder.codec)
        return;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool more = true;
    // One packet can give no frame or several, so frames are taken until the decoder wants more
    // input or is finished. A false from `take` clears `more`, which ends the reading loop as
    // well.
    auto drain = [&] {
        while (more && avcodec_receive_frame(decoder.codec, frame) == 0)
            more = take(decoder.codec, frame);
    };
    while (more && av_read_frame(input.format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.codec, packet) == 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input is over, so it hands out frames it still
    // holds back for reordering. If `take` has already stopped, drain does nothing.
    avcodec_send_packet(decoder.codec, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
}

} // namespace

cVideoFacts probeVideo(const std::string& path)
{
    cVideoFacts facts;
    cInput input(path);
    if (!input.format)
        return facts;
    facts.opened = true;
    facts.container = input.format->iformat->name;
    int streams[2] = {input.stream(AVMEDIA_TYPE_VIDEO), input.stream(AVMEDIA_TYPE_AUDIO)};
    cStreamFacts* out[2] = {&facts.video, &facts.audio};
    facts.hasVideo = streams[0] >= 0;
    facts.hasAudio = streams[1] >= 0;
    // Packets come in decoding order, not display order, so the start and end are found as minimum
    // and maximum rather than from the first and last packet read.
    int64_t first[2] = {INT64_MAX, INT64_MAX}, last[2] = {INT64_MIN, INT64_MIN};
    for (int k = 0; k < 2; ++k) {
        if (streams[k] < 0)
            continue;
        const AVCodecParameters* p = input.format->streams[streams[k]]->codecpar;
        out[k]->codec = avcodec_get_name(p->codec_id);
        out[k]->width = p->width;
        out[k]->height = p->height;
        out[k]->sampleRate = p->sample_rate;
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(input.format, packet) >= 0) {
        for (int k = 0; k < 2; ++k) {
            if (packet->stream_index != streams[k] || packet->pts == AV_NOPTS_VALUE)
                continue;
            out[k]->packets += 1;
            first[k] = std::min(first[k], packet->pts);
            last[k] = std::max(last[k], packet->pts + packet->duration);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Times are in ticks of the stream's time base. At 1/1000, a first pts of 0 and a last packet
    // at 960 lasting 40 give 1000 ticks, or 1 second.
    for (int k = 0; k < 2; ++k)
        if (out[k]->packets > 0)
            out[k]->seconds = double(last[k] - first[k]) * av_q2d(input.format->streams[streams[k]]->time_base);
    return facts;
}

std::vector<uint8_t> decodePicture(const std::string& path, long index)
{
    std::vector<uint8_t> rgb;
    cInput input(path);
    long seen = 0;
    decodeAll(input, input.stream(AVMEDIA_TYPE_VIDEO), [&](AVCodecContext*, AVFrame* frame) {
        // For index 2 the frames seen as 0 and 1 are passed over and the third is converted. An
        // index past the end leaves the result empty.
        if (seen++ < index)
            return true;
        SwsContext* scale = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        rgb.resize(size_t(frame->width) * size_t(frame->height) * 3);
        uint8_t* planes[1] = {rgb.data()};
        int strides[1] = {frame->width * 3};
        sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
        sws_freeContext(scale);
        return false;
    });
    return rgb;
}

std::vector<int16_t> decodeSound(const std::string& path)
{
    std::vector<int16_t> samples;
    cInput input(path);
    SwrContext* convert = nullptr;
    decodeAll(input, input.stream(AVMEDIA_TYPE_AUDIO), [&](AVCodecContext* codec, AVFrame* frame) {
        if (!convert) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, 2);
            // Input and output rates are equal, so only sample format and channels change and a
            // frame never needs more room than its own nb_samples.
            swr_alloc_set_opts2(&convert, &stereo, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                                codec->sample_fmt, codec->sample_rate, 0, nullptr);
            swr_init(convert);
        }
        // An offset is kept, not a pointer, because resize may move the buffer. A frame of 1024
        // samples adds 2048 values; the second resize cuts that to what was made, or to nothing on
        // an error.
        size_t at = samples.size();
        samples.resize(at + size_t(frame->nb_samples) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data() + at)};
        int made = swr_convert(convert, out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                               frame->nb_samples);
        samples.resize(at + size_t(std::max(made, 0)) * 2);
        return true;
    });
    swr_free(&convert);
    return samples;
}
