// cFormatJPEG, detectJPEG, cJPEGSource and cJPEGDecoder, checked against
// libjpeg-turbo used directly.
#include "image/format.h"
#include "image/jpeg_decoder.h"
#include "platform/stream.h"
#include "jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <jerror.h>

namespace {

// Loads JPEG bytes built in memory and compares the outcome with a direct libjpeg-turbo decode of
// the same bytes. The load tests go through loadJpeg, which runs cFormatJPEG::load over a memory
// stream and gathers result, size, pixels and printed text in one value. Loaded pictures hold the
// bottom row first and reference pixels the top row first, so rowFromTop and referenceRow both
// count lines from the top before rows are compared. The later tests drive detectJPEG, cJPEGSource
// and cJPEGDecoder directly; there a decoder must be started before lines or rows are drawn from
// it.
struct cLoaded {
    int result = -1;
    uint32_t width = 0, height = 0, bpp = 0;
    std::vector<uint8_t> pixels;
    std::string printed;
};

// Size and pixels are copied out even when the load fails, so a test has to check result before it
// relies on them.
cLoaded loadJpeg(const std::vector<uint8_t>& file)
{
    cDataFile stream(file.data(), int(file.size()));
    cFormatJPEG jpeg;
    cLoaded out;
    // The capture has to begin before load() and be fetched right after it, because gtest allows
    // one stdout capture at a time and the printed text is part of what the tests check.
    testing::internal::CaptureStdout();
    out.result = jpeg.load(&stream);
    out.printed = testing::internal::GetCapturedStdout();
    out.width = jpeg.getWidth();
    out.height = jpeg.getHeight();
    out.bpp = jpeg.getBpp();
    // Without data the pixel vector stays empty. The length assumes rows without fill bytes, and
    // the widening to size_t comes first so that the product is not formed in 32 bits.
    if (jpeg.getData(0))
        out.pixels.assign(jpeg.getData(0), jpeg.getData(0) + size_t(out.width) * out.height * out.bpp / 8);
    return out;
}

// Row y of the picture counted from the top (the picture is stored bottom first).
std::vector<uint8_t> rowFromTop(const cLoaded& p, uint32_t y)
{
    // y must be below the height, since the unsigned subtraction would wrap otherwise. For a 40x24
    // picture at 24 bits a row is 120 bytes, and y = 0 starts at 23 * 120 = 2760.
    size_t rowBytes = size_t(p.width) * p.bpp / 8;
    auto begin = p.pixels.begin() + (p.height - 1 - y) * rowBytes;
    return std::vector<uint8_t>(begin, begin + rowBytes);
}

// Line y of the reference pixels, which are packed top row first without fill bytes, so the offset
// is simply y rows. y must be below the picture's height.
std::vector<uint8_t> referenceRow(const std::vector<uint8_t>& pixels, uint32_t width, int components, uint32_t y)
{
    size_t rowBytes = size_t(width) * components;
    return std::vector<uint8_t>(pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
}

// Inverted CMYK as stored to blue, green, red, 255.
std::vector<uint8_t> cmykRowToBgra(const std::vector<uint8_t>& cmyk)
{
    std::vector<uint8_t> out;
    // A trailing group of fewer than four bytes is dropped, and an empty row gives an empty
    // result.
    for (size_t i = 0; i + 3 < cmyk.size(); i += 4) {
        unsigned k = cmyk[i + 3];
        // Counting down from 2 puts the third component first, which gives blue, green, red.
        // Inverted values grow with lightness, so colour times k, scaled back by 255, is the
        // result. Adding 127 rounds to nearest: 200 with k = 200 gives 40127 / 255 = 157, where
        // plain division would give 156.
        for (int c = 2; c >= 0; --c)
            out.push_back(uint8_t((cmyk[i + c] * k + 127) / 255));
        out.push_back(255);
    }
    return out;
}

// One row of the parameter table; name becomes the last part of the test's name, so gtest needs it
// unique and made of letters, digits and underscores.
struct cJpegCase {
    const char* name;
    uint32_t width, height;
    bool progressive;
};

// 33 and 17 are each one more than a multiple of 8, so the right and bottom blocks are only partly
// used, and rows of 99 bytes would expose any rounding up to four. 1x1 is the smallest picture,
// and the last case takes the progressive path.
const cJpegCase colourCases[] = {
    {"baseline_33x17", 33, 17, false},
    {"baseline_1x1", 1, 1, false},
    {"progressive_40x24", 40, 24, true},
};

class JpegColourCases : public testing::TestWithParam<cJpegCase> {};

// Three components: 24 bits, the same pixels as libjpeg-turbo gives, top scan
// line in the last row of the picture.
TEST_P(JpegColourCases, MatchesLibjpeg)
{
    const cJpegCase& c = GetParam();
    // The same encoded bytes go to both decoders, so the loss from quality 90 is common to both
    // and the rows can be compared exactly, without a tolerance.
    std::vector<uint8_t> file =
        encodeJpeg(makeJpegPicture(c.width, c.height, 3), 90, eJpegHeader::JFIF, c.progressive);
    std::vector<uint8_t> reference;
    uint32_t width = 0, height = 0;
    int components = 0;
    // JCS_EXT_BGR makes libjpeg-turbo deliver blue first, the order the loaded picture uses, so no
    // swap is needed before comparing.
    ASSERT_TRUE(referenceDecodeJpeg(file, JCS_EXT_BGR, reference, width, height, components));

    cLoaded ours = loadJpeg(file);
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.printed, "");
    EXPECT_EQ(ours.width, width);
    EXPECT_EQ(ours.height, height);
    EXPECT_EQ(ours.bpp, 24u);
    for (uint32_t y = 0; y < height; ++y)
        ASSERT_EQ(rowFromTop(ours, y), referenceRow(reference, width, 3, y)) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Jpeg, JpegColourCases, testing::ValuesIn(colourCases),
                         [](const testing::TestParamInfo<cJpegCase>& info) { return info.param.name; });

TEST(JpegLoad, TopScanLineIsTheLastRow)
{
    cJpegPicture p = makeJpegPicture(16, 16, 3, 0);
    for (uint32_t x = 0; x < 16; ++x)   // a red top band, blue below
        for (uint32_t y = 0; y < 16; ++y) {
            uint8_t* px = &p.samples[(y * 16 + x) * 3];
            px[0] = y < 8 ? 250 : 0;
            px[1] = 0;
            px[2] = y < 8 ? 0 : 250;
        }
    cLoaded ours = loadJpeg(encodeJpeg(p, 95));
    ASSERT_EQ(ours.result, 0);
    // Row 15 of 16 starts at byte 15 * 16 * 3 = 720.
    const uint8_t* last = &ours.pixels[15 * 16 * 3];   // the top scan line
    // The limits 30 and 220 leave room around the stored 0 and 250 for what lossy coding changes.
    EXPECT_LT(last[0], 30);    // blue
    EXPECT_GT(last[2], 220);   // red
    EXPECT_GT(ours.pixels[0], 220);   // bottom row: blue
    EXPECT_LT(ours.pixels[2], 30);
}

// Four components: 32 bits, colours from the inverted CMYK that
// libjpeg-turbo decodes, fourth byte 255.
TEST(JpegLoad, FourComponentsBecomeColoursWithOpaqueFourthByte)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(21, 18, 4));
    std::vector<uint8_t> reference;
    uint32_t width = 0, height = 0;
    int components = 0;
    // Asking for JCS_CMYK keeps the four stored components, so the conversion to colours is done
    // by cmykRowToBgra and not by libjpeg.
    ASSERT_TRUE(referenceDecodeJpeg(file, JCS_CMYK, reference, width, height, components));
    ASSERT_EQ(components, 4);

    cLoaded ours = loadJpeg(file);
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.bpp, 32u);
    for (uint32_t y = 0; y < height; ++y)
        ASSERT_EQ(rowFromTop(ours, y), cmykRowToBgra(referenceRow(reference, width, 4, y))) << "row " << y;

    // An even colour stored as inverted CMYK without black comes out as itself.
    cJpegPicture flat;
    flat.width = flat.height = 8;
    flat.components = 4;
    // With k = 255 the conversion leaves each value as it is: (200 * 255 + 127) / 255 = 200. The
    // order is reversed, so 50 is expected first and 200 third.
    for (int i = 0; i < 64; ++i)
        flat.samples.insert(flat.samples.end(), {200, 100, 50, 255});
    cLoaded even = loadJpeg(encodeJpeg(flat, 100));
    ASSERT_EQ(even.result, 0);
    // A tolerance of 2 covers rounding in the encoder and decoder.
    EXPECT_NEAR(even.pixels[0], 50, 2);
    EXPECT_NEAR(even.pixels[1], 100, 2);
    EXPECT_NEAR(even.pixels[2], 200, 2);
    EXPECT_EQ(even.pixels[3], 255);
}

