// "capture": writes every frame it draws to numbered PNG files
// (`folder`/frame00000.png, frame00001.png, ...), reading the whole window
// as drawn so far, so it belongs last in the draw order. With "lockfps" the
// frames are exact steps of the demo clock: a demo renders offline, headless.
//
// `folder` is relative to the working folder and may not climb out of it:
// an absolute name or one with a ".." part is refused with a log line and
// "frames" is used. `every` writes only every that many frames (a demo
// locked at 100 steps a second, captured every 4th, makes 25 frames a
// second); `limit` stops it after that many files (0: no limit); `active` 0
// holds it (a key trigger can start it).
// A folder that cannot be made, or a file that cannot be written, is one log
// line, after which the effect writes nothing more.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "basic.h"

namespace {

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

// RGB rows as GL reads them (bottom row first) into a PNG file.
bool writePNG(const char* path, int width, int height, const std::vector<uint8_t>& rgb)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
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

    void configured() override
    {
        if (!folderAccepted(*folder)) {
            getLog()->print("effect %s: param folder \"%s\" is refused (absolute, empty or with ..); using %s",
                            name, folder->c_str(), DEFAULT_FOLDER);
            *folder = DEFAULT_FOLDER;
        }
        if (*folder != activeFolder) {
            activeFolder = *folder;
            frame = 0;
            seen = 0;
            ready = false;
            failed = false;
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
        pixels.resize(size_t(width) * size_t(height) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        char path[512];
        std::snprintf(path, sizeof path, "%s/frame%05u.png", activeFolder.c_str(), frame);
        if (!writePNG(path, width, height, pixels)) {
            getLog()->print("effect %s: cannot write %s; capture stops", name, path);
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
        std::error_code error;
        std::filesystem::create_directories(activeFolder, error);
        if (error || !std::filesystem::is_directory(activeFolder, error)) {
            getLog()->print("effect %s: cannot make folder %s; capture stops", name, activeFolder.c_str());
            failed = true;
            return false;
        }
        getLog()->print("effect %s: writing frames to %s", name, activeFolder.c_str());
        ready = true;
        return true;
    }

    std::string* folder;
    cEffectParam* limit;
    cEffectParam* every;
    cEffectParam* active;
    std::string activeFolder;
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
