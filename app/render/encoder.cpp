// A video file through FFmpeg's libraries: the muxer, a video and an audio
// encoder, the picture conversion and the resampler.
#include "app/render/encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// A plain file whatever its name looks like: "file:" on an absolute path
// keeps FFmpeg from reading a protocol ("file:x.mp4", "http:...") in it.
std::string plainFileUrl(const std::string& path)
{
    // An absolute path only needs the scheme; "/tmp/x.mp4" becomes "file:/tmp/x.mp4".
    if (!path.empty() && path[0] == '/')
        return "file:" + path;
    // With a null buffer getcwd allocates the string itself, hence the free below. If it fails,
    // "." stands in and the URL stays relative. From /home, "out/x.mp4" becomes
    // "file:/home/out/x.mp4".
    char* here = getcwd(nullptr, 0);
    std::string url = "file:" + std::string(here ? here : ".") + "/" + path;
    std::free(here);
    return url;
}

// FFmpeg's negative return codes as text; the second form of cState::fail puts it behind its own
// words.
std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

const AVCodec* encoderNamed(const char* name)
{
    return avcodec_find_encoder_by_name(name);
}

} // namespace

// Stops at the first thing lacking: the muxer is tried before the codecs, and the video encoder
// before the audio one. It only looks names up; whether an encoder starts with given settings
// shows in cVideoFile::open.
std::string checkContainer(const cContainer& container)
{
    // The encoders' own statistics and notes are not for our console.
    av_log_set_level(AV_LOG_ERROR);
    if (!av_guess_format(container.muxer, nullptr, nullptr))
        return std::string("the installed libavformat cannot write ") + container.muxer + " files";
    for (const char* name : {container.video, container.audio})
        if (!encoderNamed(name))
            return std::string("the installed libavcodec has no ") + name + " encoder (needed for " +
                   container.extension + ")";
    return std::string();
}

// Everything FFmpeg needs for one output file. Pictures go from `picture` through the video
// encoder, sound through `resample`, `fifo` and `sound` to the audio encoder, and both streams
// leave through drain() with the one shared `packet`. That sharing is why encoding stays on one
// thread; only the converter pool has a lock.
struct cVideoFile::cState {
    cVideoSettings settings;
    std::string partial;       // the temporary name
    std::string message;
    // Set by the first failure and not cleared again: the writing methods and finish() refuse to
    // go on once it is true.
    bool failed = false;
    bool finished = false;

    AVFormatContext* format = nullptr;
    bool fileOpen = false;
    // Tells finish() that open() got through: only then are there streams to flush and a trailer
    // to write.
    bool headerWritten = false;
    AVStream* videoStream = nullptr;
    AVCodecContext* video = nullptr;
    AVFrame* picture = nullptr;
    SwsContext* scale = nullptr;
    // Conversions for convertPicture, one per thread converting at a time.
    std::mutex converterLock;
    std::vector<SwsContext*> converters;
    // The presentation time of the next picture, counted in pictures because the encoder's time
    // base is 1 / fps.
    int64_t nextPicture = 0;

    AVStream* audioStream = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* resample = nullptr;
    // Holds converted samples between calls, since the encoder wants frames of its own size and
    // the caller hands over blocks of another.
    AVAudioFifo* fifo = nullptr;
    AVFrame* sound = nullptr;
    int64_t nextSample = 0;    // in encoder samples
    AVPacket* packet = nullptr;

