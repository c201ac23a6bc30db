// video_decoder.h - one video file decoded frame by frame with FFmpeg.
//
// cVideoDecoder::open takes a whole file as a stream (the player's data-file
// lookup, see media_file.h) and reads it through a custom AVIOContext: FFmpeg
// opens nothing by itself. Nested opens (playlists, references to other
// files or URLs) are refused, and only the demuxers of ordinary video files
// are offered. open() checks the first video stream: refused, with *error set
// to one reason for the log, are a file FFmpeg cannot read, one without a
// video stream, one whose codec has no decoder here, and a picture over
// VIDEO_MAX_SIDE pixels a side.
//
// Call order: open, then any of decode / convert / seek, from one thread at
// a time (the worker of cVideoSource). decode() gives the next frame in
// presentation order with its index, the frame number at the clip's rate
// counted from the clip's first frame (from its timestamp, or counted when
// it has none); convert() writes the last decoded frame, scaled to the
// output size, as BGRA rows bottom row first (as GL textures take them),
// turned as the stream's display matrix says (a quarter, half or
// three-quarter turn), as players show it: width and height are the shown
// picture's.
// frameCount comes from the timestamps of the video packets (read through
// once at open), else from the container's length. seek(index) goes to a key frame at or before that frame, so that decoding
// on reaches it. A frame over the side limit, or one that does not decode
// after many tries, ends decoding with an error.
//
// abandon() (any thread) makes every read and the next decode fail at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/stream.h"

constexpr int VIDEO_MAX_SIDE = 4096;

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVIOContext;
struct SwsContext;

enum class cDecodeResult { FRAME, END, ERROR };

class cVideoDecoder {
public:
    static std::unique_ptr<cVideoDecoder> open(std::unique_ptr<cStream> stream, std::string* error);
    ~cVideoDecoder();
    cVideoDecoder(const cVideoDecoder&) = delete;
    cVideoDecoder& operator=(const cVideoDecoder&) = delete;

    int width = 0, height = 0;   // of the pictures as shown
    int turn = 0;                // degrees clockwise from stored to shown (0, 90, 180, 270)
    double fps = 25;             // frames per second, the clip's rate
    int64_t frameCount = 0;      // from the container's duration; 0: not known
    std::string codecName;

    // Sets the size convert() writes (each side 1 to VIDEO_MAX_SIDE).
    void setOutput(int outWidth, int outHeight);
    cDecodeResult decode(int64_t* index);
    // Converts the last decoded frame into `pixels` (outWidth * outHeight * 4).
    bool convert(uint8_t* pixels);
    // The frame decode() gave last, as a reference for later (null: none).
    AVFrame* keepFrame();
    // Converts a frame kept with keepFrame() and frees it.
    bool convertKept(AVFrame* frame, uint8_t* pixels);
    static void dropKept(AVFrame* frame);
    bool seek(int64_t index);
    void abandon() { abandoned = true; }
    const std::string& error() const { return lastError; }

private:
    cVideoDecoder() = default;
    bool start(std::string* error);
    void stop();
    int64_t countFrames();
    int64_t indexOf(AVFrame* frame);
    bool scale(AVFrame* frame, uint8_t* pixels);

    std::unique_ptr<cStream> stream;
    std::atomic<bool> abandoned{false};
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    int streamIndex = -1;
    int64_t startTime = 0;           // of the stream, in its time base
    double timeBase = 0;             // seconds per tick
    int64_t counted = 0;             // frames since the start, for streams without timestamps
    bool timestamps = true;
    bool draining = false;
    int outWidth = 0, outHeight = 0;
    std::string lastError;
    std::vector<uint32_t> stored;   // a turned frame before its turn

    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seekStream(void* opaque, int64_t offset, int whence);
    static int interrupted(void* opaque);
};
