/*
 * Turns the bytes of a video stream into numbered BGRA pictures through FFmpeg. start() builds the
 * whole chain from the custom reader to the opened codec, and stop() takes it down again; open()
 * runs start() twice because counting the frames reads the file to its end, and seek() falls back
 * on the same pair. decode() feeds packets until a picture comes out, which stays in `frame` for
 * convert() or keepFrame() until the next decode. setOutput() has to come before a conversion,
 * since scale() refuses an output size of 0. The decode loop and the FFmpeg callbacks poll
 * `abandoned`, so another thread can cut the work short.
 */
#include "video_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// How far a stream's pictures are turned clockwise to be shown as stored
// in its display matrix (0, 90, 180 or 270; another angle, or a mirrored
// matrix, is shown as stored).
int displayTurn(const AVStream* s)
{
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(s, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers; shorter side data would make the copy below read past
    // its end.
    if (!data || size < 9 * sizeof(int32_t))
        return 0;
    int32_t matrix[9];
    std::memcpy(matrix, data, sizeof matrix);
    double angle = av_display_rotation_get(matrix);   // counter-clockwise
    // The angle is NaN for a matrix that cannot be inverted, and rounding NaN to an integer has no
    // defined result.
    if (!std::isfinite(angle))
        return 0;
    // A negative determinant of the 2 x 2 part means the picture is mirrored, which no plain turn
    // can express.
    double determinant = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    if (determinant < 0)
        return 0;
    double clockwise = std::fmod(-angle, 360.0);
    if (clockwise < 0)
        clockwise += 360;
    // An angle of 270 gives quarter 3. An angle of 359.6 rounds to 4, which % 4 makes 0; the
    // difference from 0 is then large, so the second test below, against 360, is what accepts it
    // as no turn.
    int quarter = int(std::lround(clockwise / 90)) % 4;
    return std::fabs(clockwise - quarter * 90.0) < 1 || std::fabs(clockwise - 360) < 1 ? quarter * 90 : 0;
}

constexpr int IO_BUFFER_SIZE = 64 * 1024;
// Packets of the video stream that may go in without a frame coming out
// (decoders hold back a few for reordering), and packets of any stream
// read for one frame: beyond them decoding has stalled.
constexpr int VIDEO_PACKETS_WITHOUT_FRAME = 1000;
// Counts the passes of the loop in decode(), so a file with long runs of audio packets cannot keep
// one call going without end.
constexpr int PACKETS_PER_FRAME = 100000;

// The demuxers of ordinary video files; anything else (playlists, image
// sequences, concatenation lists) is refused after probing.
const char* const FORMAT_WHITELIST =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,asf,ogg,flv,m4v,ivf,h264,hevc";

// A demuxer that wants to open another file or URL is refused: the bytes
// come from the player's data file only.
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

// Tells whether a rate can serve for numbering frames. The signs are tested first so that av_q2d
// never divides by zero; 30000/1001 (29.97) passes, while 90000/1, a clock tick rather than a
// picture rate, does not.
bool usableRate(AVRational r)
{
    return r.num > 0 && r.den > 0 && av_q2d(r) >= 0.1 && av_q2d(r) <= 1000;
}

} // namespace

std::unique_ptr<cVideoDecoder> cVideoDecoder::open(std::unique_ptr<cStream> stream, std::string* error)
{
    // The effect writes one log line of its own per problem; FFmpeg's own
    // messages would repeat it on the console once per bad packet.
    static std::once_flag quiet;
    // The log level belongs to the whole process, so setting it once is enough for every decoder.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    if (!stream || stream->getSize() <= 0) {
        *error = "is empty";
        return nullptr;
    }
    std::unique_ptr<cVideoDecoder> d(new cVideoDecoder);
    d->stream = std::move(stream);
    if (!d->start(error))
        return nullptr;
    // Containers tell the length only roughly; the packets' timestamps tell
    // it exactly. Then back to the start, as opened.
    int64_t scanned = d->countFrames();
    // The scan left the demuxer at the end of the file; rebuilding everything also works for
    // formats that cannot seek back.
    d->stop();
    if (!d->start(error))
        return nullptr;
    // A scan that met no video packet gives 0, and the container's own figure is kept.
    if (scanned > 0)
        d->frameCount = scanned;
    return d;
}

