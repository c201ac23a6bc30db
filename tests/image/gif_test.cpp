/*
 * Checks the GIF decoder by building files in memory, decoding them and comparing the frames with
 * giflib's result or with known indices. Whole pictures go from a GifLayout through makeGIF;
 * streams that giflib's encoder would not write are packed with CodeWriter or encodeLZW and
 * wrapped by gifWithData. Either way the bytes reach decodeGIF, and expectMatchesGiflib sets the
 * result beside a GifSlurp of the same bytes. Tests on damaged data leave giflib out and compare
 * with indices written by hand. The pixel budget is state shared by the whole process, so the test
 * that lowers it also restores it.
 */
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::unique_ptr<cFormatGIF> decodeGIF(const Bytes& bytes)
{
    // A null picture also gives a null cast, so a refused file and a picture of another format
    // both come back as nullptr.
    auto picture = decodeBytes(bytes);
    auto* gif = dynamic_cast<cFormatGIF*>(picture.get());
    if (!gif)
        return nullptr;
    // Ownership moves only once the cast has succeeded; on the early return above, picture still
    // owns the object and frees it.
    picture.release();
    return std::unique_ptr<cFormatGIF>(gif);
}

// A null map gives an empty vector, so a frame without a local table compares empty with empty.
Bytes colours(const ColorMapObject* map)
{
    Bytes rgb;
    for (int i = 0; map && i < map->ColorCount; ++i)
        rgb.insert(rgb.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return rgb;
}

// Our decoding against giflib's DGifSlurp: screen, global table, and every
// frame's placement, local table, indices and transparent index (the first
// 256 images).
void expectMatchesGiflib(const Bytes& file)
{
    GifSlurp reference(file);
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // stream.
    ASSERT_TRUE(reference.ok) << "giflib refuses the fixture";
    auto ours = decodeGIF(file);
    ASSERT_TRUE(ours);
    const GifFileType* g = reference.gif;
    EXPECT_EQ(ours->getWidth(), uint32_t(g->SWidth));
    EXPECT_EQ(ours->getHeight(), uint32_t(g->SHeight));
    EXPECT_EQ(ours->getBpp(), 8u);
    EXPECT_EQ(ours->getData(0), nullptr);
    Bytes global = colours(g->SColorMap);
    // Only as many bytes as giflib's table holds are compared; palette entries past that are not
    // checked.
    EXPECT_EQ(Bytes(ours->palette, ours->palette + global.size()), global);
    // Must stop here on a mismatch, because the loop indexes both frame arrays by this count. A
    // file of 300 images is expected to give 256 frames.
    ASSERT_EQ(ours->frameCount, std::min(g->ImageCount, GIF_MAX_FRAMES));
    for (int i = 0; i < ours->frameCount; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const SavedImage& image = g->SavedImages[i];
        const cGIFFrame& frame = *ours->frames[i];
        EXPECT_EQ(frame.left, uint32_t(image.ImageDesc.Left));
        EXPECT_EQ(frame.top, uint32_t(image.ImageDesc.Top));
        // The sizes are asserted, not just expected, since their product sets how far both index
        // buffers are read below.
        ASSERT_EQ(frame.width, uint32_t(image.ImageDesc.Width));
        ASSERT_EQ(frame.height, uint32_t(image.ImageDesc.Height));
        EXPECT_EQ(frame.hasPalette, image.ImageDesc.ColorMap != nullptr);
        Bytes local = colours(image.ImageDesc.ColorMap);
        EXPECT_EQ(Bytes(frame.palette, frame.palette + local.size()), local);
        size_t count = size_t(frame.width) * frame.height;
        ASSERT_TRUE(frame.indices);
        EXPECT_EQ(Bytes(frame.indices, frame.indices + count), Bytes(image.RasterBits, image.RasterBits + count));
        GraphicsControlBlock control{};
        // DGifSavedExtensionToGCB leaves the block untouched when the image has no graphic control
        // extension, so "none" has to be set beforehand.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(const_cast<GifFileType*>(g), i, &control);
        EXPECT_EQ(frame.transparent, control.TransparentColor);
    }
}

// Red and green wrap at 256, but blue falls by one per entry, so up to 256 entries all differ and
// a shifted or swapped entry shows.
std::vector<uint8_t> rampPalette(int count, int seed)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < count; ++i)
        rgb.insert(rgb.end(), {uint8_t(i * 7 + seed), uint8_t(i * 3), uint8_t(255 - i)});
    return rgb;
}