// A grey JPEG loads as 24-bit colour, each pixel libjpeg's grey three times,
// the top line last; an even grey stays that grey.
TEST(JpegLoad, GreyExpandsToColour)
{
    cJpegPicture picture = makeJpegPicture(16, 8, 1);
    std::vector<uint8_t> file = encodeJpeg(picture, 100);
    cLoaded ours = loadJpeg(file);
    ASSERT_EQ(ours.result, 0);
    EXPECT_EQ(ours.printed, "");
    EXPECT_EQ(ours.bpp, 24u);
    std::vector<uint8_t> reference;
    uint32_t width = 0, height = 0;
    int components = 0;
    // The reference has one byte per pixel here, so each row is tripled below before it is
    // compared with the 24-bit picture.
    ASSERT_TRUE(referenceDecodeJpeg(file, JCS_GRAYSCALE, reference, width, height, components));
    ASSERT_EQ(ours.width, width);
    ASSERT_EQ(ours.height, height);
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> expected;
        for (uint8_t grey : referenceRow(reference, width, 1, y))
            expected.insert(expected.end(), {grey, grey, grey});
        ASSERT_EQ(rowFromTop(ours, y), expected) << "row " << y;
    }

    cJpegPicture flat;
    flat.width = flat.height = 8;
    flat.components = 1;
    flat.samples.assign(64, 77);
    // An even block has nothing but its average to store, and at quality 100 that is not
    // coarsened, so 77 comes back exactly and the check needs no tolerance.
    cLoaded even = loadJpeg(encodeJpeg(flat, 100));
    ASSERT_EQ(even.result, 0);
    EXPECT_EQ(even.pixels, std::vector<uint8_t>(8 * 8 * 3, 77));
}