    // Also runs after an open() that stopped halfway, so members may still be null; FFmpeg's free
    // functions used here accept that.
    ~cState()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        sws_freeContext(scale);
        for (SwsContext* converter : converters)
            sws_freeContext(converter);
        swr_free(&resample);
        if (fifo)
            av_audio_fifo_free(fifo);
        // avformat_free_context does not close the output, so this must come first, while the
        // context that holds `pb` still exists.
        if (format && fileOpen)
            avio_closep(&format->pb);
        avformat_free_context(format);
        // Removed only after the file is closed. If open() failed before creating it, the remove
        // finds nothing and its result is ignored.
        if (!finished && !partial.empty())
            std::remove(partial.c_str());
    }

    // Keeps the first message, as later failures are mostly consequences of it. Returning false
    // lets callers fail and return in one statement.
    bool fail(const std::string& text)
    {
        if (!failed)
            message = text;
        failed = true;
        return false;
    }
    bool fail(const std::string& what, int code) { return fail(what + ": " + avError(code)); }

    // Packets the encoder has ready, into the file.
    bool drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            // EAGAIN means that the encoder wants more input first, EOF that it has been flushed
            // and emptied. Both are normal ends of the loop.
            int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail(std::string("the ") + codec->codec->name + " encoder failed", r);
            // The encoder counts in its own time base, while the muxer may have picked another for
            // the stream when the header was written. With 1/25 in the encoder and 1/1000 in the
            // stream, time 3 becomes 120.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Interleaves the two streams by time, holding packets back as needed. It takes over
            // the packet's data and leaves the packet blank, so the same one can be filled again
            // on the next turn.
            r = av_interleaved_write_frame(format, packet);
            if (r < 0)
                return fail("cannot write " + settings.path, r);
            // Output is buffered, so a failed write, such as on a full disk, may show only in the
            // I/O context's error field and not in the return value above.
            if (format->pb && format->pb->error < 0)
                return fail("cannot write " + settings.path, format->pb->error);
        }
    }

    // Draining after each frame leaves the encoder ready for the next one, so EAGAIN is not
    // expected from avcodec_send_frame. A null frame marks the end of the stream: the encoder then
    // gives up the pictures or samples it still holds, and drain() runs until EOF.
    bool send(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        int r = avcodec_send_frame(codec, frame);
        if (r < 0)
            return fail(std::string("the ") + codec->codec->name + " encoder failed", r);
        return drain(codec, stream);
    }

    // Sets up the encoder, its stream, the reusable picture and the converter for writeVideo. It
    // needs `format` to exist and must run before the header is written, because the muxer takes
    // the stream's parameters from here.
    bool openVideo()
    {
        const cContainer& c = *settings.container;
        const AVCodec* codec = encoderNamed(c.video);
        if (!codec)
            return fail(std::string("the installed libavcodec has no ") + c.video + " encoder");
        videoStream = avformat_new_stream(format, nullptr);
        video = avcodec_alloc_context3(codec);
        if (!videoStream || !video)
            return fail("out of memory");
        video->width = settings.width;
        video->height = settings.height;
        // One tick is one picture, so encodePicture can use a plain counter as the time.
        video->time_base = AVRational{1, settings.fps};
        video->framerate = AVRational{settings.fps, 1};
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame at least every two seconds, which bounds how far a player must decode after
        // a seek: 50 pictures at 25 fps.
        video->gop_size = settings.fps * 2;
        // These fields only label the stream for players. The samples themselves come from
        // makeConverter's conversion, so the labels and that conversion must be changed together.
        video->color_range = AVCOL_RANGE_MPEG;
        video->colorspace = AVCOL_SPC_SMPTE170M;
        video->color_primaries = AVCOL_PRI_SMPTE170M;
        video->color_trc = AVCOL_TRC_SMPTE170M;
        // A fixed count: the encoders' output depends on it, and the
        // machine's core count must not change the file.
        video->thread_count = std::max(1, settings.threads);
        // Such containers, MP4 among them, keep the codec's headers once in the file header
        // instead of in the stream. The flag has to be set before avcodec_open2, which produces
        // those headers.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (std::strcmp(c.video, "libx264") == 0) {
            av_dict_set(&options, "preset", "veryfast", 0);
            // Without a crf from the caller, x264 keeps its own default; the VP9 branch below has
            // to name one.
            if (settings.crf >= 0)
                av_dict_set_int(&options, "crf", settings.crf, 0);
        } else {
            // VP9 at constant quality, rows in parallel, a speed that keeps
            // up with drawing.
            av_dict_set_int(&options, "crf", settings.crf >= 0 ? settings.crf : 32, 0);
            // libvpx treats crf as pure constant quality only when the bit rate is zero; otherwise
            // the rate would act as a cap.
            video->bit_rate = 0;
            av_dict_set(&options, "deadline", "good", 0);
            av_dict_set_int(&options, "cpu-used", 5, 0);
            av_dict_set_int(&options, "row-mt", 1, 0);
        }
        // Takes out the options it recognises and leaves the others in the dictionary, which is
        // freed whether or not the encoder started.
        int r = avcodec_open2(video, codec, &options);
        av_dict_free(&options);
        if (r < 0)
            return fail(std::string("cannot start the ") + c.video + " encoder", r);
        // Only after opening, because the codec's extra data does not exist before.
        r = avcodec_parameters_from_context(videoStream->codecpar, video);
        if (r < 0)
            return fail("cannot set up the video stream", r);
        // A wish rather than a setting: avformat_write_header may replace it, so drain() reads the
        // stream's value for each packet.
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;

        picture = av_frame_alloc();
        if (!picture)
            return fail("out of memory");
        // av_frame_get_buffer works out the plane sizes from these three fields, so they come
        // first.
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        r = av_frame_get_buffer(picture, 0);
        if (r < 0)
            return fail("cannot allocate a picture", r);
        // Belongs to writeVideo alone; convertPicture takes its converters from the pool, so the
        // two can run at the same time.
        scale = makeConverter();
        if (!scale)
            return fail("cannot convert pictures to yuv420p");
        return true;
    }

    // Input and output have the same size, so only the pixel format changes. Reads nothing but the
    // settings, which lets convertPicture call it from several threads without the lock.
    SwsContext* makeConverter() const
    {
        return sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width, settings.height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    }

    // RGBA, bottom row first, into yuv420p planes.
    void convert(SwsContext* converter, const uint8_t* rgba, uint8_t* const planes[], const int strides[]) const
    {
        // Bottom row first: start at the last row and walk back.
        int stride = settings.width * 4;
        // At 640x480 a row has 2560 bytes and the last one begins at 479 * 2560 = 1226240. The
        // negative stride then leads back to offset 0 at the final row, flipping the picture
        // without a copy. The casts keep the product out of int range trouble.
        const uint8_t* top = rgba + size_t(settings.height - 1) * size_t(stride);
        const uint8_t* source[1] = {top};
        int sourceStrides[1] = {-stride};
        sws_scale(converter, source, sourceStrides, 0, settings.height, planes, strides);
    }

    // The planes of a packed picture (convertPicture's layout).
    void packedPlanes(uint8_t* yuv, uint8_t* planes[3], int strides[3]) const
    {
        // At 640x480 the Y plane takes 307200 bytes, U starts at 307200 and V at 384000, and the
        // whole is 460800 bytes, as pictureBytes() says. The halves are exact because open()
        // refuses odd sizes.
        int w = settings.width, h = settings.height;
        strides[0] = w;
        strides[1] = strides[2] = w / 2;
        planes[0] = yuv;
        planes[1] = yuv + size_t(w) * size_t(h);
        planes[2] = planes[1] + size_t(w / 2) * size_t(h / 2);
    }

    // The next picture, filled by `fill`, to the encoder.
    template <class Fill>
    bool encodePicture(Fill fill)
    {
        // `video` is null before open() and when it stopped early; there is then no message to
        // add.
        if (failed || !video)
            return false;
        // The encoder may still hold a reference to the buffer of an earlier picture. This gives
        // the frame a new buffer in that case, so that filling it cannot change a picture waiting
        // to be encoded.
        int r = av_frame_make_writable(picture);
        if (r < 0)
            return fail("cannot allocate a picture", r);
        fill(picture);
        // Frame n gets time n, whichever of writeVideo and writePicture delivered it.
        picture->pts = nextPicture++;
        return send(video, videoStream, picture);
    }

    // The sound counterpart of openVideo, called only when the settings ask for a track; `audio`
    // otherwise stays null, and writeAudio and finish() test for that.
    bool openAudio()
    {
        const cContainer& c = *settings.container;
        const AVCodec* codec = encoderNamed(c.audio);
        if (!codec)
            return fail(std::string("the installed libavcodec has no ") + c.audio + " encoder");
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(codec);
        if (!audioStream || !audio)
            return fail("out of memory");
        audio->sample_rate = c.audioRate;
        av_channel_layout_default(&audio->ch_layout, 2);
        // The first format that the encoder lists; the resampler, the fifo and the sound frames
        // all follow this choice.
        audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        // One tick is one sample, which is what nextSample counts.
        audio->time_base = AVRational{1, audio->sample_rate};
        // FLAC is lossless and gets no target rate; AAC gets 192 kbit/s and other encoders 160.
        if (std::strcmp(c.audio, "flac") != 0)
            audio->bit_rate = std::strcmp(c.audio, "aac") == 0 ? 192000 : 160000;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(audio, codec, nullptr);
        if (r < 0)
            return fail(std::string("cannot start the ") + c.audio + " encoder", r);
        r = avcodec_parameters_from_context(audioStream->codecpar, audio);
        if (r < 0)
            return fail("cannot set up the audio stream", r);
        audioStream->time_base = audio->time_base;

        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        // Output side first, then input. This one converter changes both the sample format and the
        // rate, from 16-bit interleaved at the caller's rate to what the encoder takes.
        r = swr_alloc_set_opts2(&resample, &audio->ch_layout, audio->sample_fmt, audio->sample_rate, &stereo,
                                AV_SAMPLE_FMT_S16, settings.audioRate, 0, nullptr);
        // The inner assignment puts swr_init's code into `r`, so the message tells the right cause
        // for either call.
        if (r < 0 || (r = swr_init(resample)) < 0)
            return fail("cannot convert the sound", r);
        // 4096 samples is only the starting size; av_audio_fifo_write enlarges the fifo when more
        // comes in.
        fifo = av_audio_fifo_alloc(audio->sample_fmt, 2, 4096);
        sound = av_frame_alloc();
        if (!fifo || !sound)
            return fail("out of memory");
        return true;
    }

    // Whole encoder frames from the fifo; with `last`, the rest too.
    bool encodeSound(bool last)
    {
        // A frame size of zero means that the encoder takes any length, and 1024 is then as good
        // as another.
        int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
        // With frames of 960 and 2000 samples waiting, two frames leave at times 0 and 960 and 80
        // samples stay for the next call. With `last`, these go out as a short frame at time 1920,
        // which encoders accept only at the end of the stream.
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            int n = std::min(frameSize, av_audio_fifo_size(fifo));
            // Lets go of the last buffer, which the encoder may still be using, and resets the
            // fields, so each is set again before the new buffer is allocated.
            av_frame_unref(sound);
            sound->nb_samples = n;
            sound->format = audio->sample_fmt;
            sound->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            int r = av_frame_get_buffer(sound, 0);
            if (r < 0)
                return fail("cannot allocate sound", r);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), n) < n)
                return fail("cannot buffer the sound");
            sound->pts = nextSample;
            nextSample += n;
            if (!send(audio, audioStream, sound))
                return false;
        }
        return true;
    }

    // Resampled sound into the fifo; null input flushes the resampler.
    bool convertSound(const int16_t* stereo, int frames)
    {
        // An upper bound that includes samples the resampler still holds, so one swr_convert call
        // below is enough. When flushing with nothing held it is zero and there is nothing to do.
        int room = swr_get_out_samples(resample, frames);
        if (room <= 0)
            return true;
        // An array of plane pointers, needed since the encoder's format may be planar, with one
        // plane per channel, or interleaved in a single one.
        uint8_t** out = nullptr;
        int r = av_samples_alloc_array_and_samples(&out, nullptr, 2, room, audio->sample_fmt, 0);
        if (r < 0)
            return fail("cannot allocate sound", r);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo)};
        int made = swr_convert(resample, out, room, stereo ? in : nullptr, stereo ? frames : 0);
        // Failures are noted instead of returned at once, so that the buffers below are freed on
        // each path.
        bool ok = true;
        if (made < 0)
            ok = fail("cannot convert the sound", made);
        else if (made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), made) < made)
            ok = fail("cannot buffer the sound");
        // The samples are one block that starts at the first plane; the pointer array is a
        // separate allocation and must go after it.
        av_freep(&out[0]);
        av_freep(&out);
        return ok;
    }
};

