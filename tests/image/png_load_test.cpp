// cFormatPNG and detectPNG, checked against libpng used directly.
#include "image/format.h"
#include "platform/stream.h"
#include "png_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Encodes small pictures to PNG in memory, decodes them through cFormatPNG and compares size,
// depth and bytes with what is expected. loadPng does one whole load and copies the outcome into a
// cLoaded, so the checks need no live decoder. The table of cases takes its expected pixels from a
// reference decoder, with topFirst evening out the row order; the PngLoad tests spell theirs out
// by hand. The remaining tests cover reuse of one decoder, damaged input and detection, which must
// leave the stream where it was.
struct cLoaded {
    int result = -1;
    uint32_t width = 0, height = 0, bpp = 0;
    std::vector<uint8_t> pixels;
};

cLoaded loadPng(const std::vector<uint8_t>& file)
{
    cDataFile stream(file.data(), int(file.size()));
    cFormatPNG png;
    cLoaded out;
    out.result = png.load(&stream);
    out.width = png.getWidth();
    out.height = png.getHeight();
    out.bpp = png.getBpp();
    // A failed load leaves no data, so pixels stays empty. Otherwise rows are taken as tightly
    // packed: 13 x 7 at 24 bits is 273 bytes, with no padding to four-byte rows. The copy is made
    // here because png ends with this function.
    if (png.getData(0))
        out.pixels.assign(png.getData(0), png.getData(0) + size_t(out.width) * out.height * out.bpp / 8);
    return out;
}

// Our picture (bottom row first) turned top row first, to compare with the
// reference decoder's rows.
std::vector<uint8_t> topFirst(const cLoaded& p)
{
    size_t rowBytes = size_t(p.width) * p.bpp / 8;
    std::vector<uint8_t> out;
    // The test runs before the decrement, so the unsigned y goes from height - 1 down to 0 without
    // wrapping, and a height of 0 gives an empty result.
    for (uint32_t y = p.height; y-- > 0;)
        out.insert(out.end(), p.pixels.begin() + y * rowBytes, p.pixels.begin() + (y + 1) * rowBytes);
    return out;
}

struct cPngCase {
    const char* name;
    uint32_t width, height;
    int colourType, bitDepth;
    bool interlaced;
    bool transparency;   // tRNS chunk (palette alphas or an RGB key)
    uint32_t bpp;        // 0: refused
};

// Several sizes do not fill their last byte: palette1 at 17 pixels takes three bytes a row and
// uses one bit of the third. With Adam7, a 1 x 1 picture has pixels in the first pass only. The
// bpp column holds the rule for depth: 32 with an alpha channel or palette alphas, 24 otherwise,
// even with an RGB key.
const cPngCase pngCases[] = {
    {"rgb8", 13, 7, PNG_COLOR_TYPE_RGB, 8, false, false, 24},
    {"rgb16", 13, 7, PNG_COLOR_TYPE_RGB, 16, false, false, 24},
    {"rgba8", 13, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 32},
    {"rgba16", 9, 11, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, 32},
    {"rgb8_adam7", 13, 7, PNG_COLOR_TYPE_RGB, 8, true, false, 24},
    {"rgba16_adam7", 17, 19, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, 32},
    {"rgb8_adam7_1x1", 1, 1, PNG_COLOR_TYPE_RGB, 8, true, false, 24},
    {"rgba8_adam7_3x5", 3, 5, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, 32},
    {"rgb8_key_stays_24", 6, 4, PNG_COLOR_TYPE_RGB, 8, false, true, 24},
    {"palette8", 13, 7, PNG_COLOR_TYPE_PALETTE, 8, false, false, 24},
    {"palette8_trns", 13, 7, PNG_COLOR_TYPE_PALETTE, 8, false, true, 32},
    {"palette4_adam7", 11, 9, PNG_COLOR_TYPE_PALETTE, 4, true, false, 24},
    {"palette2_trns", 10, 3, PNG_COLOR_TYPE_PALETTE, 2, false, true, 32},
    {"palette1", 17, 2, PNG_COLOR_TYPE_PALETTE, 1, false, false, 24},
    {"grey8", 5, 5, PNG_COLOR_TYPE_GRAY, 8, false, false, 24},
    {"grey16", 5, 5, PNG_COLOR_TYPE_GRAY, 16, false, false, 24},
    {"grey1", 9, 2, PNG_COLOR_TYPE_GRAY, 1, false, false, 24},
    {"grey4_adam7", 7, 6, PNG_COLOR_TYPE_GRAY, 4, true, false, 24},
    {"grey_alpha8", 5, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 32},
    {"grey_alpha16", 3, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 32},
};