// Flat posterised areas: long runs, so strings grow long and the code equal
// to the next free index comes up often.
Bytes flatAreas(int width, int height, int levels)
{
    Bytes out(size_t(width) * height);
    // Blocks are 13 wide and 9 high. With 16 levels, x = 13, y = 9 gives 1 + 1 * 3 = 4.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(y * width + x)] = uint8_t(((x / 13) + (y / 9) * 3) % levels);
    return out;
}

// The modulo keeps every index below levels, and so inside a table of that many colours; 256
// levels leave the noise unchanged.
Bytes noiseIndices(size_t n, int levels, uint32_t seed)
{
    Bytes out = noise(n, seed);
    for (auto& v : out)
        v = uint8_t(v % levels);
    return out;
}

struct GifCase {
    // Becomes the suffix of the test's name, so it must be unique and hold no spaces or
    // punctuation, unlike the free text in the other tables.
    const char* name;
    GifLayout layout;
};

// Indices must hold width * height entries, because makeGIF reads them a row at a time. The image
// covers the screen and has no local table and no graphic control.
GifLayout singleImage(bool gif89, int width, int height, Bytes indices, int colours)
{
    GifLayout s;
    s.gif89 = gif89;
    s.width = width;
    s.height = height;
    s.palette = rampPalette(colours, 1);
    s.images.push_back(GifImage{0, 0, width, height, std::move(indices), {}, -1});
    return s;
}

// Order matters: SignatureTransparencyAndFrameCapacity takes entries 0, 4 and 5 by position, so
// new cases belong at the end.
std::vector<GifCase> encodedCases()
{
    std::vector<GifCase> cases;
    cases.push_back({"gif87aFourColours", singleImage(false, 16, 16, noiseIndices(256, 4, 1), 4)});
    cases.push_back({"noise256Colours", singleImage(true, 160, 120, noiseIndices(160 * 120, 256, 2), 256)});
    cases.push_back({"flatAreas", singleImage(true, 301, 77, flatAreas(301, 77, 16), 16)});
    cases.push_back({"twoColours", singleImage(false, 9, 5, noiseIndices(45, 2, 3), 2)});

    GifLayout animation;
    animation.gif89 = true;
    animation.width = 40;
    animation.height = 30;
    animation.palette = rampPalette(8, 2);
    animation.netscapeLoop = true;
    animation.images.push_back(GifImage{0, 0, 40, 30, noiseIndices(1200, 8, 4), {}, 5});
    // No graphic control here, right after a frame with transparent index 5: the value must not
    // carry over from one image to the next.
    animation.images.push_back(GifImage{3, 4, 17, 11, noiseIndices(187, 8, 5), {}, -1});
    // Indices run up to 31 while the global table has 8 colours, so this frame depends on its own
    // table of 32.
    animation.images.push_back(GifImage{10, 2, 7, 19, noiseIndices(133, 32, 6), rampPalette(32, 9), 31});
    animation.images.push_back(GifImage{0, 0, 40, 30, flatAreas(40, 30, 8), {}, -1});
    cases.push_back({"animationWithTransparency", animation});

    GifLayout many;
    many.width = 3;
    many.height = 2;
    many.palette = rampPalette(256, 3);
    // Each image is filled with its own number modulo 256. Image 255 holds 255 and image 299 holds
    // 43, so a last slot overwritten by later images would be noticed.
    for (int i = 0; i < 300; ++i)
        many.images.push_back(GifImage{0, 0, 3, 2, Bytes(6, uint8_t(i)), {}, -1});
    cases.push_back({"moreThan256Images", many});
    return cases;
}

class GifMatchesGiflib : public testing::TestWithParam<GifCase> {};

TEST_P(GifMatchesGiflib, FramesPalettesAndIndices)
{
    expectMatchesGiflib(makeGIF(GetParam().layout));
}