cVideoDecoder::~cVideoDecoder()
{
    // Also runs after a start() that gave up halfway: stop() copes with members that are still
    // null.
    stop();
}

// Builds reader, demuxer, codec and the reusable frame and packet, in that order. On failure it
// returns at once and leaves what exists for stop(), so a caller must not call it again without
// stop() in between.
bool cVideoDecoder::start(std::string* error)
{
    // Needed on every start, since the previous one left the stream wherever FFmpeg last read.
    stream->seek(0, SEEK_FROM_START);
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(IO_BUFFER_SIZE));
    io = buffer ? avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, this, readPacket, nullptr, seekStream) : nullptr;
    format = avformat_alloc_context();
    if (!io || !format) {
        // Once the I/O context exists it holds the buffer and stop() frees both; only without it
        // must the buffer be freed here.
        if (!io)
            av_free(buffer);
        *error = "cannot be read: out of memory";
        return false;
    }
    format->pb = io;
    // Tells FFmpeg that `io` belongs to the caller, so closing the format leaves it for stop() to
    // free.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback.callback = interrupted;
    format->interrupt_callback.opaque = this;
    format->io_open = refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", FORMAT_WHITELIST, 0);
    int r = avformat_open_input(&format, "", nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it has to be
    // freed on success and failure alike.
    av_dict_free(&options);
    if (r < 0) {
        *error = "cannot be read: " + errorText(r);
        return false;   // format was freed; stop() frees io
    }
    r = avformat_find_stream_info(format, nullptr);
    if (r < 0) {
        *error = "cannot be read: " + errorText(r);
        return false;
    }
    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (streamIndex == AVERROR_STREAM_NOT_FOUND) {
        *error = "has no video stream";
        return false;
    }
    if (streamIndex < 0 || !decoder) {
        // Searching again without asking for a decoder finds the stream that was passed over, only
        // to name its codec in the message.
        int any = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const char* name = any >= 0 ? avcodec_get_name(format->streams[any]->codecpar->codec_id) : "unknown";
        *error = std::string("has no decoder here for its codec (") + name + ")";
        return false;
    }
    AVStream* s = format->streams[streamIndex];
    width = s->codecpar->width;
    height = s->codecpar->height;
    codecName = decoder->name;
    turn = displayTurn(s);
    if (turn == 90 || turn == 270)
        std::swap(width, height);   // as shown
    if (width > VIDEO_MAX_SIDE || height > VIDEO_MAX_SIDE) {
        *error = "is " + std::to_string(width) + " x " + std::to_string(height) + ", over the limit of " +
                 std::to_string(VIDEO_MAX_SIDE) + " pixels a side";
        return false;
    }
    codec = avcodec_alloc_context3(decoder);
    if (!codec || avcodec_parameters_to_context(codec, s->codecpar) < 0) {
        *error = "cannot be read: its codec parameters are unusable";
        return false;
    }
    codec->thread_count = 1;
    r = avcodec_open2(codec, decoder, nullptr);
    if (r < 0) {
        *error = "cannot be decoded: " + errorText(r);
        return false;
    }
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet) {
        *error = "cannot be read: out of memory";
        return false;
    }
    AVRational guessed = av_guess_frame_rate(format, s, nullptr);
    // The container's guess comes first, then the average rate, then 25. The result is above zero
    // in every case, which the division in seek() relies on.
    fps = usableRate(guessed)             ? av_q2d(guessed)
        : usableRate(s->avg_frame_rate) ? av_q2d(s->avg_frame_rate)
                                        : 25.0;
    // Without a valid time base the timestamps mean nothing: `timestamps` goes off, frames are
    // numbered by counting, and seek() does not divide by this 0.
    timeBase = s->time_base.num > 0 && s->time_base.den > 0 ? av_q2d(s->time_base) : 0;
    timestamps = timeBase > 0;
    startTime = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    double seconds = 0;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0 && timeBase > 0)
        seconds = double(s->duration) * timeBase;
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        seconds = double(format->duration) / AV_TIME_BASE;
    // The container's frame count is preferred to its duration: without one, 10 s at 25 frames a
    // second gives 250. The upper bound on the duration keeps absurd values out of the rounding.
    if (s->nb_frames > 0)
        frameCount = s->nb_frames;
    else if (seconds > 0 && seconds < 1e7)
        frameCount = std::max<int64_t>(1, std::llround(seconds * fps));
    counted = 0;
    draining = false;
    return true;
}

