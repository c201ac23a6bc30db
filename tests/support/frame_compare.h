// frame_compare.h - frames a person would look at, compared by their pixels:
// a PNG loaded as RGB, and the share of pixels that differ beyond a channel
// tolerance. Mesa's software renderer gives the same pixels on one machine;
// other CPUs and driver versions may round a little differently at edges,
// hence a tolerance rather than equality. One translation unit of the test
// program defines STB_IMAGE_IMPLEMENTATION before including stb_image.h.
#pragma once
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

constexpr int FRAME_CHANNEL_TOLERANCE = 24;
constexpr double FRAME_DIFFERING_SHARE = 0.005;

struct cImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline cImage loadPNG(const std::filesystem::path& path)
{
    cImage image;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &image.width, &image.height, &channels, 3), stbi_image_free);
    if (pixels)
        image.rgb.assign(pixels.get(), pixels.get() + size_t(image.width) * size_t(image.height) * 3);
    return image;
}

// The share of pixels that differ beyond the channel tolerance; the largest
// channel difference in *largest. Frames of different sizes differ wholly.
inline double differingShare(const cImage& a, const cImage& b, int* largest,
                             int tolerance = FRAME_CHANNEL_TOLERANCE)
{
    *largest = 0;
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return 1.0;
    size_t differing = 0, pixels = a.rgb.size() / 3;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(a.rgb[i * 3 + c]) - int(b.rgb[i * 3 + c])));
        *largest = std::max(*largest, worst);
        differing += worst > tolerance;
    }
    return pixels ? double(differing) / double(pixels) : 1.0;
}