INSTANTIATE_TEST_SUITE_P(Gif, GifMatchesGiflib, testing::ValuesIn(encodedCases()),
    [](const testing::TestParamInfo<GifCase>& info) { return std::string(info.param.name); });

TEST(Gif, SignatureTransparencyAndFrameCapacity)
{
    std::vector<GifCase> cases = encodedCases();
    Bytes plain = makeGIF(cases[0].layout);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 6), "GIF87a");
    auto gif = decodeGIF(plain);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->frameCount, 1);
    EXPECT_EQ(gif->frames[0]->transparent, -1);

    Bytes animated = makeGIF(cases[4].layout);
    EXPECT_EQ(std::string(animated.begin(), animated.begin() + 6), "GIF89a");
    gif = decodeGIF(animated);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount, 4);
    EXPECT_EQ(gif->frames[0]->transparent, 5);
    EXPECT_EQ(gif->frames[1]->transparent, -1);
    EXPECT_EQ(gif->frames[2]->transparent, 31);
    // After decoding, the current frame is the last one decoded.
    EXPECT_EQ(gif->currentFrame, gif->frames[3]);
    // The stream is a local of decodeBytes and is gone by now, so a pointer kept in the picture
    // would dangle.
    EXPECT_EQ(gif->stream, nullptr);

    gif = decodeGIF(makeGIF(cases[5].layout));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount, 256);
    EXPECT_EQ(gif->frames[255]->indices[5], 255);
}

// Interlaced images keep their rows in the order they are stored; giflib
// puts them in picture order (rows 0, 8, ... stored first).
TEST(Gif, InterlacedRowsStayInStoredOrder)
{
    const int width = 5, height = 11;
    Bytes stored = noiseIndices(width * height, 4, 21);
    GifLayout layout = singleImage(true, width, height, stored, 4);
    layout.images[0].interlaced = true;
    Bytes file = makeGIF(layout);
    auto gif = decodeGIF(file);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount, 1);
    EXPECT_EQ(Bytes(gif->frames[0]->indices, gif->frames[0]->indices + stored.size()), stored);

    GifSlurp reference(file);
    ASSERT_TRUE(reference.ok);
    const uint8_t* picture = reference.gif->SavedImages[0].RasterBits;
    // Counts stored rows while y walks picture rows. With height 11 the passes visit rows 0, 8,
    // then 4, then 2, 6, 10, then the odd ones, so picture row 4 is stored row 2.
    int k = 0;
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step, ++k)
            EXPECT_EQ(Bytes(picture + y * width, picture + (y + 1) * width),
                      Bytes(&stored[size_t(k * width)], &stored[size_t((k + 1) * width)])) << "row " << y;
}

// A plain LZW encoder for streams giflib's encoder does not make. Code sizes
// follow the decoder: a code is sent with as many bits as the table the
// decoder holds when it reads it needs. With clearWhenFull false the table
// stays full and codes go on at 12 bits without new entries.
Bytes encodeLZW(const Bytes& pixels, int minCodeSize, bool clearWhenFull, bool leadingClear = true)
{
    const int clear = 1 << minCodeSize;
    int next = clear + 2;
    // True until the first code after a clear has been sent. The decoder adds no entry for that
    // code, as it has no previous string to extend.
    bool fresh = true;
    auto size = [&] {
        // The encoder adds an entry as soon as it sends a code, the decoder only when it reads the
        // following one, so the decoder is one behind. With minCodeSize 2, the fourth code after a
        // clear finds next at 9 and decoderNext at 8, and is the first to take 4 bits.
        int decoderNext = fresh ? clear + 2 : next - 1;
        int bits = 0;
        while ((1 << bits) <= decoderNext)
            ++bits;
        return std::min(bits, 12);
    };
    CodeWriter writer;
    if (leadingClear)
        writer.put(clear, minCodeSize + 1);
    std::map<std::pair<int, int>, int> table;
    // -1 means no string has begun, which holds only before the first pixel; pixels must therefore
    // not be empty, or the final put would send -1.
    int current = -1;
    for (uint8_t p : pixels) {
        if (current < 0) {
            current = p;
            continue;
        }
        // Keys are the code of a known string and the pixel after it; a hit makes the longer
        // string current and sends nothing.
        auto found = table.find({current, p});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        writer.put(current, size());
        fresh = false;
        if (next < 4096) {
            table[{current, p}] = next++;
        } else if (clearWhenFull) {
            // The clear is written before next and fresh are reset, because the decoder still
            // reads it at the full table's 12 bits.
            writer.put(clear, size());
            table.clear();
            next = clear + 2;
            fresh = true;
        }
        // The pixel that broke the match was not part of the code just sent, so it starts the next
        // string, after a clear as well.
        current = p;
    }
    writer.put(current, size());
    fresh = false;
    writer.put(clear + 1, size());
    return writer.imageData(minCodeSize);
}

