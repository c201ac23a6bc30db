// captures.h - the player run on a scratch folder, seen from outside: files
// saved as editors save them, and the pictures its capture effect writes.
// One translation unit of the test program defines STB_IMAGE_IMPLEMENTATION.
#pragma once
#include <filesystem>
#include <string>

#include "support/frame_compare.h"
#include "support/xplayer.h"

namespace fs = std::filesystem;

// Saved as editors do: a new file renamed over the old one.
inline void save(const fs::path& path, const std::string& text)
{
    fs::path temporary = path;
    temporary += ".new";
    xplayer::writeFile(temporary, text);
    fs::rename(temporary, path);
}

// The centre pixel of the newest capture in a folder as 0xRRGGBB, or -1.
inline long newestCentre(const fs::path& folder)
{
    fs::path newest;
    std::error_code ignored;
    for (auto it = fs::directory_iterator(folder, ignored); it != fs::directory_iterator(); ++it)
        if (it->path().extension() == ".png" && it->path() > newest)
            newest = it->path();
    cImage image = newest.empty() ? cImage() : loadPNG(newest);
    if (image.rgb.empty())
        return -1;
    const uint8_t* p = &image.rgb[3 * size_t((image.height / 2) * image.width + image.width / 2)];
    return (long(p[0]) << 16) | (long(p[1]) << 8) | p[2];
}