TEST(JpegLoad, ExifHeaderIsNotDetected)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(8, 8, 3), 90, eJpegHeader::Exif);
    cDataFile stream(file.data(), int(file.size()));
    EXPECT_EQ(detectJPEG(&stream), -1);
    // An undetected file fails quietly: the result is -1 but nothing is printed, unlike the
    // damaged header in the next test.
    cLoaded ours = loadJpeg(file);
    EXPECT_EQ(ours.result, -1);
    EXPECT_EQ(ours.printed, "");
}

TEST(JpegLoad, DamagedHeaderPrintsTheErrorLine)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(8, 8, 3));
    // The start marker and the JFIF segment fill the first 20 bytes, so 40 bytes still satisfy
    // detectJPEG. The load therefore fails later, while the headers are read, and that failure is
    // the one that prints.
    std::vector<uint8_t> headerOnly(file.begin(), file.begin() + 40);
    cLoaded ours = loadJpeg(headerOnly);
    EXPECT_EQ(ours.result, -1);
    EXPECT_EQ(ours.printed, "Warning cFormatJPEG::load() error\n");
}

// A file that ends early loads: the lines it holds match libjpeg's decode of
// the whole file, the others stay zero, and the shortfall is printed. With
// 4:2:0 chroma the last line above the incomplete row of blocks is blended
// with it, so it is not delivered either.
TEST(JpegLoad, TruncatedFileKeepsTheLinesItHolds)
{
    const uint32_t width = 48, height = 64;
    // Both samplings are needed because they differ in the height of a row of blocks, 8 lines
    // against 16, and in whether the last complete line can be delivered.
    for (bool fullChroma : {false, true}) {
        SCOPED_TRACE(fullChroma ? "4:4:4" : "4:2:0");
        std::vector<uint8_t> whole =
            encodeJpeg(makeJpegPicture(width, height, 3, 90), 90, eJpegHeader::JFIF, false, fullChroma);
        std::vector<uint8_t> reference;
        uint32_t w = 0, h = 0;
        int components = 0;
        ASSERT_TRUE(referenceDecodeJpeg(whole, JCS_EXT_BGR, reference, w, h, components));

        for (double fraction : {0.5, 0.75, 0.98}) {
            SCOPED_TRACE(fraction);
            // The product is cut down to a whole byte count, so the file may end in the middle of
            // a code.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + size_t(whole.size() * fraction));
            cLoaded ours = loadJpeg(cut);
            // A picture that is only partly there still counts as loaded; the printed line is what
            // tells of the shortfall.
            ASSERT_EQ(ours.result, 0);
            int lines = -1, code = 0;
            // sscanf goes on to the second number only if the literal text between them matches,
            // so a count of 2 also proves that the size was printed as 48 64.
            ASSERT_EQ(std::sscanf(ours.printed.c_str(), "error: decoded %i lines (48 64) %i\n", &lines, &code), 2)
                << ours.printed;
            EXPECT_GT(lines, 0);
            EXPECT_LT(lines, int(height));
            // With full chroma only complete rows of 8 lines arrive, such as 40. With 4:2:0 the
            // rows are 16 lines high and the last line is held back, so 31 is a possible count and
            // 31 % 16 = 15.
            EXPECT_EQ(lines % (fullChroma ? 8 : 16), fullChroma ? 0 : 15);
            EXPECT_NE(code, 0);
            for (uint32_t y = 0; y < height; ++y) {
                if (int(y) < lines)
                    ASSERT_EQ(rowFromTop(ours, y), referenceRow(reference, width, 3, y)) << "row " << y;
                else
                    ASSERT_EQ(rowFromTop(ours, y), std::vector<uint8_t>(width * 3, 0)) << "row " << y;
            }
        }

        // Only the end marker missing: every line is there, nothing is printed.
        std::vector<uint8_t> noEnd(whole.begin(), whole.end() - 2);
        cLoaded ours = loadJpeg(noEnd);
        ASSERT_EQ(ours.result, 0);
        EXPECT_EQ(ours.printed, "");
        // The last line comes from the final row of blocks, so it is the one that would suffer if
        // the missing two-byte marker cost any data.
        EXPECT_EQ(rowFromTop(ours, height - 1), referenceRow(reference, width, 3, height - 1));
    }
}