// Hand-made image data decoded against the pixels it was made from, and
// against giflib.
TEST(Gif, HandMadeStreams)
{
    struct Stream {
        const char* what;
        int width, height;
        Bytes pixels;
        Bytes data;
    };
    Bytes flat = flatAreas(200, 150, 4);
    Bytes busy = noiseIndices(150 * 150, 4, 11);
    // Indices go up to 255 though gifWithData writes only 4 colours; the checks compare indices,
    // not colours, so the small table does not matter.
    Bytes wide = noiseIndices(128 * 128, 256, 12);
    std::vector<Stream> streams = {
        {"table full, no clear, 2-bit", 150, 150, busy, encodeLZW(busy, 2, false)},
        {"table full, no clear, 8-bit", 128, 128, wide, encodeLZW(wide, 8, false)},
        {"table full, clear, flat", 200, 150, flat, encodeLZW(flat, 2, true)},
        {"no leading clear", 150, 150, busy, encodeLZW(busy, 2, true, false)},
    };
    for (const Stream& s : streams) {
        auto gif = decodeGIF(gifWithData(s.width, s.height, s.data));
        ASSERT_TRUE(gif) << s.what;
        ASSERT_EQ(gif->frameCount, 1) << s.what;
        EXPECT_EQ(Bytes(gif->frames[0]->indices, gif->frames[0]->indices + s.pixels.size()), s.pixels) << s.what;
        // Matching the pixels only shows that encodeLZW and our decoder agree; giflib shows that
        // the stream itself is valid.
        expectMatchesGiflib(gifWithData(s.width, s.height, s.data));
    }
}

// Small code sequences with known results. m = 2: clear 4, end 5, first
// free index 6.
TEST(Gif, CodeSequences)
{
    // In the first row 4 clears, 1 gives one pixel, and 6 is not in the table yet, so it stands
    // for the previous string plus its own first index: 1, 1. In the damaged rows decoding stops
    // at the bad code and the remaining indices are 0. In the last row 6 gives 3, 3 with one place
    // left, so the second 3 is dropped.
    struct Sequence {
        const char* what;
        int width, height;
        std::vector<std::pair<int, int>> codes;   // code, bits
        Bytes expected;
        bool giflibAgrees;   // giflib decodes it (damaged data it refuses)
    } sequences[] = {
        {"code equal to next free index", 3, 1, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}, true},
        {"repeated next-free codes", 6, 1, {{4, 3}, {2, 3}, {6, 3}, {7, 3}, {5, 4}}, {2, 2, 2, 2, 2, 2}, true},
        {"string cut at the picture's end", 2, 1, {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1}, false},
        {"code above next free index", 4, 1, {{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 3}}, {1, 0, 0, 0}, false},
        {"string code right after clear", 3, 1, {{4, 3}, {6, 3}, {1, 3}, {5, 3}}, {0, 0, 0}, false},
        {"no end code", 3, 1, {{4, 3}, {3, 3}, {2, 3}}, {3, 2, 0}, false},
        {"clear in the middle", 4, 1, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {3, 3}, {6, 3}, {5, 3}}, {1, 2, 3, 3}, false},
    };
    for (const Sequence& s : sequences) {
        CodeWriter writer;
        for (auto [code, bits] : s.codes)
            writer.put(code, bits);
        Bytes file = gifWithData(s.width, s.height, writer.imageData(2));
        auto gif = decodeGIF(file);
        ASSERT_TRUE(gif) << s.what;
        ASSERT_EQ(gif->frameCount, 1) << s.what;
        EXPECT_EQ(Bytes(gif->frames[0]->indices, gif->frames[0]->indices + s.expected.size()), s.expected) << s.what;
        // The helper asserts that giflib accepts the file, so rows with damaged data must stay out
        // of it.
        if (s.giflibAgrees)
            expectMatchesGiflib(file);
    }
}

