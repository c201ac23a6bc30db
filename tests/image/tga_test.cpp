/*
 * Builds TGA files in memory, decodes them and compares the result with the stored bytes and, for
 * the parameterized cases, with stb's reading of the same file. Those cases go from encode()
 * through makeTGA() to decodeBytes(), which has to pick the TGA reader itself. The plain tests
 * after them set up headers and payloads by hand for the edges: colour map entry sizes, cut runs,
 * short streams, refused headers and the size limit. Some of them call detectTGA() or
 * cFormatTGA::load() directly on a stream, where -1 means refused.
 */
#include "image_fixtures.h"

#include <gtest/gtest.h>

namespace {

struct TgaCase {
    const char* name;
    int type, depth, width, height;
};

// Pixels in file order plus the bytes that store them: stored as they are
// for types 1-3; for 9-11 as alternating raw packets of 5 pixels and runs of
// 7, which do not line up with the rows, the last packet cut by the picture's
// end.
struct Encoded {
    // For the run-length types this differs from the noise that encode() starts from: a run
    // repeats its first pixel over the six that follow, so the expected pixels are gathered while
    // packing.
    Bytes pixels;
    Bytes payload;
};

Encoded encode(const TgaCase& c, uint32_t seed)
{
    size_t pixelBytes = size_t(c.depth) / 8;
    size_t count = size_t(c.width) * c.height;
    Bytes source = noise(count * pixelBytes, seed);
    if (c.type < 9)
        return {source, source};
    Encoded e;
    size_t at = 0;
    // A 6x5 picture has 30 pixels: the packets bring the count to 5, 12, 17, 24 and 29, and the
    // last run of 7 adds just one. For 301x3 the 903 pixels end inside a raw packet, of which
    // three count.
    for (int packet = 0; at < count; ++packet) {
        if (packet % 2 == 0) {
            size_t n = 5;
            // A packet's head byte holds its length less one, with the top bit set for a run: 0x04
            // here, 0x86 for the runs of 7 below.
            e.payload.push_back(uint8_t(n - 1));
            // A raw packet carries its full five pixels even where the picture ends inside it. The
            // modulo wraps to the start of source, which would otherwise be read past its end.
            for (size_t i = 0; i < n; ++i)
                e.payload.insert(e.payload.end(), &source[(at + i) % count * pixelBytes], &source[(at + i) % count * pixelBytes] + pixelBytes);
            // Pixel i of this packet starts (n - i) pixels before the end of the payload. The loop
            // stops when at reaches count, so surplus pixels are stored but not expected.
            for (size_t i = 0; i < n && at < count; ++i, ++at)
                e.pixels.insert(e.pixels.end(), &e.payload[e.payload.size() - (n - i) * pixelBytes], &e.payload[e.payload.size() - (n - i) * pixelBytes] + pixelBytes);
        } else {
            size_t n = 7;
            e.payload.push_back(uint8_t(0x80 | (n - 1)));
            const uint8_t* pixel = &source[at * pixelBytes];
            e.payload.insert(e.payload.end(), pixel, pixel + pixelBytes);
            for (size_t i = 0; i < n && at < count; ++i, ++at)
                e.pixels.insert(e.pixels.end(), pixel, pixel + pixelBytes);
        }
    }
    return e;
}

class TgaDecodes : public testing::TestWithParam<TgaCase> {};

TEST_P(TgaDecodes, MatchesReferenceAndKeepsStoredBytes)
{
    const TgaCase& c = GetParam();
    bool mapped = c.type == 1 || c.type == 9;
    TgaLayout layout;
    layout.type = c.type;
    layout.width = c.width;
    layout.height = c.height;
    layout.depth = c.depth;
    // The low four descriptor bits give the alpha depth. The row order bit stays clear, so the
    // rows run bottom to top.
    layout.descriptor = c.depth == 32 ? 8 : 0;
    layout.id = {'t', 'e', 's', 't'};
    if (mapped) {
        layout.mapType = 1;
        layout.mapLength = 256;
        layout.mapEntryBits = 24;
        // 256 entries of three bytes make every possible index byte valid for the lookup further
        // down.
        layout.map = noise(256 * 3, 77);
    }
    Encoded e = encode(c, uint32_t(c.type * 100 + c.depth));
    Bytes file = makeTGA(layout, e.payload);

    auto picture = decodeBytes(file);
    ASSERT_TRUE(picture);
    EXPECT_NE(dynamic_cast<cFormatTGA*>(picture.get()), nullptr);
    EXPECT_EQ(picture->getWidth(), uint32_t(c.width));
    EXPECT_EQ(picture->getHeight(), uint32_t(c.height));
    EXPECT_EQ(picture->getBpp(), uint32_t(c.depth));
    ASSERT_EQ(picture->dataSize, int32_t(e.pixels.size()));
    EXPECT_EQ(Bytes(picture->data, picture->data + e.pixels.size()), e.pixels);

    StbPicture reference = stbDecode(file, 0);
    ASSERT_TRUE(reference.ok);
    if (mapped) {
        // stb applies the colour map; we deliver indices. Map ours through it.
        Bytes expanded;
        // Rows are taken from last to first because the file is bottom-up and stb delivers
        // top-down. Map entries are stored blue, green, red and are turned round to stb's RGB.
        for (int y = c.height - 1; y >= 0; --y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* entry = &layout.map[size_t(picture->data[y * c.width + x]) * 3];
                expanded.insert(expanded.end(), {entry[2], entry[1], entry[0]});
            }
        EXPECT_EQ(expanded, reference.pixels);
    } else {
        EXPECT_EQ(asTopDownRGB(*picture), reference.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Tga, TgaDecodes,
    testing::Values(TgaCase{"mapped8", 1, 8, 6, 5}, TgaCase{"true24", 2, 24, 6, 5},
                    TgaCase{"true32", 2, 32, 5, 3}, TgaCase{"grey8", 3, 8, 7, 4},
                    TgaCase{"mappedRle8", 9, 8, 6, 5}, TgaCase{"trueRle24", 10, 24, 6, 5},
                    TgaCase{"trueRle32", 10, 32, 9, 4}, TgaCase{"greyRle8", 11, 8, 6, 6},
                    TgaCase{"trueRle24Wide", 10, 24, 301, 3}),
    [](const testing::TestParamInfo<TgaCase>& info) { return std::string(info.param.name); });

TEST(Tga, ColourMapEntrySizeMustBeTwoToFourBytes)
{
    // The entry size matters only where there are entries: 8 bits with 4 entries is refused, 8
    // bits with an empty map loads.
    struct MapCase {
        int entryBits, entries;
        bool loads;
    } cases[] = {{8, 4, false}, {40, 4, false}, {0, 4, false}, {16, 4, true},
                 {24, 4, true}, {32, 4, true}, {8, 0, true}};
    for (const MapCase& m : cases) {
        TgaLayout layout;
        layout.type = 1;
        layout.depth = 8;
        layout.width = 2;
        layout.height = 2;
        layout.mapType = 1;
        layout.mapLength = m.entries;
        layout.mapEntryBits = m.entryBits;
        layout.map = Bytes(size_t(m.entries) * (m.entryBits / 8), 0xAA);
        Bytes file = makeTGA(layout, {1, 2, 3, 4});
        cDataFile stream(file.data(), int(file.size()));
        cFormatTGA picture;
        ASSERT_EQ(picture.load(&stream), m.loads ? 0 : -1) << m.entryBits << " bits";
        if (m.loads)
            EXPECT_EQ(Bytes(picture.data, picture.data + 4), Bytes({1, 2, 3, 4}));
        else
            EXPECT_EQ(picture.data, nullptr);
    }
}

// A run that reaches past the picture is cut at its end; a packet stream
// that ends early leaves the rest zero.
TEST(Tga, RunsAreCutAndShortStreamsReadAsZeros)
{
    TgaLayout layout;
    layout.type = 10;
    layout.width = 2;
    layout.height = 2;
    // 0xFF is a run of 128 pixels for a picture of 4; the raw packet after it must leave no trace.
    auto picture = decodeBytes(makeTGA(layout, {0xFF, 1, 2, 3, 0x00, 9, 9, 9}));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->dataSize, 12);
    EXPECT_EQ(Bytes(picture->data, picture->data + 12), Bytes({1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

    picture = decodeBytes(makeTGA(layout, {0x01, 1, 2, 3, 4}));   // a raw packet of 2 pixels with 4 bytes left
    ASSERT_TRUE(picture);
    EXPECT_EQ(Bytes(picture->data, picture->data + 12), Bytes({1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));

    layout.type = 2;
    picture = decodeBytes(makeTGA(layout, {5, 6, 7, 8, 9}));
    ASSERT_TRUE(picture);
    EXPECT_EQ(Bytes(picture->data, picture->data + 12), Bytes({5, 6, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0}));
}

// The detector's limits, and the same limits when load is called directly.
TEST(Tga, RejectedHeaders)
{
    struct Rejected {
        const char* why;
        int type, width, height, depth;
    } cases[] = {
        {"type 0", 0, 2, 2, 24},     {"type 4", 4, 2, 2, 24},       {"width 0", 2, 0, 2, 24},
        {"height 0", 2, 2, 0, 24},   {"width 4097", 2, 4097, 2, 24}, {"negative width", 2, 0xFFFF, 2, 24},
        {"depth 15", 2, 2, 2, 15},   {"depth 0", 10, 2, 2, 0},
    };
    for (const Rejected& r : cases) {
        TgaLayout layout;
        layout.type = r.type;
        layout.width = r.width;
        layout.height = r.height;
        layout.depth = r.depth;
        Bytes file = makeTGA(layout, noise(64, 1));
        cDataFile stream(file.data(), int(file.size()));
        EXPECT_EQ(detectTGA(&stream), -1) << r.why;
        // The detector has to leave the stream at its start, since load() below reads the same
        // stream.
        EXPECT_EQ(stream.tell(), 0) << r.why;
        cFormatTGA picture;
        EXPECT_EQ(picture.load(&stream), -1) << r.why;
        EXPECT_EQ(picture.data, nullptr) << r.why;
    }
    Bytes shortHeader = makeTGA(TgaLayout{}, {});
    // A TGA header is 18 bytes, so this one is a byte short.
    shortHeader.resize(17);
    cDataFile stream(shortHeader.data(), int(shortHeader.size()));
    EXPECT_EQ(detectTGA(&stream), -1);
}

// 16-bit pictures load with their stored values; the largest accepted size
// loads too.
TEST(Tga, SixteenBitsAndLargestSize)
{
    TgaLayout layout;
    layout.depth = 16;
    layout.width = 3;
    Bytes values = {1, 2, 3, 4, 5, 6};
    auto picture = decodeBytes(makeTGA(layout, values));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getBpp(), 16u);
    EXPECT_EQ(Bytes(picture->data, picture->data + 6), values);

    layout.type = 11;
    layout.depth = 8;
    layout.width = 4096;
    layout.height = 4096;
    Bytes runs;
    // 131072 runs of 128 pixels fill the 16777216 exactly. A run's value is i modulo 256, so the
    // last pixel is 131071 modulo 256 = 255.
    for (int i = 0; i < 4096 * 4096 / 128; ++i)
        runs.insert(runs.end(), {0xFF, uint8_t(i)});
    picture = decodeBytes(makeTGA(layout, runs));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->dataSize, 4096 * 4096);
    EXPECT_EQ(picture->data[4096 * 4096 - 1], uint8_t(4096 * 4096 / 128 - 1));
}

} // namespace