// A whole file whose data ends long before its picture does: nothing
// decodes, every row is zero.
TEST(JpegLoad, LargePictureWithoutDataIsZero)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(32, 32, 3));
    // The search starts after the two-byte start marker and looks for FF C0, the baseline frame
    // header.
    size_t sof = 2;
    while (sof + 1 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0))
        ++sof;
    // This covers both a failed search, which stops at the last byte, and the writes below, which
    // reach sof + 8.
    ASSERT_LT(sof + 9, file.size());
    // After the marker come two length bytes and one precision byte, then height and width, high
    // byte first. 3072 is stored as 12, 0 and 4096 as 16, 0.
    file[sof + 5] = 3072 >> 8;   // height
    file[sof + 6] = 3072 & 0xFF;
    file[sof + 7] = 4096 >> 8;   // width
    file[sof + 8] = 4096 & 0xFF;
    cLoaded ours = loadJpeg(file);
    ASSERT_EQ(ours.result, 0);
    // The data was made for 32x32 pixels, at most 16 blocks of 8x8 brightness samples, while one
    // row of blocks at width 4096 needs 512. No row of blocks is completed, so the count is 0, and
    // the code is libjpeg's warning for meeting a marker where data was due.
    EXPECT_EQ(ours.printed, "error: decoded 0 lines (4096 3072) " + std::to_string(JWRN_HIT_MARKER) + "\n");
    ASSERT_EQ(ours.pixels.size(), size_t(4096) * 3072 * 3);
    EXPECT_EQ(std::count(ours.pixels.begin(), ours.pixels.end(), 0), std::ptrdiff_t(ours.pixels.size()));
}

