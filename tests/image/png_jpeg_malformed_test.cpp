// The damaged PNG and JPEG files of files/malformed/ give the outcome listed
// in expected.txt also when loaded by their own format, not only through the dispatch.
#include "image/format.h"
#include "platform/stream.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs each PNG and JPEG entry of a text list through its own format class and compares the result
// with the listed one. An entry gives a file name, then null for a refused file or the size as
// widthxheight, and the bit depth in its fourth word.
const std::string folder = std::string(TESSARY_TEST_DIR) + "/image/files/malformed/";

TEST(PngJpegMalformed, EveryListedFileGivesItsOutcome)
{
    std::ifstream list(folder + "expected.txt");
    ASSERT_TRUE(list.good());
    std::string line;
    int files = 0;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name, outcome, bpp;
        // The third word is read into bpp only to be overwritten by the fourth.
        words >> name >> outcome >> bpp >> bpp;
        if (name.rfind("png_", 0) != 0 && name.rfind("jpeg_", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        std::ifstream in(folder + name, std::ios::binary);
        ASSERT_TRUE(in.good());
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        cDataFile stream(bytes.data(), int(bytes.size()));

        std::unique_ptr<cFormat> format;
        if (name.rfind("png_", 0) == 0)
            format.reset(new cFormatPNG);
        else
            format.reset(new cFormatJPEG);
        // Warnings are captured and dropped; only the outcome counts here.
        testing::internal::CaptureStdout();
        int result = format->load(&stream);
        testing::internal::GetCapturedStdout();

        if (outcome == "null") {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(format->getData(0), nullptr);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_NE(format->getData(0), nullptr);
            EXPECT_EQ(std::to_string(format->getWidth()) + "x" + std::to_string(format->getHeight()), outcome);
            EXPECT_EQ(std::to_string(format->getBpp()), bpp);
        }
        ++files;
    }
    // Guards against passing without having tested anything, for example with an empty list.
    EXPECT_GT(files, 0);
}

} // namespace
