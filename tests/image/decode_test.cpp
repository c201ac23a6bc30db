#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>

namespace {

using Detector = int (*)(cStream*);

struct NamedDetector {
    const char* name;
    Detector detect;
};

const NamedDetector detectors[] = {
    {"TGA", detectTGA}, {"JPEG", detectJPEG}, {"BMP", detectBMP}, {"PNG", detectPNG}, {"GIF", detectGIF},
};

// Every detector answers -1 for nothing to read, and leaves the position
// where it found it.
TEST(Decode, DetectorsOnEmptyStreamsAndPosition)
{
    cDataFile empty(nullptr, 0);
    Bytes gif = makeGIF(GifLayout{});
    gif.resize(64, 0);
    cDataFile stream(gif.data(), int(gif.size()));
    stream.seek(3, SEEK_FROM_START);
    for (const NamedDetector& d : detectors) {
        EXPECT_EQ(d.detect(nullptr), -1) << d.name;
        EXPECT_EQ(d.detect(&empty), -1) << d.name;
        d.detect(&stream);
        EXPECT_EQ(stream.tell(), 3) << d.name;
    }
    EXPECT_EQ(decodeImage(nullptr), nullptr);
    EXPECT_EQ(decodeImage(&empty), nullptr);
}

// GIF files reach the GIF loader: no earlier detector takes either signature,
// whatever follows it.
TEST(Decode, GifHeadersAreOnlyGif)
{
    for (const char* signature : {"GIF87a", "GIF89a"}) {
        for (uint32_t seed = 0; seed < 50; ++seed) {
            Bytes file(signature, signature + 6);
            Bytes rest = noise(120, seed);
            file.insert(file.end(), rest.begin(), rest.end());
            cDataFile stream(file.data(), int(file.size()));
            for (const NamedDetector& d : detectors)
                EXPECT_EQ(d.detect(&stream), std::string(d.name) == "GIF" ? 1 : -1) << d.name << " " << signature;
        }
    }
    GifLayout layout;
    layout.images.push_back(GifImage{});
    layout.images[0].indices = {1};
    auto picture = decodeBytes(makeGIF(layout));
    EXPECT_NE(dynamic_cast<cFormatGIF*>(picture.get()), nullptr);

    Bytes wrong = makeGIF(layout);
    wrong[4] = '8';   // GIF88a
    EXPECT_EQ(decodeBytes(wrong), nullptr);
}

// A file that passes an earlier detector but fails that load is still tried
// by the later formats from the same starting point. A BMP whose bytes 12-17
// also make a TGA header that the TGA load refuses (a 1-byte colour map)
// decodes as a BMP.
TEST(Decode, FailedLoadFallsThroughToLaterFormats)
{
    Bytes rows = noise(4 * 4 * 3, 5);
    Bytes file = makeBMP(4, 4, 24, rows);
    // Read as TGA: ID length 'B', colour-map type 'M' (non-zero), type 2 in
    // byte 2 (the BMP file size), one colour-map entry (5-6) of 8 bits (7),
    // width 1 at 12 (the upper half of the BMP pixel offset, so the pixels
    // move to 65536 + 54), height 40 at 14 (the information header size) and
    // depth 24 at 16.
    file.insert(file.begin() + 54, 65536, 0);
    put32(file, 10, 65536 + 54);
    file[2] = 2;
    file[5] = 1;
    file[7] = 8;
    file[16] = 24;
    cDataFile probe(file.data(), int(file.size()));
    ASSERT_EQ(detectTGA(&probe), 1);
    ASSERT_EQ(detectBMP(&probe), 1);
    cFormatTGA tga;
    ASSERT_EQ(tga.load(&probe), -1);

    auto picture = decodeBytes(file);
    ASSERT_TRUE(picture);
    EXPECT_NE(dynamic_cast<cFormatBMP*>(picture.get()), nullptr);
    EXPECT_EQ(Bytes(picture->data, picture->data + rows.size()), rows);
}

// tests/image/files/malformed/expected.txt names each file of the folder with
// its outcome: "null", "WxH bpp B" for a picture, "WxH frames N" for a GIF.
TEST(Decode, MalformedFiles)
{
    std::string folder = std::string(TESSARY_TEST_DIR) + "/image/files/malformed/";
    std::ifstream table(folder + "expected.txt");
    ASSERT_TRUE(table) << "missing expected.txt";
    std::map<std::string, std::string> expected;
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string name, outcome;
        fields >> name;
        std::getline(fields >> std::ws, outcome);
        expected[name] = outcome;
    }

    size_t seen = 0;
    DIR* dir = opendir(folder.c_str());
    ASSERT_TRUE(dir);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name == "expected.txt")
            continue;
        ++seen;
        SCOPED_TRACE(name);
        ASSERT_TRUE(expected.count(name)) << "no expected outcome for " << name;
        std::ifstream in(folder + name, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto picture = decodeBytes(bytes);
        std::string outcome = "null";
        if (auto* gif = dynamic_cast<cFormatGIF*>(picture.get())) {
            outcome = std::to_string(gif->getWidth()) + "x" + std::to_string(gif->getHeight()) + " frames " +
                      std::to_string(gif->frameCount);
            for (int i = 0; i < gif->frameCount; ++i) {
                const cGIFFrame* frame = gif->frames[i];
                EXPECT_EQ(frame->indices == nullptr, uint64_t(frame->width) * frame->height == 0);
                for (size_t p = 0; frame->indices && p < size_t(frame->width) * frame->height; ++p)
                    (void)frame->indices[p];
            }
        } else if (picture) {
            outcome = std::to_string(picture->getWidth()) + "x" + std::to_string(picture->getHeight()) + " bpp " +
                      std::to_string(picture->getBpp());
            // Only BMP and TGA fill dataSize; the other formats leave it 0.
            if (dynamic_cast<cFormatBMP*>(picture.get()) || dynamic_cast<cFormatTGA*>(picture.get())) {
                EXPECT_EQ(uint64_t(picture->dataSize), uint64_t(picture->width) * picture->height * picture->bpp / 8);
            }
        }
        EXPECT_EQ(outcome, expected[name]);
    }
    closedir(dir);
    EXPECT_EQ(seen, expected.size()) << "expected.txt names files that are missing";
}

} // namespace
