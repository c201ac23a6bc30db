#include "image_fixtures.h"

#include <gtest/gtest.h>

namespace {

struct BmpCase {
    const char* name;
    int width, height, bits;
};

class BmpDecodes : public testing::TestWithParam<BmpCase> {};

// Pixels against stb_image, and the layout: rows in file order without fill
// bytes, bytes as stored.
TEST_P(BmpDecodes, MatchesReferenceAndKeepsFileBytes)
{
    const BmpCase& c = GetParam();
    size_t rowBytes = size_t(c.width) * c.bits / 8;
    Bytes rows = noise(rowBytes * c.height, uint32_t(c.width * 31 + c.bits));
    if (c.bits == 32)
        for (size_t i = 3; i < rows.size(); i += 4)
            rows[i] |= 1;   // stb treats an all-zero alpha channel as absent
    Bytes file = makeBMP(c.width, c.height, c.bits, rows);

    auto picture = decodeBytes(file);
    ASSERT_TRUE(picture);
    EXPECT_NE(dynamic_cast<cFormatBMP*>(picture.get()), nullptr);
    EXPECT_EQ(picture->getWidth(), uint32_t(c.width));
    EXPECT_EQ(picture->getHeight(), uint32_t(c.height));
    EXPECT_EQ(picture->getBpp(), uint32_t(c.bits));
    ASSERT_EQ(picture->dataSize, int32_t(rows.size()));
    EXPECT_EQ(Bytes(picture->data, picture->data + rows.size()), rows);

    StbPicture reference = stbDecode(file, c.bits / 8);
    ASSERT_TRUE(reference.ok);
    EXPECT_EQ(asTopDownRGB(*picture), reference.pixels);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpDecodes,
    testing::Values(BmpCase{"square24", 8, 8, 24}, BmpCase{"odd24", 5, 3, 24},
                    BmpCase{"odd32", 5, 4, 32}, BmpCase{"square32", 8, 8, 32},
                    BmpCase{"wide24", 2048, 2, 24}, BmpCase{"tall24", 1, 7, 24}),
    [](const testing::TestParamInfo<BmpCase>& info) { return std::string(info.param.name); });

TEST(Bmp, EightByEight24BitHas192BytesOfFilePixels)
{
    Bytes rows = noise(192, 7);
    auto picture = decodeBytes(makeBMP(8, 8, 24, rows));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->dataSize, 192);
    EXPECT_EQ(Bytes(picture->data, picture->data + 192), rows);
}

// Headers outside the accepted limits are not BMPs here, and nothing else
// takes them either.
TEST(Bmp, RejectedHeaders)
{
    Bytes rows = noise(64 * 64 * 3, 3);
    struct Rejected {
        const char* why;
        Bytes file;
    } cases[] = {
        {"top-down", makeBMP(64, -64, 24, rows)},
        {"width 4096", makeBMP(4096, 1, 24, noise(4096 * 3, 1))},
        {"height 0", makeBMP(4, 0, 24, {})},
        {"width 0", makeBMP(0, 4, 24, {})},
        {"16 bits", makeBMP(4, 4, 16, noise(32, 1))},
        {"8 bits", makeBMP(4, 4, 8, noise(16, 1))},
        {"shorter than the header", makeBMP(4, 4, 24, {})},
    };
    cases[6].file.resize(50);
    for (auto& c : cases) {
        cDataFile stream(c.file.data(), int(c.file.size()));
        EXPECT_EQ(detectBMP(&stream), -1) << c.why;
        EXPECT_EQ(decodeBytes(c.file), nullptr) << c.why;
    }
    Bytes compressed = makeBMP(4, 4, 24, noise(48, 2));
    put32(compressed, 30, 1);
    EXPECT_EQ(decodeBytes(compressed), nullptr);
}

// Rows the file does not hold read as zeros; so does a pixel offset beyond
// the end of the file.
TEST(Bmp, MissingRowsReadAsZeros)
{
    Bytes rows = noise(5 * 3 * 4, 9);
    Bytes file = makeBMP(5, 4, 24, rows);
    // Keep the first row with its fill byte and 9 bytes of the second.
    Bytes shortened(file.begin(), file.begin() + 54 + 16 + 9);
    auto picture = decodeBytes(shortened);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->dataSize, 60);
    EXPECT_EQ(Bytes(picture->data, picture->data + 24), Bytes(rows.begin(), rows.begin() + 24));
    EXPECT_EQ(Bytes(picture->data + 24, picture->data + 60), Bytes(36, 0));

    put32(file, 10, 0xFFFFFFF0u);
    picture = decodeBytes(file);
    ASSERT_TRUE(picture);
    EXPECT_EQ(Bytes(picture->data, picture->data + 60), Bytes(60, 0));
}

// A second load replaces the first picture.
TEST(Bmp, LoadTwiceReplaces)
{
    Bytes a = makeBMP(2, 2, 24, noise(12, 1));
    Bytes b = makeBMP(3, 1, 32, noise(12, 2));
    cFormatBMP picture;
    cDataFile first(a.data(), int(a.size()));
    cDataFile second(b.data(), int(b.size()));
    ASSERT_EQ(picture.load(&first), 0);
    ASSERT_EQ(picture.load(&second), 0);
    EXPECT_EQ(picture.width, 3u);
    EXPECT_EQ(picture.bpp, 32u);
    EXPECT_EQ(picture.dataSize, 12);
    cDataFile empty(nullptr, 0);
    EXPECT_EQ(picture.load(&empty), -1);
    EXPECT_EQ(picture.data, nullptr);
    EXPECT_EQ(picture.width, 0u);
}

} // namespace