// After a damaged or refused image the following image still decodes; bytes
// left over in the image data (even ones that look like blocks) are not read
// as blocks.
TEST(Gif, DecodingGoesOnAfterABadImage)
{
    CodeWriter good;
    for (int code : {4, 3, 2, 1, 5})
        good.put(code, 3);
    Bytes goodData = good.imageData(2);
    // An image descriptor for 3 x 1 pixels at 0, 0 without a local table. Passed as the tail, it
    // replaces gifWithData's default trailer, hence the 0x3B added below.
    Bytes secondImage = {0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0};
    secondImage.insert(secondImage.end(), goodData.begin(), goodData.end());
    secondImage.push_back(0x3B);

    CodeWriter bad;
    // Code 7 arrives while 6 is the next free index, which makes the stream damaged.
    for (int code : {4, 1, 7})
        bad.put(code, 3);
    struct Case {
        const char* what;
        int width, height;
        Bytes data;
        // Whether the first frame gets an index buffer: yes for damaged data, no for a picture
        // without pixels.
        bool indices;
    } cases[] = {
        {"minimum code size 1", 3, 1, Bytes{1, 2, 0x0C, 0x2C, 0}, true},
        {"minimum code size 9", 3, 1, Bytes{9, 2, 0xFF, 0x2C, 0}, true},
        {"minimum code size 0", 3, 1, Bytes{0, 1, 0x2C, 0}, true},
        {"code above next free, then block-like bytes", 3, 1, [&] {
             Bytes d = bad.imageData(2);
             // Drops the terminator so that one more sub-block of three block-like bytes can
             // follow in the same image data.
             d.pop_back();
             d.insert(d.end(), {3, 0x2C, 0x21, 0x3B, 0});
             return d;
         }(), true},
        {"junk after the end code", 3, 1, [&] {
             CodeWriter w;
             for (int code : {4, 1, 2, 3, 5})
                 w.put(code, 3);
             w.put(0x2C, 8);
             w.put(0x3B, 8);
             return w.imageData(2);
         }(), true},
        {"width 0", 0, 5, goodData, false},
        {"height 0", 5, 0, goodData, false},
    };
    for (const Case& c : cases) {
        Bytes file = gifWithData(c.width, c.height, c.data, secondImage);
        auto gif = decodeGIF(file);
        ASSERT_TRUE(gif) << c.what;
        ASSERT_EQ(gif->frameCount, 2) << c.what;
        EXPECT_EQ(gif->frames[0]->indices != nullptr, c.indices) << c.what;
        EXPECT_EQ(Bytes(gif->frames[1]->indices, gif->frames[1]->indices + 3), Bytes({3, 2, 1})) << c.what;
    }
}

