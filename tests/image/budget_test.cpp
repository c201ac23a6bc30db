// Hostile pictures against the image budget: small files that claim huge
// sizes, or cost much more to decode than they hold. Each is decoded in a
// child process, whose peak memory is read with getrusage; none may touch
// more than about twice its decoded picture.
#include "image_fixtures.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "support/child_memory.h"

namespace {

// What decoding gives, as the malformed-file table writes it.
std::string describe(cFormat* picture)
{
    if (!picture)
        return "null";
    std::string size = std::to_string(picture->getWidth()) + "x" + std::to_string(picture->getHeight());
    // GIF is tested before the general answer because its outcome counts frames where the others
    // give bits per pixel. A null picture has already returned by then, so the cast works on a
    // real object.
    if (auto* gif = dynamic_cast<cFormatGIF*>(picture))
        return size + " frames " + std::to_string(gif->frameCount);
    return size + " bpp " + std::to_string(picture->getBpp());
}

// PNG chunks ---------------------------------------------------------------

void putBig32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

// The length field counts the body alone, while the checksum covers the type and the body. That is
// why start is taken after the length has been written: an empty IDAT has length 0 but still a
// checksum over its four type letters.
void addChunk(Bytes& png, const char* type, const Bytes& body)
{
    putBig32(png, uint32_t(body.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    putBig32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

Bytes pngHeader(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBig32(ihdr, width);
    putBig32(ihdr, height);
    ihdr.insert(ihdr.end(), {uint8_t(bitDepth), uint8_t(colourType), 0, 0, uint8_t(interlace)});
    addChunk(png, "IHDR", ihdr);
    return png;
}

// An 8-bit RGB picture of zeros, not interlaced, compressed row by row.
Bytes zeroPng(uint32_t width, uint32_t height)
{
    Bytes png = pngHeader(width, height, 8, PNG_COLOR_TYPE_RGB, 0);
    z_stream z{};
    deflateInit(&z, 9);
    // A row is one filter byte plus three bytes a pixel, so 8192 pixels take 24577 bytes. All
    // zeros means filter type 0 and black pixels, and the same buffer can serve for each row.
    // Zeros shrink about a thousandfold, which keeps a 96 MB picture in a small file.
    Bytes row(size_t(width) * 3 + 1, 0), idat, out(1 << 16);
    // One pass more than there are rows: the last one feeds no input and only finishes the stream.
    for (uint32_t y = 0; y <= height; ++y) {
        bool last = y == height;
        z.next_in = row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        // A full output buffer means deflate may hold more, so it is called again with a fresh
        // one. Space left over shows that this row is taken in, or on the last pass that the
        // stream is complete.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    addChunk(png, "IDAT", idat);
    addChunk(png, "IEND", {});
    return png;
}

// A PNG header with an empty image data chunk behind it.
Bytes pngWithoutData(uint32_t width, uint32_t height, int bitDepth, int colourType, int interlace)
{
    Bytes png = pngHeader(width, height, bitDepth, colourType, interlace);
    addChunk(png, "IDAT", {});
    addChunk(png, "IEND", {});
    return png;
}

// A small JPEG whose frame header is rewritten to claim another size.
Bytes jpegClaiming(uint32_t width, uint32_t height, int components, bool progressive, bool fullChroma = false)
{
    // The scan data is that of a 16 x 16 picture whatever size is claimed, so a decoder that
    // accepts the header soon runs out of data.
    Bytes file = encodeJpeg(makeJpegPicture(16, 16, components), 90, eJpegHeader::JFIF, progressive, fullChroma);
    uint8_t sof = progressive ? 0xC2 : 0xC0;
    // The search starts behind the two-byte start marker, and its bound keeps the write at offset
    // 8 inside the file. After the marker come two length bytes and one precision byte, then
    // height and width, high byte first: a width of 8193 is stored as 0x20, 0x01. Neither side can
    // exceed 65535.
    for (size_t at = 2; at + 9 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == sof) {
            file[at + 5] = uint8_t(height >> 8);
            file[at + 6] = uint8_t(height);
            file[at + 7] = uint8_t(width >> 8);
            file[at + 8] = uint8_t(width);
            break;
        }
    return file;
}

Bytes manyGifFrames(int count, uint32_t side)
{
    // With a minimum code size of 2, code 4 is clear and code 5 is end, each three bits wide. Each
    // frame therefore claims side x side pixels but carries none, and costs only a few bytes in
    // the file.
    CodeWriter w;
    w.put(4, 3);
    w.put(5, 3);
    Bytes data = w.imageData(2);
    Bytes file = gifWithData(int(side), int(side), data, {});
    // Starts at 1 because gifWithData has already written the first frame. In the ten-byte image
    // descriptor the width sits at byte 5 and the height at byte 7.
    for (int i = 1; i < count; ++i) {
        Bytes frame = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put16(frame, 5, side);
        put16(frame, 7, side);
        file.insert(file.end(), frame.begin(), frame.end());
        file.insert(file.end(), data.begin(), data.end());
    }
    file.push_back(0x3B);
    return file;
}

// make is a function so that each file is built only when its case runs. A pictureMB of 0 stands
// for a refused file or a picture too small to matter, leaving just the fixed allowance.
struct cHostile {
    const char* what;
    std::function<Bytes()> make;
    const char* outcome;
    double pictureMB;   // the decoded picture's size
};

TEST(ImageBudget, HostileFilesAreRefusedOrBounded)
{
    // 8192 x 4096 pixels at three bytes are 96 MB, and 256 GIF frames of 65536 one-byte indices
    // are 16 MB. At two bytes a coefficient, a progressive 4:4:4 JPEG of that size needs 192 MB,
    // twice its picture, while 4:2:0 needs 96 MB and is accepted.
    const cHostile cases[] = {
        {"PNG 2^28 x 1, 16-bit RGBA, interlaced",
         [] { return pngWithoutData(1u << 28, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, 1); }, "null", 0},
        {"PNG 1 x 2^28", [] { return pngWithoutData(1, 1u << 28, 8, PNG_COLOR_TYPE_RGB, 0); }, "null", 0},
        {"PNG side 8193", [] { return zeroPng(8193, 1); }, "null", 0},
        {"PNG side 8192", [] { return zeroPng(8192, 1); }, "8192x1 bpp 24", 0},
        {"PNG 8192 x 4097", [] { return pngWithoutData(8192, 4097, 8, PNG_COLOR_TYPE_RGB, 0); }, "null", 0},
        {"PNG of exactly 32 MP in a small file", [] { return zeroPng(8192, 4096); }, "8192x4096 bpp 24", 96},
        {"progressive CMYK JPEG 65500 x 4096", [] { return jpegClaiming(65500, 4096, 4, true); }, "null", 0},
        {"progressive CMYK JPEG of 32 MP: its coefficients outgrow the picture",
         [] { return jpegClaiming(8192, 4096, 4, true); }, "null", 0},
        {"progressive 4:4:4 JPEG of 32 MP", [] { return jpegClaiming(8192, 4096, 3, true, true); }, "null", 0},
        {"progressive 4:2:0 JPEG of 32 MP, data ends at once", [] { return jpegClaiming(8192, 4096, 3, true); },
         "8192x4096 bpp 24", 96},
        {"baseline JPEG side 8193", [] { return jpegClaiming(8193, 16, 3, false); }, "null", 0},
        {"baseline JPEG 8192 x 4096, data ends at once", [] { return jpegClaiming(8192, 4096, 3, false); },
         "8192x4096 bpp 24", 96},
        {"GIF of 256 frames of 256 x 256", [] { return manyGifFrames(256, 256); }, "256x256 frames 256", 16},
        {"GIF of two frames of 8192 x 8192", [] { return manyGifFrames(2, 8192); }, "null", 0},
    };
    for (const cHostile& c : cases) {
        SCOPED_TRACE(c.what);
        // Built in the parent, so the work of making the file stays out of the measured call.
        Bytes file = c.make();
        ASSERT_FALSE(file.empty());
        // The picture exists only in the child's memory, so the child describes it and hands back
        // text.
        cChildRun result = runInChild([&] {
            auto picture = decodeBytes(file);
            return describe(picture.get());
        });
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.answer, c.outcome);
        // Where memory cannot be measured, the outcome above is still checked.
        if (!MEMORY_MEASURABLE)
            continue;
        ASSERT_GE(result.grownKB, 0);
        // Twice the picture, and some room for the libraries' tables.
        double limitMB = 2 * c.pictureMB + 32;
        // For the 96 MB pictures the limit is 224 MB, for the GIF of 256 frames 64 MB, and for
        // refused files 32 MB.
        EXPECT_LE(double(result.grownKB) / 1024, limitMB);
    }
}

// Each side from 1 to IMAGE_MAX_SIDE, and at most IMAGE_MAX_PIXELS in all.
TEST(ImageBudget, Edges)
{
    struct {
        uint64_t width, height;
        bool fits;
    } cases[] = {
        {1, 1, true},          {8192, 1, true},  {1, 8192, true},  {8193, 1, false},
        {1, 8193, false},      {0, 1, false},    {1, 0, false},    {8192, 4096, true},
        {4096, 8192, true},    {8192, 4097, false}, {8192, 8192, false},
        {uint64_t(1) << 32, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
    EXPECT_EQ(IMAGE_MAX_PIXELS, uint64_t(32) << 20);

    // The budget is inclusive: 100 pixels fit, 110 do not.
    setImagePixelBudget(100);
    EXPECT_TRUE(imageFits(10, 10));
    EXPECT_FALSE(imageFits(10, 11));
    setImagePixelBudget(IMAGE_MAX_PIXELS + 1);   // never above the built-in budget
    EXPECT_EQ(getImagePixelBudget(), IMAGE_MAX_PIXELS);
    // Zero selects the built-in budget again, which also keeps the small one from reaching later
    // tests in the same process.
    setImagePixelBudget(0);
    EXPECT_EQ(getImagePixelBudget(), IMAGE_MAX_PIXELS);
}

// The smaller budget holds for every format that decodes pixels.
TEST(ImageBudget, SmallerBudgetForEveryFormat)
{
    auto tga = [](int width, int height) {
        TgaLayout layout;
        layout.width = width;
        layout.height = height;
        return makeTGA(layout, noise(size_t(width) * height * 3, 2));
    };
    struct {
        const char* what;
        Bytes fits, over;
    } cases[] = {
        {"BMP", makeBMP(8, 8, 24, noise(8 * 8 * 3, 1)), makeBMP(9, 8, 24, noise(9 * 8 * 3, 1))},
        {"TGA", tga(8, 8), tga(8, 9)},
        {"PNG", zeroPng(8, 8), zeroPng(8, 9)},
        {"JPEG", encodeJpeg(makeJpegPicture(8, 8, 3)), encodeJpeg(makeJpegPicture(9, 8, 3))},
    };
    // Exactly the 8 x 8 pixels of the fitting files. The others have 72, one row or column too
    // many.
    setImagePixelBudget(64);
    for (const auto& c : cases) {
        EXPECT_TRUE(decodeBytes(c.fits)) << c.what;
        EXPECT_FALSE(decodeBytes(c.over)) << c.what;
    }
    // The same larger files must now decode, which shows that the budget refused them and not a
    // defect in the file. The checks above do not end the test on failure, so this reset is still
    // reached.
    setImagePixelBudget(0);
    for (const auto& c : cases)
        EXPECT_TRUE(decodeBytes(c.over)) << c.what;
}

} // namespace