TEST(JpegDetect, LooksForJfifAtOffsetSixAndKeepsThePosition)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(8, 8, 3));
    cDataFile jpeg(file.data(), int(file.size()));
    EXPECT_EQ(detectJPEG(&jpeg), 1);
    // Detection looks at bytes further in but leaves the stream where it was, so a loader can
    // start from the same position.
    EXPECT_EQ(jpeg.tell(), 0);

    // The first four bytes are not examined; the identifier must end in zero.
    std::vector<uint8_t> other = file;
    other[0] = other[1] = other[2] = other[3] = 'x';
    cDataFile markerless(other.data(), int(other.size()));
    EXPECT_EQ(detectJPEG(&markerless), 1);
    // Offset 10 is the byte right after the four letters at 6 to 9.
    other[10] = 'x';
    cDataFile unterminated(other.data(), int(other.size()));
    EXPECT_EQ(detectJPEG(&unterminated), -1);

    cDataFile sixteen(file.data(), 16);   // must be longer than 16 bytes
    EXPECT_EQ(detectJPEG(&sixteen), -1);
    // Seventeen bytes are the shortest accepted input, though they hold no picture: detection says
    // nothing about whether the load will succeed.
    cDataFile seventeen(file.data(), 17);
    EXPECT_EQ(detectJPEG(&seventeen), 1);
    EXPECT_EQ(detectJPEG(nullptr), -1);
}

TEST(JpegSource, ReadReportsTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    uint8_t out[8] = {};
    bool end = false;

    cJPEGSource none;
    // A source without data answers -1, which keeps it apart from one that is used up and answers
    // 0.
    EXPECT_EQ(none.read(out, 2, &end), -1);

    cJPEGSource source(bytes, 5);
    EXPECT_EQ(source.read(out, 2, &end), 2);
    EXPECT_FALSE(end);
    EXPECT_EQ(source.position, 2u);
    // Ending exactly at the last byte reports the end too.
    EXPECT_EQ(source.read(out, 3, &end), 3);
    EXPECT_TRUE(end);
    EXPECT_TRUE(source.atEnd);
    EXPECT_EQ(out[2], 5);
    // The flag is cleared by hand so that the true seen below must come from this call and not
    // from the one before.
    end = false;
    EXPECT_EQ(source.read(out, 3, &end), 0);
    EXPECT_TRUE(end);

    cJPEGSource shortRead(bytes, 5);
    end = false;
    // Asking for more than is left gives what there is, and the end is reported in the same call.
    EXPECT_EQ(shortRead.read(out, 8, &end), 5);
    EXPECT_TRUE(end);
    EXPECT_EQ(shortRead.position, 5u);
}

// The decoder reads only through its source and brackets it with open/close.
class cCountingSource : public cJPEGSourceBase {
public:
    explicit cCountingSource(const std::vector<uint8_t>& file) : inner(file.data(), uint32_t(file.size())) {}
    // Counts the call and passes it on unchanged, so the decoder sees the same bytes and the same
    // end flag as from a plain cJPEGSource.
    int read(void* dst, uint32_t len, bool* end) override
    {
        ++reads;
        return inner.read(dst, len, end);
    }
    // Opening and closing are only counted, not passed to the inner source, whose reads work
    // without them.
    void open() override { ++opens; }
    void close() override { ++closes; }
    cJPEGSource inner;
    int reads = 0, opens = 0, closes = 0;
};

TEST(JpegDecoder, ReadsThroughItsSourceAndDeliversRgbxLines)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(20, 10, 3));
    std::vector<uint8_t> reference;
    uint32_t w = 0, h = 0;
    int components = 0;
    ASSERT_TRUE(referenceDecodeJpeg(file, JCS_RGB, reference, w, h, components));

    cCountingSource source(file);
    {
        // The inner scope ends the decoder's life before the last check, since the source is
        // closed only when the decoder is destroyed. The constructor already opens the source and
        // reads the header, which is why the size is known before start().
        cJPEGDecoder decoder(&source, JPEG_DECODER_STOP_AT_END);
        EXPECT_EQ(source.opens, 1);
        EXPECT_GT(source.reads, 0);
        EXPECT_EQ(decoder.getError(), 0);
        EXPECT_EQ(decoder.getWidth(), 20u);
        EXPECT_EQ(decoder.getHeight(), 10u);
        EXPECT_EQ(decoder.getComponents(), 3);
        ASSERT_EQ(decoder.start(), 0);
        uint8_t* line = nullptr;
        int bytes = 0;
        for (uint32_t y = 0; y < 10; ++y) {
            ASSERT_EQ(decoder.readLine(&line, &bytes), 0);
            // Four bytes for each of 20 pixels, although the picture has three components; the
            // fourth is always 255.
            EXPECT_EQ(bytes, 80);
            for (uint32_t x = 0; x < 20; ++x) {
                EXPECT_EQ(line[4 * x], reference[(y * 20 + x) * 3]);
                EXPECT_EQ(line[4 * x + 1], reference[(y * 20 + x) * 3 + 1]);
                EXPECT_EQ(line[4 * x + 2], reference[(y * 20 + x) * 3 + 2]);
                EXPECT_EQ(line[4 * x + 3], 255);
            }
        }
        // Asked twice, so that running out of lines is a lasting state and not a single report.
        EXPECT_NE(decoder.readLine(&line, &bytes), 0);
        EXPECT_NE(decoder.readLine(&line, &bytes), 0);
        EXPECT_EQ(source.closes, 0);
    }
    EXPECT_EQ(source.closes, 1);
}

