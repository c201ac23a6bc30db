// video_probe.h - what a rendered video file holds, read with libavformat
// and libavcodec: its streams, their codecs and lengths, one picture as RGB
// (top row first) and the whole sound as 16-bit stereo.
#pragma once
#include <string>
#include <vector>

struct cStreamFacts {
    std::string codec;      // "h264", "aac", ...
    int width = 0, height = 0;
    long packets = 0;       // video: frames
    double seconds = 0;     // from the first packet's start to the last one's end
    int sampleRate = 0;
};

struct cVideoFacts {
    bool opened = false;
    std::string container;
    bool hasVideo = false, hasAudio = false;
    cStreamFacts video, audio;
};

cVideoFacts probeVideo(const std::string& path);
// Decodes picture `index` (0: the first) into RGB rows, top row first.
std::vector<uint8_t> decodePicture(const std::string& path, long index);
// Decodes the whole sound track into interleaved 16-bit stereo at its own
// rate; the samples the encoder put before the start are left out.
std::vector<int16_t> decodeSound(const std::string& path);