class PngCases : public testing::TestWithParam<cPngCase> {};

TEST_P(PngCases, MatchesLibpngOrIsRefused)
{
    const cPngCase& c = GetParam();
    cPngPicture picture = makePngPicture(c.width, c.height, c.colourType, c.bitDepth, c.interlaced);
    if (c.transparency && c.colourType == PNG_COLOR_TYPE_PALETTE) {
        // Gives each palette entry its own alpha: 255, 218, 181 and so on. The cast wraps below
        // zero, so entry 7 would get 252.
        for (size_t i = 0; i < picture.palette.size(); ++i)
            picture.alphas.push_back(uint8_t(255 - 37 * i));
    }
    picture.rgbKey = c.transparency && c.colourType == PNG_COLOR_TYPE_RGB;
    std::vector<uint8_t> file = encodePng(picture);
    ASSERT_FALSE(file.empty());

    cLoaded ours = loadPng(file);
    if (c.bpp == 0) {
        EXPECT_EQ(ours.result, -1);
        EXPECT_EQ(ours.bpp, 0u);
        EXPECT_TRUE(ours.pixels.empty());
        return;
    }
    std::vector<uint8_t> reference;
    uint32_t width = 0, height = 0, channels = 0;
    // An assertion, since the comparisons below mean nothing without a reference picture.
    ASSERT_TRUE(referenceDecodePng(file, reference, width, height, channels));
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.width, width);
    EXPECT_EQ(ours.height, height);
    EXPECT_EQ(ours.bpp, c.bpp);
    // Ties the depth to the reference as well as to the table: 3 channels must give 24, 4 must
    // give 32.
    EXPECT_EQ(ours.bpp, 8 * channels);
    // topFirst turns rows only, not channels, so the reference has to hold its bytes in the same
    // channel order as cFormatPNG.
    EXPECT_EQ(topFirst(ours), reference);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Png, PngCases, testing::ValuesIn(pngCases),
                         [](const testing::TestParamInfo<cPngCase>& info) { return info.param.name; });

TEST(PngLoad, SmallRgbHasBottomRowFirstInBlueGreenRed)
{
    cPngPicture p;
    p.width = 2;
    p.height = 2;
    p.samples = {10, 20, 30, 40, 50, 60,      // top row
                 70, 80, 90, 100, 110, 120};  // bottom row
    cLoaded ours = loadPng(encodePng(p));
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.bpp, 24u);
    // The bottom left pixel 70, 80, 90 comes first, as 90, 80, 70. The second row follows after
    // six bytes, without padding.
    EXPECT_EQ(ours.pixels, (std::vector<uint8_t>{90, 80, 70, 120, 110, 100, 30, 20, 10, 60, 50, 40}));
}

// Grey pictures come out as colour: the grey in blue, green and red, the
// alpha after them; low bit depths scaled to the full range.
TEST(PngLoad, GreyExpandsToColour)
{
    struct cCase {
        const char* name;
        int colourType, bitDepth;
        std::vector<uint8_t> samples;   // 2 x 2, top row first
        std::vector<uint8_t> pixels;    // bottom row first
    };
    // In grey_alpha8 the bottom left pair 30, 255 becomes 30, 30, 30, 255. In grey2 the top byte
    // is 0x60, pixels 1 and 2, hence 85 and 170; the unused low bits give no pixels.
    const cCase cases[] = {
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40}, {30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20}},
        {"grey_alpha8",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         {10, 200, 20, 0, 30, 255, 40, 7},
         {30, 30, 30, 255, 40, 40, 40, 7, 10, 10, 10, 200, 20, 20, 20, 0}},
        // 2 bits: 0, 1, 2, 3 are 0, 85, 170, 255; each row is one byte.
        {"grey2",
         PNG_COLOR_TYPE_GRAY,
         2,
         {0x1 << 6 | 0x2 << 4, 0x3 << 6},
         {255, 255, 255, 0, 0, 0, 85, 85, 85, 170, 170, 170}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        cPngPicture p;
        p.width = p.height = 2;
        p.colourType = c.colourType;
        p.bitDepth = c.bitDepth;
        p.samples = c.samples;
        cLoaded ours = loadPng(encodePng(p));
        ASSERT_EQ(ours.result, 0);
        EXPECT_EQ(ours.bpp, c.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 32u : 24u);
        EXPECT_EQ(ours.pixels, c.pixels);
    }
}