// The image budget over all frames: each side at most IMAGE_MAX_SIDE and
// IMAGE_MAX_PIXELS indices per file. A file past either is refused whole.
TEST(Gif, PixelBudgetOverAllFrames)
{
    // Just a clear and an end code: frames of millions of indices cost a few bytes of file, since
    // the data need not supply the pixels.
    CodeWriter w;
    w.put(4, 3);
    w.put(5, 3);
    Bytes data = w.imageData(2);
    auto frame = [&](uint32_t width, uint32_t height) {
        Bytes b = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        put16(b, 5, width);
        put16(b, 7, height);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    auto file = [&](uint32_t screen, std::vector<std::pair<uint32_t, uint32_t>> frames) {
        // Every file starts with a 1 x 1 image, which costs one index and adds one frame to those
        // listed.
        Bytes b = gifWithData(1, 1, data, {});
        put16(b, 6, screen);
        put16(b, 8, screen);
        for (auto [width, height] : frames) {
            Bytes f = frame(width, height);
            b.insert(b.end(), f.begin(), f.end());
        }
        b.push_back(0x3B);
        return b;
    };
    static_assert(uint64_t(IMAGE_MAX_SIDE) * 4096 == IMAGE_MAX_PIXELS, "two 4096 x 4096 frames fill the budget");
    struct Case {
        const char* what;
        Bytes bytes;
        int frames;   // -1: refused
    } cases[] = {
        {"frames filling the budget exactly", file(4096, {{4096, 4096}, {4096, 4095}, {4095, 1}}), 4},
        {"one index more", file(4096, {{4096, 4096}, {4096, 4095}, {4096, 1}}), -1},
        {"sides at the limit", file(8192, {{8192, 1}, {1, 8192}, {8192, 4093}}), 4},
        {"a frame side over the limit", file(16, {{8193, 1}}), -1},
        {"a screen side over the limit", file(8193, {{1, 1}}), -1},
        {"frames of no pixels cost nothing", file(16, {{65535, 0}, {0, 65535}}), 3},
    };
    for (const Case& c : cases) {
        auto gif = decodeGIF(c.bytes);
        if (c.frames < 0) {
            EXPECT_FALSE(gif) << c.what;
            continue;
        }
        ASSERT_TRUE(gif) << c.what;
        EXPECT_EQ(gif->frameCount, c.frames) << c.what;
        for (int i = 0; i < gif->frameCount; ++i)
            EXPECT_EQ(gif->frames[i]->indices != nullptr, gif->frames[i]->width * gif->frames[i]->height != 0)
                << c.what;
    }

    // A smaller budget set for fuzzing holds the same way.
    setImagePixelBudget(65);   // the first frame of every file here is 1 x 1
    // 1 + 64 fills the budget of 65 exactly; the extra 1 x 1 frame in the next line makes 66.
    EXPECT_TRUE(decodeGIF(file(8, {{8, 8}})));
    EXPECT_FALSE(decodeGIF(file(8, {{8, 8}, {1, 1}})));
    // Zero brings back the default. Without it the small budget would stay in force for tests that
    // run later in the same process.
    setImagePixelBudget(0);
    EXPECT_EQ(getImagePixelBudget(), IMAGE_MAX_PIXELS);
}

// Extensions: a graphic control block longer or shorter than 4 bytes, and
// unknown labels, are passed over whole.
TEST(Gif, ExtensionsOfOddSizes)
{
    CodeWriter w;
    for (int code : {4, 0, 1, 2, 5})
        w.put(code, 3);
    Bytes data = w.imageData(2);
    Bytes image = {0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0};
    image.insert(image.end(), data.begin(), data.end());

    Bytes tail;
    // The transparent index is the fourth byte, 2. The two bytes after it and the second sub-block
    // look like block starts and must be skipped.
    tail.insert(tail.end(), {0x21, 0xF9, 6, 0x01, 0, 0, 2, 0x2C, 0x2C, 2, 0x21, 0x3B, 0});   // long control block
    tail.insert(tail.end(), image.begin(), image.end());
    tail.insert(tail.end(), {0x21, 0xF9, 2, 0x01, 0, 0});   // short: no transparent index in it
    tail.insert(tail.end(), image.begin(), image.end());
    tail.insert(tail.end(), {0x21, 0x42, 3, 0x2C, 0x2C, 0x2C, 0});   // unknown label
    tail.insert(tail.end(), image.begin(), image.end());
    tail.push_back(0x3B);
    // The first image comes before the tail and has no extension, so frames 1 to 3 are the ones
    // that follow the three extensions.
    auto gif = decodeGIF(gifWithData(3, 1, data, tail));
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frameCount, 4);
    EXPECT_EQ(gif->frames[1]->transparent, 2);
    EXPECT_EQ(gif->frames[2]->transparent, 0);   // flag set, index read as 0
    // The flag set for frame 2 must not last into this frame, which has only the unknown extension
    // before it.
    EXPECT_EQ(gif->frames[3]->transparent, -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(gif->frames[i]->indices, gif->frames[i]->indices + 3), Bytes({0, 1, 2}));
}

} // namespace
