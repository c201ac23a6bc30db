// plan.h - what a render is asked to make, worked out before anything is
// drawn: pure computations that tests feed numbers and names.
//
// An OUTPUT names either a video file (by its extension: .mp4, .mkv, .webm)
// or PNG frames: a folder (existing, or written with a trailing slash) gets
// frame00000.png, frame00001.png, ...; a pattern such as frames/%05d.png
// names each file itself, with a number at most 9 digits wide. Frames are numbered by their absolute index, so
// ranges rendered apart land beside each other.
//
// Frame i shows demo time i / fps. A range is [first, end): --from-frame or
// the first frame at or after --from seconds, up to --to-frame or the first
// frame at or after --to seconds (not rendered).
//
// The audio of frame i is samples [sampleAt(i), sampleAt(i + 1)) at the
// output rate: rate / fps samples per frame, the remainder spread so that
// the total after any number of frames never drifts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum cOutputKind { OUTPUT_VIDEO, OUTPUT_FRAMES };

// One video container and what goes in it.
struct cContainer {
    const char* extension;   // with the dot
    const char* muxer;       // libavformat's name
    const char* video;       // encoder names, as libavcodec knows them
    const char* audio;
    int audioRate;           // the rate the audio encoder takes
};

// The containers a render writes; null past the end.
const cContainer* containerAt(size_t index);

struct cOutput {
    cOutputKind kind = OUTPUT_FRAMES;
    const cContainer* container = nullptr;   // OUTPUT_VIDEO
    std::string path;                        // the video file
    std::string folder;                      // where the files go ("." for none)
    std::string prefix, suffix;              // OUTPUT_FRAMES: the name around the number
    int digits = 5;                          //   at least this many digits, zero-filled
};

// Reads OUTPUT; on failure the message (without the program name).
bool parseOutput(const std::string& text, cOutput* out, std::string* error);

// Whether FFmpeg's libraries take a picture of width x height: their
// pictures hold (width + 128) x (height + 128) x 8 bytes below 2 GiB.
bool videoPictureFits(long width, long height);

// The file name of frame `index` (prefix, number, suffix, in its folder).
std::string framePath(const cOutput& output, long index);

// Frame numbers from the command line's values (-1: not given). The first
// frame whose time is at or after `seconds`.
long frameAtOrAfter(double seconds, int fps);

// The first output sample of frame `frame`: floor(frame * rate / fps).
int64_t sampleAt(long frame, int rate, int fps);

// The part-th of `parts` equal parts of [first, end) (part counts from 1):
// the parts follow one another and together make the range; a part may be
// empty when there are fewer frames than parts.
std::pair<long, long> partOfRange(long first, long end, int part, int parts);

// Splits [first, end) into `jobs` ranges of nearly equal length, in order;
// fewer when there are fewer frames than jobs.
std::vector<std::pair<long, long>> splitRange(long first, long end, int jobs);