// Reads every packet without decoding any and returns the highest frame number plus one, or the
// number of video packets when none has a usable timestamp. It uses up the demuxer's position, so
// open() has to start over afterwards.
int64_t cVideoDecoder::countFrames()
{
    int64_t last = -1, packets = 0;
    while (!abandoned && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == streamIndex) {
            packets += 1;
            int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE && timestamps) {
                double at = std::clamp((double(ts) - double(startTime)) * timeBase * fps, -1e15, 1e15);
                // Packets come in decoding order, so the last one read need not be the last one
                // shown; hence the maximum. With a start of 0, ticks of 1/1000 s and 25 frames a
                // second, a packet at 1960 is frame 49, making 50 frames.
                last = std::max(last, int64_t(std::llround(at)));
            }
        }
        av_packet_unref(packet);
    }
    return last >= 0 ? last + 1 : packets;
}

void cVideoDecoder::stop()
{
    // The format goes first because it still points at `io`.
    if (format)
        avformat_close_input(&format);
    if (io) {
        // FFmpeg may have replaced the buffer given to it in start(), so the one to free is the
        // one the context holds now; avio_context_free does not free it.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(sws);
    // Unlike the calls above, sws_freeContext does not clear the pointer, and scale() would hand
    // the stale one to sws_getCachedContext.
    sws = nullptr;
}

void cVideoDecoder::setOutput(int w, int h)
{
    outWidth = std::clamp(w, 1, VIDEO_MAX_SIDE);
    outHeight = std::clamp(h, 1, VIDEO_MAX_SIDE);
}

// Numbers a frame from its timestamp, rounding because containers store coarse ticks: at 30 frames
// a second and 1/1000 s ticks, 33 gives 0.99, so frame 1.
int64_t cVideoDecoder::indexOf(AVFrame* f)
{
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE || !timestamps) {
        // One frame without a timestamp switches to counting for the frames that follow too, until
        // start() runs again. `counted` is kept one past the last index, so after frame 41 the
        // numbering goes on with 42.
        timestamps = false;
        return counted++;
    }
    double at = (double(ts) - double(startTime)) * timeBase * fps;
    // Keeps a wild timestamp within what llround can return as a 64-bit integer.
    at = std::clamp(at, -1e15, 1e15);
    int64_t index = std::llround(at);
    counted = index + 1;
    return index;
}

