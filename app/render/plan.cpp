// The render's plan: output names, frame numbers, the audio of a frame.
#include "app/render/plan.h"

#include <sys/stat.h>

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Turns the text and numbers of a render request into file names and ranges, asking the file
// system only whether a path is a folder. parseOutput() tries three readings in order, folder,
// pattern, video file, and fills the cOutput from which framePath() builds names. The table below
// is reached through containerAt(), whose null ends the search loop. The range and sample
// functions keep no state and compute a shared boundary by the same formula on both sides, so
// neighbours meet without gap or overlap.
const cContainer CONTAINERS[] = {
    {".mp4", "mp4", "libx264", "aac", 44100},
    {".mkv", "matroska", "libx264", "flac", 44100},
    {".webm", "webm", "libvpx-vp9", "libopus", 48000},
};

bool endsWith(const std::string& text, const std::string& tail)
{
    if (tail.size() > text.size())
        return false;
    return strcasecmp(text.c_str() + text.size() - tail.size(), tail.c_str()) == 0;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void splitFolder(const std::string& path, std::string* folder, std::string* name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

} // namespace

const cContainer* containerAt(size_t index)
{
    return index < std::size(CONTAINERS) ? &CONTAINERS[index] : nullptr;
}

bool parseOutput(const std::string& text, cOutput* out, std::string* error)
{
    *out = cOutput();
    if (text.empty()) {
        *error = "the output name is empty";
        return false;
    }
    // A folder: frames named frame00000.png inside it.
    if (text.back() == '/' || isFolder(text)) {
        // An existing folder wins over the other readings, even one called clip.mp4 or holding a
        // percent sign, and its name is taken literally. digits keeps its default of 5.
        out->kind = OUTPUT_FRAMES;
        out->folder = text;
        while (out->folder.size() > 1 && out->folder.back() == '/')
            out->folder.pop_back();
        out->prefix = "frame";
        out->suffix = ".png";
        return true;
    }
    std::string folder, name;
    splitFolder(text, &folder, &name);
    // A pattern: exactly one %d, %Nd or %0Nd (and %% for a percent sign).
    if (text.find('%') != std::string::npos) {
        if (!endsWith(name, ".png")) {
            *error = "'" + text + "': a frame pattern names PNG files (like frames/%05d.png)";
            return false;
        }
        // The folder may hold a percent sign only written as %%.
        std::string plainFolder;
        for (size_t i = 0; i < folder.size(); ++i) {
            if (folder[i] == '%' && (i + 1 >= folder.size() || folder[i + 1] != '%')) {
                *error = "'" + text + "': the number goes in the file name, not the folder";
                return false;
            }
            plainFolder += folder[i];
            if (folder[i] == '%')
                ++i;
        }
        folder = plainFolder;
        std::string prefix, suffix;
        int conversions = 0, digits = 1;
        for (size_t i = 0; i < name.size(); ++i) {
            // Text goes to the prefix until the first conversion, then to the suffix: a%%b%03d.png
            // gives a%b, 3 digits and .png.
            std::string& part = conversions ? suffix : prefix;
            if (name[i] != '%') {
                part += name[i];
                continue;
            }
            if (i + 1 < name.size() && name[i + 1] == '%') {
                part += '%';
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < name.size() && name[j] >= '0' && name[j] <= '9')
                ++j;
            if (j >= name.size() || name[j] != 'd') {
                *error = "'" + text + "': the only conversion a frame pattern takes is %d, %Nd or %0Nd";
                return false;
            }
            // Wider numbers would make names longer than the file systems
            // take, and all of them the same once cut.
            std::string width = name.substr(i + 1, j - i - 1);
            // Drops leading zeros: 05 becomes 5, and 000 becomes empty, which counts as 1. min()
            // turns the npos found for an all-zero width into its size. Two digits left, as in
            // %12d, are refused.
            width.erase(0, std::min(width.find_first_not_of('0'), width.size()));
            if (width.size() > 1 || (width.size() == 1 && width[0] > '9')) {
                *error = "'" + text + "': a frame pattern's number is at most 9 digits wide (%09d)";
                return false;
            }
            digits = width.empty() ? 1 : width[0] - '0';
            conversions += 1;
            i = j;
        }
        if (conversions != 1) {
            *error = "'" + text + "': a frame pattern takes exactly one %d for the frame number";
            return false;
        }
        out->kind = OUTPUT_FRAMES;
        out->folder = folder;
        out->prefix = prefix;
        out->suffix = suffix;
        out->digits = digits < 1 ? 1 : digits;
        return true;
    }
    for (size_t i = 0; const cContainer* c = containerAt(i); ++i) {
        // Case is ignored, so Film.MP4 matches; a bare .mp4 does not, having no name before the
        // extension.
        if (endsWith(name, c->extension) && name.size() > std::strlen(c->extension)) {
            out->kind = OUTPUT_VIDEO;
            out->container = c;
            out->path = text;
            out->folder = folder;
            return true;
        }
    }
    *error = "'" + text + "': unknown output; give a .mp4, .mkv or .webm file, a folder for PNG frames "
             "(ending in /), or a pattern like frames/%05d.png";
    return false;
}

bool videoPictureFits(long width, long height)
{
    // 16255 x 16255 gives 8 * 16383 * 16383 = 2147221512 and fits; 16256 x 16256 gives 2147483648
    // and does not.
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX &&
           8 * (uint64_t(width) + 128) * (uint64_t(height) + 128) < uint64_t(INT32_MAX);
}

std::string framePath(const cOutput& output, long index)
{
    char number[32];
    // The width is a minimum and cuts nothing: with 5 digits, 7 gives 00007 and 123456 stays
    // whole. The zero fill is fixed here, so %5d and %05d name the same files.
    std::snprintf(number, sizeof number, "%0*ld", output.digits, index);
    return output.folder + "/" + output.prefix + number + output.suffix;
}

long frameAtOrAfter(double seconds, int fps)
{
    // 0.07 s at 100 fps computes as 7.000000000000001, which ceil() alone would make frame 8; the
    // rounding test keeps it at 7. 1.01 s at 30 fps is 30.3 and becomes 31.
    double frames = seconds * fps;
    double nearest = std::round(frames);
    // A time written in decimals lands on a frame when it is one but for
    // the rounding of the decimal.
    if (std::fabs(frames - nearest) < 1e-6)
        return long(nearest);
    return long(std::ceil(frames));
}

int64_t sampleAt(long frame, int rate, int fps)
{
    // Multiplying before dividing keeps the remainder: at 44100 Hz and 24 fps, frames 0, 1 and 2
    // start at samples 0, 1837 and 3675, so frame 0 has 1837 samples and frame 1 has 1838.
    return int64_t(frame) * rate / fps;
}

std::pair<long, long> partOfRange(long first, long end, int part, int parts)
{
    if (end <= first || parts < 1 || part < 1 || part > parts)
        return {first, first};
    // Wide products: a range may hold up to 2^53 frames.
    __int128 count = end - first;
    // A part ends where the next one starts: [0, 10) in 3 parts gives [0, 3), [3, 6) and [6, 10).
    // Two frames in 3 parts leave the first part empty.
    return {first + long(count * (part - 1) / parts), first + long(count * part / parts)};
}

std::vector<std::pair<long, long>> splitRange(long first, long end, int jobs)
{
    std::vector<std::pair<long, long>> ranges;
    long count = end - first;
    if (count <= 0 || jobs < 1)
        return ranges;
    // With no more jobs than frames, each range holds at least one frame; 10 frames for 4 jobs
    // split at 0, 2, 5, 7 and 10.
    if (jobs > count)
        jobs = int(count);
    for (int k = 0; k < jobs; ++k) {
        long a = first + count * k / jobs;
        long b = first + count * (k + 1) / jobs;
        ranges.emplace_back(a, b);
    }
    return ranges;
}
