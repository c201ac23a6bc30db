// The texture sides chosen for picture sides, and the area-averaging resample
// of decoded pictures.
#include "image/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class cPicture : public cFormat {
public:
    cPicture(uint32_t w, uint32_t h, uint32_t depth, const std::vector<uint8_t>& pixels)
    {
        width = w;
        height = h;
        bpp = depth;
        data = static_cast<uint8_t*>(std::malloc(pixels.size()));
        std::memcpy(data, pixels.data(), pixels.size());
    }
    int load(cStream*) override { return -1; }
    std::vector<uint8_t> pixels() const { return std::vector<uint8_t>(data, data + size_t(width) * height * bpp / 8); }
};

TEST(ScaleSide, NearestPowerOfTwoWithinTheTextureSides)
{
    const struct {
        uint32_t side, fit;
    } cases[] = {{1920, 2048}, {1080, 1024}, {640, 512},   {480, 512},  {768, 1024}, {12, 16},
                 {100, 128},   {8, 8},       {256, 256},   {5, 8},      {1, 8},      {4, 8},
                 {2048, 2048}, {3000, 2048}, {4096, 2048}, {8192, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(textureSideFor(c.side), c.fit) << c.side;
}

// The mean of the source over the interval a target pixel covers, computed
// the plain way (one axis; the other is copied).
std::vector<double> areaMean(const std::vector<double>& from, size_t to)
{
    std::vector<double> out(to);
    double step = double(from.size()) / double(to);
    for (size_t i = 0; i < to; ++i) {
        double lo = i * step, hi = (i + 1) * step, sum = 0;
        for (size_t s = 0; s < from.size(); ++s)
            sum += from[s] * std::max(0.0, std::min(hi, s + 1.0) - std::max(lo, double(s)));
        out[i] = sum / step;
    }
    return out;
}

TEST(ScalePicture, AveragesTheAreaEachPixelCovers)
{
    const struct {
        uint32_t from, to;
    } cases[] = {{10, 8}, {12, 16}, {3, 8}, {1920, 2048}, {100, 64}, {7, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // A ramp across, the same in every row, channel k offset by 3k.
        std::vector<double> ramp(c.from);
        for (uint32_t x = 0; x < c.from; ++x)
            ramp[x] = double((x * 37) % 230);
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < c.from; ++x)
                for (int k = 0; k < 3; ++k)
                    pixels.push_back(uint8_t(ramp[x] + 3 * k));
        cPicture picture(c.from, 2, 24, pixels);
        ASSERT_TRUE(scalePicture(picture, c.to, 2));
        EXPECT_EQ(picture.width, c.to);
        EXPECT_EQ(picture.height, 2u);
        std::vector<double> expected = areaMean(ramp, c.to);
        std::vector<uint8_t> out = picture.pixels();
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < c.to; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(out[(y * c.to + x) * 3 + k], expected[x] + 3 * k, 0.5 + 1e-6) << x;
    }
}

TEST(ScalePicture, DownTheRowsAndAlphaToo)
{
    // 1 x 3 rows of 32-bit pixels to 1 x 2: each target row covers one and a
    // half source rows. Rows keep their order (the bottom row first).
    cPicture picture(1, 3, 32, {0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180, 255});
    ASSERT_TRUE(scalePicture(picture, 1, 2));
    EXPECT_EQ(picture.pixels(), (std::vector<uint8_t>{30, 30, 30, 30, 150, 150, 150, 200}));

    // An even colour stays that colour whatever the factors.
    std::vector<uint8_t> even;
    for (int i = 0; i < 30 * 17; ++i)
        even.insert(even.end(), {12, 34, 56});
    cPicture flat(30, 17, 24, even);
    ASSERT_TRUE(scalePicture(flat, 32, 16));
    std::vector<uint8_t> want;
    for (int i = 0; i < 32 * 16; ++i)
        want.insert(want.end(), {12, 34, 56});
    EXPECT_EQ(flat.pixels(), want);
}

TEST(ScalePicture, RefusesWhatItCannotScale)
{
    cPicture indices(4, 4, 8, std::vector<uint8_t>(16, 1));
    EXPECT_FALSE(scalePicture(indices, 8, 8));
    EXPECT_EQ(indices.width, 4u);
    cPicture colour(4, 4, 24, std::vector<uint8_t>(48, 1));
    EXPECT_FALSE(scalePicture(colour, 0, 8));
    EXPECT_EQ(colour.width, 4u);
    EXPECT_TRUE(scalePicture(colour, 8, 8));
    EXPECT_EQ(colour.pixels(), std::vector<uint8_t>(8 * 8 * 3, 1));
}

}   // namespace