cDecodeResult cVideoDecoder::decode(int64_t* index)
{
    if (!codec || abandoned)
        return cDecodeResult::ERROR;
    int videoPackets = 0;
    for (int reads = 0; reads < PACKETS_PER_FRAME && videoPackets < VIDEO_PACKETS_WITHOUT_FRAME; ++reads) {
        if (abandoned)
            return cDecodeResult::ERROR;
        // The codec is asked for a picture before it gets another packet, since one packet may
        // release several pictures and those held back come out after the last packet.
        int r = avcodec_receive_frame(codec, frame);
        if (r == 0) {
            if (frame->width <= 0 || frame->height <= 0 || frame->width > VIDEO_MAX_SIDE ||
                frame->height > VIDEO_MAX_SIDE) {
                lastError = "has a frame of " + std::to_string(frame->width) + " x " + std::to_string(frame->height) +
                            ", over the limit of " + std::to_string(VIDEO_MAX_SIDE) + " pixels a side";
                return cDecodeResult::ERROR;
            }
            *index = indexOf(frame);
            return cDecodeResult::FRAME;
        }
        if (r == AVERROR_EOF)
            return cDecodeResult::END;
        if (r != AVERROR(EAGAIN)) {
            // A frame that does not decode is skipped; the next packet may.
            ++videoPackets;
        }
        if (draining)
            return cDecodeResult::END;
        r = av_read_frame(format, packet);
        if (r < 0) {
            if (abandoned)
                return cDecodeResult::ERROR;
            // A read error is treated like the end of the file. The null packet tells the codec
            // that no more input follows, and the next passes collect the pictures it still holds
            // until it reports AVERROR_EOF.
            draining = true;
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        ++videoPackets;
        avcodec_send_packet(codec, packet);   // a bad packet is skipped
        av_packet_unref(packet);
    }
    lastError = "stalled: no frame came out of " + std::to_string(videoPackets) + " packets";
    return cDecodeResult::ERROR;
}

bool cVideoDecoder::scale(AVFrame* f, uint8_t* pixels)
{
    if (!f || f->format < 0 || f->width <= 0 || f->height <= 0 || outWidth <= 0 || outHeight <= 0)
        return false;
    // Scaled as stored (a quarter turn swaps the sides), then turned.
    bool quarter = turn == 90 || turn == 270;
    // `w` and `h` are the sides before the turn: for a shown size of 1024 x 2048 and a quarter
    // turn, the picture is scaled to 2048 x 1024 first.
    int w = quarter ? outHeight : outWidth, h = quarter ? outWidth : outHeight;
    // Pictures of more than 8 bits a sample take swscale's generic path,
    // whose bilinear chroma smears colour edges: there accurate rounding and
    // chroma interpolated at every pixel, as FFmpeg converts them at its best.
    const AVPixFmtDescriptor* described = av_pix_fmt_desc_get(AVPixelFormat(f->format));
    bool deep = described && described->comp[0].depth > 8;
    int flags = deep ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT : SWS_BILINEAR;
    // Returns the same context while sizes, format and flags stay the same, and otherwise frees it
    // and makes a new one, so the old pointer must not be used after this call.
    sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), w, h, AV_PIX_FMT_BGRA, flags,
                               nullptr, nullptr, nullptr);
    if (!sws)
        return false;
    if (turn == 0) {
        // The bottom row first: start at the last row and step backwards.
        uint8_t* rows[4] = {pixels + size_t(outHeight - 1) * size_t(outWidth) * 4, nullptr, nullptr, nullptr};
        // For 4 x 3 pixels the rows are 16 bytes: writing starts at byte 32 and each further row
        // lies 16 bytes earlier, so the picture is flipped without a second pass.
        int strides[4] = {-outWidth * 4, 0, 0, 0};
        return sws_scale(sws, f->data, f->linesize, 0, f->height, rows, strides) == outHeight;
    }
    stored.resize(size_t(w) * size_t(h));
    uint8_t* rows[4] = {reinterpret_cast<uint8_t*>(stored.data()), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    if (sws_scale(sws, f->data, f->linesize, 0, f->height, rows, strides) != h)
        return false;
    // Shown pixel (x, y), top row first, from the stored one turned clockwise.
    auto* out = reinterpret_cast<uint32_t*>(pixels);
    for (int y = 0; y < outHeight; ++y) {
        // Shown row 0 is the top one and goes last in memory, the same bottom-first order as in
        // the unturned case.
        uint32_t* row = out + size_t(outHeight - 1 - y) * size_t(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            // With turn 90 the shown top left pixel (0, 0) comes from stored (0, h - 1), the
            // bottom left corner; with 270 it comes from (w - 1, 0), the top right one. As
            // outWidth equals h and outHeight equals w for quarter turns, both indices stay in
            // range.
            int sx = turn == 90 ? y : turn == 180 ? w - 1 - x : w - 1 - y;
            int sy = turn == 90 ? h - 1 - x : turn == 180 ? h - 1 - y : x;
            row[x] = stored[size_t(sy) * size_t(w) + size_t(sx)];
        }
    }
    return true;
}

