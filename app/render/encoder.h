// encoder.h - a video file with its sound, written through FFmpeg's
// libraries (libavformat, libavcodec, libswscale, libswresample).
//
// Call order:
//   std::string why = checkContainer(container);   // before anything is drawn
//   cVideoFile video;
//   video.open(settings, &error);
//   per frame: video.writeVideo(rgba) and, with sound, video.writeAudio(...)
//   video.finish(&error);     // or just destroy it: the partial file goes
//
// Promises:
// - The file is written under a temporary name in the output's folder and
//   renamed to its own name only by a finish() that succeeded: a file under
//   the final name is always complete. Whatever fails, the temporary file is
//   removed.
// - Pictures come as GL reads them (RGBA, bottom row first) and are stored
//   as yuv420p (BT.601, limited range) at the render's frame rate; frame n
//   written has time n / fps from the start of the file.
// - The video encoder runs `threads` threads, whatever the machine has: the
//   same pictures at the same settings give the same bytes on any number of
//   cores. An MP4 file has its index before the pictures (faststart), so
//   that it plays while it downloads.
// - Sound comes as 16-bit stereo at `audioRate` and is converted to what
//   the container's audio encoder takes; no sample is dropped or added but
//   for the resampler's own rounding when the rates differ.
// - Every failure is one line in *error (or error()) that names the file
//   or the codec.
// One thread calls a cVideoFile (but convertPicture); different files are
// independent.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/render/plan.h"

// Empty when the installed libraries can write this container with its
// codecs; else what they lack, by name.
std::string checkContainer(const cContainer& container);

struct cVideoSettings {
    std::string path;
    const cContainer* container = nullptr;
    int width = 0, height = 0;
    int fps = 25;
    int crf = -1;            // -1: the default quality
    bool audio = false;      // a sound track
    int audioRate = 44100;   // of the samples handed to writeAudio
    int threads = 4;         // the video encoder's threads (part of its output)
};

class cVideoFile {
public:
    cVideoFile();
    ~cVideoFile();
    cVideoFile(const cVideoFile&) = delete;
    cVideoFile& operator=(const cVideoFile&) = delete;

    bool open(const cVideoSettings& settings, std::string* error);
    bool writeVideo(const uint8_t* rgba);
    // writeVideo in two steps, so that pictures convert on several threads
    // and encode on one, in order: convertPicture (any thread, at any time
    // after open, several at once) turns an RGBA picture into pictureBytes()
    // of packed yuv420p; writePicture encodes one, as writeVideo does.
    size_t pictureBytes() const;
    bool convertPicture(const uint8_t* rgba, uint8_t* yuv);
    bool writePicture(const uint8_t* yuv);
    bool writeAudio(const int16_t* stereo, int frames);
    bool finish(std::string* error);
    const std::string& error() const;

private:
    struct cState;
    std::unique_ptr<cState> state;
};