// Three-component pictures can land straight in the caller's rows as blue,
// green, red; other component counts, or asking after start(), are refused.
TEST(JpegDecoder, DecodesIntoRowsAsBgr)
{
    std::vector<uint8_t> file = encodeJpeg(makeJpegPicture(20, 10, 3));
    std::vector<uint8_t> reference;
    uint32_t w = 0, h = 0;
    int components = 0;
    ASSERT_TRUE(referenceDecodeJpeg(file, JCS_EXT_BGR, reference, w, h, components));
    cJPEGSource source(file.data(), uint32_t(file.size()));
    cJPEGDecoder decoder(&source, JPEG_DECODER_STOP_AT_END);
    // The row mode has to be chosen between construction and start().
    ASSERT_EQ(decoder.decodeIntoRows(), 0);
    ASSERT_EQ(decoder.start(), 0);
    // The fill value makes bytes that were never written stand out from decoded ones.
    std::vector<uint8_t> pixels(20 * 10 * 3, 0xAA);
    uint8_t* rows[10];
    // rows[0], the top line, points at byte 9 * 60 = 540 and rows[9] at 0, so the decoder itself
    // turns the picture over as it writes.
    for (int y = 0; y < 10; ++y)
        rows[y] = pixels.data() + (9 - y) * 60;   // bottom row first
    // A call may deliver fewer lines than asked, so the next one continues at rows + got. Ten
    // pointers are available, and the two requests together never pass them.
    int got = decoder.readRows(rows, 4);
    ASSERT_GT(got, 0);
    got += decoder.readRows(rows + got, 10 - got);
    ASSERT_EQ(got, 10);
    // Once all lines are out, readRows answers 0, while readLine answers with a nonzero code.
    EXPECT_EQ(decoder.readRows(rows, 1), 0);
    uint8_t* line = nullptr;
    EXPECT_NE(decoder.readLine(&line, nullptr), 0);
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(std::vector<uint8_t>(rows[y], rows[y] + 60),
                  std::vector<uint8_t>(reference.begin() + y * 60, reference.begin() + (y + 1) * 60))
            << "line " << y;

    std::vector<uint8_t> cmyk = encodeJpeg(makeJpegPicture(8, 8, 4));
    cJPEGSource cmykSource(cmyk.data(), uint32_t(cmyk.size()));
    cJPEGDecoder four(&cmykSource, JPEG_DECODER_STOP_AT_END);
    EXPECT_EQ(four.decodeIntoRows(), -1);
    // A fresh source is needed, because the first one has already been read by the decoder above.
    cJPEGSource again(file.data(), uint32_t(file.size()));
    cJPEGDecoder started(&again, JPEG_DECODER_STOP_AT_END);
    ASSERT_EQ(started.start(), 0);
    EXPECT_EQ(started.decodeIntoRows(), -1);
}

TEST(JpegDecoder, ErrorsComeBackAsACode)
{
    // The JFIF segment claims 16 bytes from offset 4 and so would end at 20, but there are only
    // 18. The header can't be completed.
    const uint8_t garbage[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 4, 5, 6, 7};
    cJPEGSource source(garbage, sizeof garbage);
    cJPEGDecoder decoder(&source, JPEG_DECODER_STOP_AT_END);
    // The constructor can't return a code, so it keeps the error for getError(), and the later
    // calls refuse as well.
    EXPECT_NE(decoder.getError(), 0);
    EXPECT_NE(decoder.start(), 0);
    uint8_t* line = nullptr;
    int bytes = 0;
    EXPECT_NE(decoder.readLine(&line, &bytes), 0);

    // A null source is reported in the same way, as an error code after construction.
    cJPEGDecoder nothing(nullptr, 0);
    EXPECT_NE(nothing.getError(), 0);
}

} // namespace
