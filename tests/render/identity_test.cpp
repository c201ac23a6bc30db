// A video render's bytes belong to the render, not to the machine: the same
// render pinned to two cores and spread over all of them gives the same file,
// and frames read back either way are the same; an MP4 file carries its index
// before its pictures.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/demo_data.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first two seconds of the bundled demo, small, with its music.
cRunResult renderDemo(const fs::path& folder, const std::string& output, const std::vector<std::string>& options = {},
                      std::vector<std::string> prefix = {})
{
    std::vector<std::string> args = prefix;
    args.insert(args.end(), {TESSARY_BINARY, "--render", output, "--size", "320x240", "--to", "2", "-q"});
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("script.txt");
    return cProcess::run(args, folder.string(), 240, {"SDL_VIDEODRIVER=offscreen"});
}

bool hasTaskset()
{
    return cProcess::run({"taskset", "-c", "0", "true"}, ".", 10).exitCode == 0;
}

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 1;
}

// The top-level boxes of an MP4 file, in order; empty when one is cut short.
std::vector<std::string> topBoxes(const std::string& file)
{
    std::vector<std::string> boxes;
    size_t at = 0;
    auto word = [&](size_t from, int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | uint8_t(file[from + size_t(i)]);
        return value;
    };
    while (at + 8 <= file.size()) {
        uint64_t size = word(at, 4);
        std::string type = file.substr(at + 4, 4);
        if (size == 1 && at + 16 <= file.size())
            size = word(at + 8, 8);
        else if (size == 0)
            size = file.size() - at;
        if (size < 8 || size > file.size() - at)
            return {};
        boxes.push_back(type);
        at += size;
    }
    return at == file.size() ? boxes : std::vector<std::string>{};
}

TEST(RenderIdentity, AVideoIsTheSameFileOnTwoCoresAndOnAll)
{
    if (!hasTaskset())
        GTEST_SKIP() << "taskset is not installed";
    if (usableCores() < 3)
        std::printf("only %u cores: the two renders run on the same CPU set\n", usableCores());
    cTempDir dir;
    layBundledData(dir.root);
    struct {
        const char* name;
        std::vector<std::string> options;
    } rows[] = {
        {"demo.mp4", {}},
        {"demo.mkv", {}},
        {"demo.webm", {}},
        {"two.mp4", {"--encoder-threads", "2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string pinned = std::string("pinned-") + row.name;
        cRunResult two = renderDemo(dir.root, pinned, row.options, {"taskset", "-c", "0,1"});
        ASSERT_EQ(two.exitCode, 0) << two.output;
        cRunResult all = renderDemo(dir.root, row.name, row.options);
        ASSERT_EQ(all.exitCode, 0) << all.output;
        std::string a = bytesOf(dir.root / pinned), b = bytesOf(dir.root / row.name);
        ASSERT_GT(a.size(), 10000u);
        EXPECT_TRUE(a == b) << row.name << " differs: " << a.size() << " against " << b.size() << " bytes";
    }
}

// Frames read back through pixel buffers (as on a GPU) and straight into
// memory (as on a CPU rasterizer) are the same files.
TEST(RenderIdentity, BothWaysOfReadingBackGiveTheSameFrames)
{
    cTempDir dir;
    layBundledData(dir.root);
    for (const char* way : {"0", "1"}) {
        std::string folder = std::string("way") + way + "/";
        cRunResult made = cProcess::run(
            {TESSARY_BINARY, "--render", folder, "--size", "320x240", "--from-frame", "40", "--to-frame", "50", "-q",
             "script.txt"},
            dir.root.string(), 240, {"SDL_VIDEODRIVER=offscreen", std::string("TESSARY_RENDER_PIXEL_BUFFERS=") + way});
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    for (int i = 40; i < 50; ++i) {
        std::string name = "frame000" + std::to_string(i) + ".png";
        std::string a = bytesOf(dir.root / "way0" / name), b = bytesOf(dir.root / "way1" / name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == b) << name;
    }
}

TEST(RenderIdentity, AnMp4HasItsIndexBeforeItsPictures)
{
    cTempDir dir;
    layBundledData(dir.root);
    cRunResult made = renderDemo(dir.root, "demo.mp4");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::vector<std::string> boxes = topBoxes(bytesOf(dir.root / "demo.mp4"));
    ASSERT_FALSE(boxes.empty()) << "the boxes do not add up to the file";
    EXPECT_EQ(boxes.front(), "ftyp");
    auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov - boxes.begin(), mdat - boxes.begin());
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 1);
}

}   // namespace