TEST(PngLoad, SixteenBitRgbaKeepsTheHighBytes)
{
    cPngPicture p;
    p.width = 1;
    p.height = 2;
    p.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    p.bitDepth = 16;
    // Each 16-bit sample is two bytes, high byte first. Red 0x12FF must give 0x12, where rounding
    // to the nearest 8-bit value would give 0x13.
    p.samples = {0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0x78, 0x01,    // top: r g b a
                 0xAB, 0x7F, 0xCD, 0xFF, 0xEF, 0x00, 0x01, 0xFF};   // bottom
    cLoaded ours = loadPng(encodePng(p));
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.bpp, 32u);
    EXPECT_EQ(ours.pixels, (std::vector<uint8_t>{0xEF, 0xCD, 0xAB, 0x01, 0x56, 0x34, 0x12, 0x78}));
}

TEST(PngLoad, ALoadReplacesThePreviousPicture)
{
    cFormatPNG png;
    std::vector<uint8_t> big = encodePng(makePngPicture(8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8, false));
    std::vector<uint8_t> broken = encodePng(makePngPicture(4, 4, PNG_COLOR_TYPE_RGB, 8, false));
    // Half the file still starts with a valid signature, so the load fails part way through.
    broken.resize(broken.size() / 2);
    std::vector<uint8_t> small = encodePng(makePngPicture(3, 2, PNG_COLOR_TYPE_RGB, 8, false));
    cDataFile s1(big.data(), int(big.size())), s2(broken.data(), int(broken.size())),
        s3(small.data(), int(small.size()));
    ASSERT_EQ(png.load(&s1), 0);
    EXPECT_EQ(png.load(&s2), -1);
    // A failed load must also drop the 8 x 8 picture loaded before it, not leave it looking like
    // the result.
    EXPECT_EQ(png.getData(0), nullptr);
    EXPECT_EQ(png.getWidth(), 0u);
    // The same object must still work after a failure, with no size or depth left from the first
    // picture.
    ASSERT_EQ(png.load(&s3), 0);
    EXPECT_EQ(png.getWidth(), 3u);
    EXPECT_EQ(png.getBpp(), 24u);
}

TEST(PngDetect, AcceptsTheSignatureOnlyAndKeepsThePosition)
{
    std::vector<uint8_t> file = encodePng(makePngPicture(2, 2, PNG_COLOR_TYPE_RGB, 8, false));
    cDataFile png(file.data(), int(file.size()));
    EXPECT_EQ(detectPNG(&png), 1);
    EXPECT_EQ(png.tell(), 0);

    std::vector<uint8_t> wrong = file;
    // Byte 1 of the signature is a capital P, so this changes one letter and leaves the rest
    // intact.
    wrong[1] = 'p';
    cDataFile notPng(wrong.data(), int(wrong.size()));
    EXPECT_EQ(detectPNG(&notPng), -1);

    cDataFile signatureOnly(file.data(), 8);   // must be longer than 8 bytes
    EXPECT_EQ(detectPNG(&signatureOnly), -1);
    cDataFile empty(nullptr, 0);
    EXPECT_EQ(detectPNG(&empty), -1);
    EXPECT_EQ(detectPNG(nullptr), -1);

    // Detection at a later position looks there and comes back there.
    std::vector<uint8_t> shifted(5, 0);
    shifted.insert(shifted.end(), file.begin(), file.end());
    cDataFile later(shifted.data(), int(shifted.size()));
    // The signature now starts at byte 5. Detection that rewound to 0 would meet the zeros and
    // fail.
    later.seek(5, SEEK_FROM_START);
    EXPECT_EQ(detectPNG(&later), 1);
    EXPECT_EQ(later.tell(), 5);
}

// Damaged files fail cleanly; the libpng error comes back as -1.
TEST(PngLoad, DamagedFilesAreRefused)
{
    std::vector<uint8_t> good = encodePng(makePngPicture(32, 32, PNG_COLOR_TYPE_RGB, 8, false));
    // Shows the undamaged file loads, so the refusals below come from the damage alone.
    ASSERT_EQ(loadPng(good).result, 0);

    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    EXPECT_EQ(loadPng(truncated).result, -1);

    std::vector<uint8_t> badCrc = good;
    // The signature takes 8 bytes, then IHDR has 4 of length, 4 of type and 13 of data, so its CRC
    // fills bytes 29 to 32.
    badCrc[29] ^= 0x55;   // inside the IHDR chunk's CRC
    EXPECT_EQ(loadPng(badCrc).result, -1);

    // 33 bytes end just after that CRC: the header is whole and valid, but no image data follows.
    std::vector<uint8_t> noPixels(good.begin(), good.begin() + 33);   // signature and IHDR
    EXPECT_EQ(loadPng(noPixels).result, -1);
}

} // namespace
