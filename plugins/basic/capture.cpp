// "capture": writes every frame it draws to numbered PNG files
// (`folder`/frame00000.png, frame00001.png, ...), reading the whole window
// as drawn so far, so it belongs last in the draw order. With "lockfps" the
// frames are exact steps of the demo clock: a demo renders offline, headless.
//
// `folder` is relative to the working folder and may not climb out of it:
// an absolute name, one with a ".." part, or one that leads out through a
// symbolic link (followed as far as the folder exists) is refused with a log
// line and "frames" is used. The check is made again just before the folder
// is made (a link may appear in between), and the frames are written into
// the folder opened then, never through a link in place of a file. `every` writes only every that many frames (a demo
// locked at 100 steps a second, captured every 4th, makes 25 frames a
// second); `limit` stops it after that many files (0: no limit); `active` 0
// holds it (a key trigger can start it).
// A folder that cannot be made, or a file that cannot be written, is one log
// line, after which the effect writes nothing more.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "basic.h"

namespace {

constexpr int CAPTURE_SIDE_MAX = 8192;


const char* const DEFAULT_FOLDER = "frames";

// Relative, and no part of it is "..".
bool folderAccepted(const std::string& folder)
{
    if (folder.empty() || folder[0] == '/')
        return false;
    std::filesystem::path path(folder);
    for (const auto& part : path)
        if (part == "..")
            return false;
    return true;
}

// Whether path, with every link followed as far as it exists, lies in or
// below root (both absolute, root without links). A dangling link on the way
// counts as out: what it would lead to is unknown until it exists.
bool resolvesInside(const std::filesystem::path& root, const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path existing;
    for (const auto& part : path) {
        existing /= part;
        if (!fs::exists(fs::status(existing, error))) {
            if (fs::is_symlink(fs::symlink_status(existing, error)))
                return false;
            break;
        }
    }
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        return false;
    auto part = resolved.begin();
    for (const auto& rootPart : root) {
        if (part == resolved.end() || *part != rootPart)
            return false;
        ++part;
    }
    return true;
}

// The folder, resolved through links, lies inside the working folder.
bool insideWorkingFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::path root = std::filesystem::canonical(std::filesystem::current_path(error), error);
    return !error && resolvesInside(root, root / folder);
}

// RGB rows as GL reads them (bottom row first) into a PNG file, made in the
// open folder; a link in the file's place is not followed.
bool writePNG(int folderFd, const char* fileName, int width, int height, const std::vector<uint8_t>& rgb)
{
    int fd = openat(folderFd, fileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;   // kept across libpng's error jump
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 3);   // frames are many: favour speed
        png_write_info(png, info);
        for (int row = height - 1; row >= 0; --row)
            png_write_row(png, const_cast<uint8_t*>(&rgb[size_t(row) * size_t(width) * 3]));
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    bool closed = std::fclose(file) == 0;
    return closed && ok;
}

class cCapture : public cBasicEffect {
public:
    cCapture() : cBasicEffect("capture")
    {
        folder = table.addText("folder", DEFAULT_FOLDER, 200,
                               "the folder the frames go to, under the working folder (not absolute, no ..)");
        limit = table.addInt("limit", 0, 0, 100000000, "stops after this many files; 0: no limit");
        every = table.addInt("every", 1, 1, 10000, "writes every that many frames drawn (1 to 10000)");
        active = table.addBool("active", true, "1: writing; 0: held (a key trigger can start it)");
        state.setDepth(false, false);
    }
    ~cCapture() override { closeFolder(); }

    void configured() override
    {
        if (!folderAccepted(*folder)) {
            finding(FX_WARNING, nullptr,
                    "effect %s: param folder \"%s\" is refused (absolute, empty or with ..); using %s", name,
                    folder->c_str(), DEFAULT_FOLDER);
            *folder = DEFAULT_FOLDER;
        } else if (!insideWorkingFolder(*folder)) {
            finding(FX_WARNING, nullptr,
                    "effect %s: param folder \"%s\" is refused (a link leads out of the working folder); "
                    "using %s",
                    name, folder->c_str(), DEFAULT_FOLDER);
            *folder = DEFAULT_FOLDER;
        }
        if (*folder != activeFolder) {
            activeFolder = *folder;
            frame = 0;
            seen = 0;
            ready = false;
            failed = false;
            closeFolder();
        }
    }

    void draw() override
    {
        if (!active->value.b || failed || !host || (limit->value.i > 0 && frame >= uint32_t(limit->value.i)))
            return;
        if (seen++ % uint32_t(every->value.i) != 0)
            return;
        if (!ready && !makeFolder())
            return;
        int width = int(host->getWidth()), height = int(host->getHeight());
        if (width <= 0 || height <= 0)
            return;
        // The pictures the player reads are at most this wide and high; a
        // larger window would take gigabytes a frame.
        if (width > CAPTURE_SIDE_MAX || height > CAPTURE_SIDE_MAX) {
            finding(FX_ERROR, nullptr, "effect %s: a %dx%d window is larger than %d a side; capture stops", name, width,
                    height, CAPTURE_SIDE_MAX);
            failed = true;
            return;
        }
        pixels.resize(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        char fileName[32];
        std::snprintf(fileName, sizeof fileName, "frame%05u.png", frame);
        if (!writePNG(folderFd, fileName, width, height, pixels)) {
            char path[512];
            std::snprintf(path, sizeof path, "%s/%s", activeFolder.c_str(), fileName);
            finding(FX_ERROR, nullptr, "effect %s: cannot write %s; capture stops", name, path);
            failed = true;
            return;
        }
        ++frame;
    }

private:
    bool makeFolder()
    {
        if (activeFolder.empty())
            configured();
        // Links may have changed since the folder was configured; once made,
        // the folder itself must resolve inside too.
        if (!insideWorkingFolder(activeFolder))
            return refuseFolder();
        std::error_code error;
        std::filesystem::create_directories(activeFolder, error);
        if (error || !std::filesystem::is_directory(activeFolder, error)) {
            finding(FX_ERROR, nullptr, "effect %s: cannot make folder %s; capture stops", name, activeFolder.c_str());
            failed = true;
            return false;
        }
        std::filesystem::path made = std::filesystem::canonical(activeFolder, error);
        if (error || !insideWorkingFolder(made.string()))
            return refuseFolder();
        folderFd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0) {
            finding(FX_ERROR, nullptr, "effect %s: cannot open folder %s; capture stops", name, activeFolder.c_str());
            failed = true;
            return false;
        }
        getLog()->print("effect %s: writing frames to %s", name, activeFolder.c_str());
        ready = true;
        return true;
    }

    bool refuseFolder()
    {
        finding(FX_ERROR, nullptr, "effect %s: folder %s leads out of the working folder; capture stops", name,
                activeFolder.c_str());
        failed = true;
        return false;
    }

    void closeFolder()
    {
        if (folderFd >= 0)
            ::close(folderFd);
        folderFd = -1;
    }

    std::string* folder;
    cEffectParam* limit;
    cEffectParam* every;
    cEffectParam* active;
    std::string activeFolder;
    int folderFd = -1;    // the folder the frames go to, once made
    uint32_t frame = 0;   // files written
    uint32_t seen = 0;    // frames drawn while active
    bool ready = false, failed = false;
    std::vector<uint8_t> pixels;
};

} // namespace

cEffect* makeCapture()
{
    return new cCapture;
}