cVideoFile::cVideoFile() : state(new cState) {}
cVideoFile::~cVideoFile() = default;

const std::string& cVideoFile::error() const
{
    return state->message;
}

// Prepares encoders and streams first, then creates the file and writes the header. The object
// must not have been opened before, and on failure it is fit only to be destroyed, which frees
// whatever was set up.
bool cVideoFile::open(const cVideoSettings& settings, std::string* error)
{
    cState& s = *state;
    // The copy keeps the caller's container pointer, which must be valid and is read only while
    // open() runs.
    s.settings = settings;
    const cContainer& c = *settings.container;
    auto failed = [&] {
        *error = s.message;
        return false;
    };
    // Chroma has half the resolution both ways, so an odd side would have no whole number of
    // chroma samples. `extension + 1` leaves out the extension's first character in the message.
    if (settings.width % 2 || settings.height % 2)
        return s.fail("a " + std::string(c.extension + 1) + " video needs an even width and height, not " +
                      std::to_string(settings.width) + "x" + std::to_string(settings.height)),
               failed();
    size_t slash = settings.path.rfind('/');
    size_t at = slash == std::string::npos ? 0 : slash + 1;
    // "out/film.mp4" written by process 4711 becomes "out/.film.mp4.4711.partial". Staying in the
    // same folder keeps the final rename within one file system, and the process id keeps two
    // renders of one name apart.
    s.partial = settings.path.substr(0, at) + "." + settings.path.substr(at) + "." + std::to_string(getpid()) +
                ".partial";

    // The muxer is named outright, since ".partial" at the end of the name tells libavformat
    // nothing about the format.
    int r = avformat_alloc_output_context2(&s.format, nullptr, c.muxer, s.partial.c_str());
    if (r < 0 || !s.format)
        return s.fail(std::string("cannot make a ") + c.muxer + " file", r), failed();
    // The file's name as a plain file URL, for avio_open below and for the
    // MP4 muxer, which opens the file again by it to put the index first.
    av_free(s.format->url);
    // Must come from FFmpeg's allocator, because avformat_free_context frees it.
    s.format->url = av_strdup(plainFileUrl(s.partial).c_str());
    if (!s.format->url)
        return s.fail("out of memory"), failed();
    // Matroska gives its segment and tracks random ids unless told to be
    // exact: the same render would be another file each time.
    if (std::strcmp(c.muxer, "mp4") != 0)
        s.format->flags |= AVFMT_FLAG_BITEXACT;
    s.packet = av_packet_alloc();
    if (!s.packet)
        return s.fail("out of memory"), failed();
    // Both streams have to exist before avformat_write_header; none can be added afterwards.
    if (!s.openVideo() || (settings.audio && !s.openAudio()))
        return failed();
    // Only now is the file created, so an encoder that does not start leaves nothing on disk.
    r = avio_open(&s.format->pb, s.format->url, AVIO_FLAG_WRITE);
    if (r < 0)
        return s.fail("cannot write " + settings.path, r), failed();
    s.fileOpen = true;
    AVDictionary* muxing = nullptr;
    if (std::strcmp(c.muxer, "mp4") == 0)
        av_dict_set(&muxing, "movflags", "+faststart", 0);   // the index first, written at the end
    r = avformat_write_header(s.format, &muxing);
    av_dict_free(&muxing);
    if (r < 0)
        return s.fail("cannot write " + settings.path, r), failed();
    s.headerWritten = true;
    return true;
}