bool cVideoDecoder::convert(uint8_t* pixels)
{
    return scale(frame, pixels);
}

AVFrame* cVideoDecoder::keepFrame()
{
    // The clone holds its own reference to the picture's buffers, so the next decode() can reuse
    // `frame` without changing it. The caller must pass it to convertKept() or dropKept() exactly
    // once.
    return frame ? av_frame_clone(frame) : nullptr;
}

bool cVideoDecoder::convertKept(AVFrame* kept, uint8_t* pixels)
{
    bool done = scale(kept, pixels);
    // Freed even when the conversion failed, so the caller must not use or drop it afterwards.
    av_frame_free(&kept);
    return done;
}

void cVideoDecoder::dropKept(AVFrame* kept)
{
    av_frame_free(&kept);
}

// Moves the demuxer, trying ever cruder ways: by timestamp, to the stream's start, to byte 0, and
// last by rebuilding everything. The frames after it may begin well before `index`, so the caller
// decodes on until that index comes.
bool cVideoDecoder::seek(int64_t index)
{
    if (!codec || abandoned)
        return false;
    // Clears the end-of-file state; otherwise decode() would report the end without reading the
    // packets at the new position.
    draining = false;
    int r = -1;
    if (timestamps && index > 0) {
        double ticks = double(index) / fps / timeBase;
        // At 25 frames a second and 1/1000 s ticks, frame 50 lies 2000 ticks after the start. The
        // fraction is cut off, so the target never falls after the computed time, and the backward
        // flag picks a key frame no later than that.
        int64_t at = startTime + int64_t(std::clamp(ticks, 0.0, 1e15));
        r = av_seek_frame(format, streamIndex, at, AVSEEK_FLAG_BACKWARD);
    }
    if (r < 0)
        r = av_seek_frame(format, streamIndex, startTime, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    if (r < 0) {
        // Start over from the first byte, as at open.
        stop();
        std::string why;
        if (!start(&why)) {
            lastError = why;
            return false;
        }
        return true;
    }
    // Drops pictures and references from before the jump, and takes the codec out of the draining
    // state so that it accepts packets again.
    avcodec_flush_buffers(codec);
    // A clip without timestamps was sent to its start above, whatever the index, so counting
    // begins at 0 again.
    if (!timestamps)
        counted = 0;
    return true;
}

int cVideoDecoder::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* d = static_cast<cVideoDecoder*>(opaque);
    if (d->abandoned)
        return AVERROR_EXIT;
    cStream* s = d->stream.get();
    int64_t total = s->getSize();
    int64_t at = int64_t(uint32_t(s->tell()));
    // FFmpeg expects AVERROR_EOF here, not a read of 0 bytes.
    if (at >= total || size <= 0)
        return AVERROR_EOF;
    int n = int(std::min<int64_t>(size, total - at));
    s->read(buffer, n);
    return n;
}

int64_t cVideoDecoder::seekStream(void* opaque, int64_t offset, int whence)
{
    auto* d = static_cast<cVideoDecoder*>(opaque);
    cStream* s = d->stream.get();
    int64_t total = s->getSize();
    int64_t at = int64_t(uint32_t(s->tell()));
    // The force flag may be combined with any whence value and would make the switch below miss
    // its case.
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
    // A question about the size only; the position must not move.
    case AVSEEK_SIZE: return total;
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = at + offset; break;
    case SEEK_END: target = total + offset; break;
    default: return AVERROR(EINVAL);
    }
    // The position just past the last byte is allowed; the next read there reports the end of the
    // file.
    if (target < 0 || target > total)
        return AVERROR(EINVAL);
    s->seek(int(target), SEEK_FROM_START);
    return target;
}

// FFmpeg polls this during blocking work and gives up when it returns non-zero.
int cVideoDecoder::interrupted(void* opaque)
{
    return static_cast<cVideoDecoder*>(opaque)->abandoned ? 1 : 0;
}