bool cVideoFile::writeVideo(const uint8_t* rgba)
{
    cState& s = *state;
    return s.encodePicture([&](AVFrame* picture) { s.convert(s.scale, rgba, picture->data, picture->linesize); });
}

size_t cVideoFile::pictureBytes() const
{
    const cVideoSettings& v = state->settings;
    return size_t(v.width) * size_t(v.height) * 3 / 2;
}

// Borrows a converter from the pool or makes one if none is free, so the pool grows to the largest
// number of conversions that ever overlapped. The lock covers only taking and returning, not the
// conversion. It leaves `failed` and `message` alone, as other threads may be using them: false
// comes without a text in error().
bool cVideoFile::convertPicture(const uint8_t* rgba, uint8_t* yuv)
{
    cState& s = *state;
    SwsContext* converter = nullptr;
    {
        std::lock_guard<std::mutex> hold(s.converterLock);
        if (!s.converters.empty()) {
            converter = s.converters.back();
            s.converters.pop_back();
        }
    }
    if (!converter)
        converter = s.makeConverter();
    if (!converter)
        return false;
    uint8_t* planes[3];
    int strides[3];
    s.packedPlanes(yuv, planes, strides);
    s.convert(converter, rgba, planes, strides);
    std::lock_guard<std::mutex> hold(s.converterLock);
    s.converters.push_back(converter);
    return true;
}

// The buffer must have convertPicture's layout; it is only read, and the const_cast is there
// because packedPlanes serves both directions.
bool cVideoFile::writePicture(const uint8_t* yuv)
{
    cState& s = *state;
    return s.encodePicture([&](AVFrame* picture) {
        uint8_t* planes[3];
        int strides[3];
        s.packedPlanes(const_cast<uint8_t*>(yuv), planes, strides);
        for (int p = 0; p < 3; ++p) {
            int rows = p == 0 ? s.settings.height : s.settings.height / 2;
            // Copies row by row, since FFmpeg may pad the rows of its frame, while the packed ones
            // have no gaps.
            av_image_copy_plane(picture->data[p], picture->linesize[p], planes[p], strides[p], strides[p], rows);
        }
    });
}

bool cVideoFile::writeAudio(const int16_t* stereo, int frames)
{
    cState& s = *state;
    if (s.failed || !s.audio)
        return false;
    // Zero frames must not reach convertSound's resampler call, and there is nothing to encode.
    if (frames <= 0)
        return true;
    return s.convertSound(stereo, frames) && s.encodeSound(false);
}

// The order matters: each stage is emptied into the next, and the trailer comes after the last
// packet of both streams. On failure the temporary file stays until the object is destroyed.
bool cVideoFile::finish(std::string* error)
{
    cState& s = *state;
    auto failed = [&] {
        *error = s.message;
        return false;
    };
    // After an earlier failure this text is dropped and the first message is reported again.
    if (s.failed || !s.headerWritten)
        return s.fail("cannot write " + s.settings.path), failed();
    if (!s.send(s.video, s.videoStream, nullptr))
        return failed();
    if (s.audio) {
        // First the samples left in the resampler, then the short last frame from the fifo, then
        // the encoder's own backlog.
        if (!s.convertSound(nullptr, 0) || !s.encodeSound(true) || !s.send(s.audio, s.audioStream, nullptr))
            return failed();
    }
    int r = av_write_trailer(s.format);
    if (r < 0)
        return s.fail("cannot write " + s.settings.path, r), failed();
    if (s.format->pb->error < 0)
        return s.fail("cannot write " + s.settings.path, s.format->pb->error), failed();
    // Closing writes out what is still buffered, so it can fail too. The pointer is reset either
    // way, which is why fileOpen is cleared before the result is looked at.
    r = avio_closep(&s.format->pb);
    s.fileOpen = false;
    if (r < 0)
        return s.fail("cannot write " + s.settings.path, r), failed();
    // Replaces an existing file of that name in one step, so a reader sees either the old file or
    // the complete new one.
    if (std::rename(s.partial.c_str(), s.settings.path.c_str()) != 0)
        return s.fail("cannot write " + s.settings.path + ": " + std::strerror(errno)), failed();
    s.finished = true;
    return true;
}
