// The render's plan without a window: output names, frame numbers, the
// sound of each frame, the split into jobs, the codec check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/render/encoder.h"
#include "app/render/plan.h"
#include "support/tempdir.h"

namespace {

// Each row is parsed on its own: an accepted name must yield the right kind and a muxer or file
// name, a refused one must leave a message. Refused rows still fill in a kind and a null name, but
// the loop moves on before either is compared.
TEST(RenderPlan, OutputNamesAreReadOrRefused)
{
    cTempDir dir;
    // The row "existing" has no slash, pattern or extension, just like the refused row "demo".
    // Only this folder being there makes it an output of frames.
    std::filesystem::create_directories(dir.root / "existing");
    struct {
        const char* label;
        const char* text;
        bool ok;
        cOutputKind kind;
        const char* frame7;   // the name of frame 7, or the video's container
    } rows[] = {
        {"mp4", "out/demo.mp4", true, OUTPUT_VIDEO, "mp4"},
        {"mkv, any case", "demo.MKV", true, OUTPUT_VIDEO, "matroska"},
        {"webm", "/tmp/x/demo.webm", true, OUTPUT_VIDEO, "webm"},
        {"a folder by its slash", "frames/", true, OUTPUT_FRAMES, "frames/frame00007.png"},
        {"an existing folder", "existing", true, OUTPUT_FRAMES, "existing/frame00007.png"},
        {"a pattern", "f/%05d.png", true, OUTPUT_FRAMES, "f/00007.png"},
        {"a pattern with text around", "f/shot_%3d_x.png", true, OUTPUT_FRAMES, "f/shot_007_x.png"},
        {"a plain %d", "%d.png", true, OUTPUT_FRAMES, "./7.png"},
        {"a percent sign", "f/100%%_%02d.png", true, OUTPUT_FRAMES, "f/100%_07.png"},
        {"unknown extension", "demo.avi", false, OUTPUT_FRAMES, nullptr},
        {"no extension", "demo", false, OUTPUT_FRAMES, nullptr},
        {"only an extension", ".mp4", false, OUTPUT_FRAMES, nullptr},
        {"empty", "", false, OUTPUT_FRAMES, nullptr},
        {"two numbers", "f/%d_%d.png", false, OUTPUT_FRAMES, nullptr},
        {"a string conversion", "f/%s.png", false, OUTPUT_FRAMES, nullptr},
        {"a pointer conversion", "f/%n%d.png", false, OUTPUT_FRAMES, nullptr},
        {"a huge width", "f/%0999d.png", false, OUTPUT_FRAMES, nullptr},
        {"the widest number", "f/%09d.png", true, OUTPUT_FRAMES, "f/000000007.png"},
        {"a number wider than 9 digits", "f/%10d.png", false, OUTPUT_FRAMES, nullptr},
        {"a number 40 digits wide", "f/%40d.png", false, OUTPUT_FRAMES, nullptr},
        {"no number", "f/%%.png", false, OUTPUT_FRAMES, nullptr},
        {"not PNG", "f/%05d.jpg", false, OUTPUT_FRAMES, nullptr},
        {"number in the folder", "f%d/x.png", false, OUTPUT_FRAMES, nullptr},
        {"a percent sign in the folder", "50%%/%d.png", true, OUTPUT_FRAMES, "50%/7.png"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        cOutput output;
        std::string error;
        bool ok = parseOutput(row.text, &output, &error);
        // An assertion that ends the test, so the output of a parse that went wrong is never
        // looked at below.
        ASSERT_EQ(ok, row.ok) << error;
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(output.kind, row.kind);
        // The last column has two meanings: a muxer name for a video, the path of frame 7 for
        // frames. "%d.png" names no folder, so its path starts with "./".
        if (output.kind == OUTPUT_VIDEO)
            EXPECT_STREQ(output.container->muxer, row.frame7);
        else
            EXPECT_EQ(framePath(output, 7), row.frame7);
    }
}

// A time between two frames goes to the later one: 0.041 s at 25 fps is 1.025 frames, so frame 2.
// A time that falls on a frame stays there: 0.04 s gives frame 1, not 2.
TEST(RenderPlan, SecondsBecomeFrames)
{
    struct {
        double seconds;
        int fps;
        long frame;
    } rows[] = {
        {0, 25, 0}, {1, 25, 25}, {0.04, 25, 1}, {0.041, 25, 2}, {46.3, 25, 1158}, {7.68, 25, 192},
        {0.1, 30, 3}, {1.0 / 3, 30, 10}, {2.7, 60, 162}, {0.5, 1, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(frameAtOrAfter(row.seconds, row.fps), row.frame) << row.seconds << " s at " << row.fps;
}

// A frame's sound is the difference of two absolute positions, so rounding never adds up. At 44100
// Hz and 24 fps a frame is due 1837.5 samples, and each gets 1837 or 1838.
TEST(RenderPlan, TheSoundOfFramesNeverDrifts)
{
    for (int rate : {44100, 48000}) {
        for (int fps : {24, 25, 30, 60, 7, 1000}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz at " + std::to_string(fps) + " fps");
            int64_t total = 0;
            const long frames = 100000;
            for (long i = 0; i < frames; ++i) {
                int64_t n = sampleAt(i + 1, rate, fps) - sampleAt(i, rate, fps);
                ASSERT_TRUE(n == rate / fps || n == rate / fps + 1) << "frame " << i << ": " << n;
                total += n;
            }
            // The sound of a whole number of seconds is that many seconds.
            EXPECT_EQ(sampleAt(fps * 3600L, rate, fps), int64_t(rate) * 3600);
            // The differences telescope to the last position less the first, so this also holds
            // sampleAt to 0 at frame 0.
            EXPECT_EQ(total, sampleAt(frames, rate, fps));
        }
    }
}

// Ranges are half-open, and no job gets an empty one: 3 frames for 4 jobs make 3 ranges, and an
// empty range makes none.
TEST(RenderPlan, JobsSplitTheRangeWithoutGapOrOverlap)
{
    struct {
        long first, end;
        int jobs;
        size_t ranges;
    } rows[] = {{0, 1158, 2, 2}, {100, 1100, 3, 3}, {5, 8, 4, 3}, {0, 1, 64, 1}, {10, 10, 2, 0}};
    for (const auto& row : rows) {
        auto ranges = splitRange(row.first, row.end, row.jobs);
        ASSERT_EQ(ranges.size(), row.ranges);
        long at = row.first;
        for (const auto& r : ranges) {
            EXPECT_EQ(r.first, at);
            EXPECT_LT(r.first, r.second);
            // No job gets more than the even share rounded up: 1000 frames in 3 jobs allow (1000 +
            // 2) / 3 = 334.
            EXPECT_LE(r.second - r.first, (row.end - row.first + row.jobs - 1) / row.jobs);
            at = r.second;
        }
        if (!ranges.empty()) {
            EXPECT_EQ(at, row.end);
        }
    }
}

// --part I/N: the parts follow one another, cover the range, differ in
// length by at most one frame, and may be empty only when the range is
// shorter than their count.
TEST(RenderPlan, PartsOfARangeCoverItInOrder)
{
    struct {
        long first, end;
        int parts;
    } rows[] = {{0, 1350, 8}, {0, 1350, 7}, {100, 1100, 3}, {5, 8, 4}, {0, 1, 1}, {0, 9007199254740992L, 100000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + ".." + std::to_string(row.end) + " / " + std::to_string(row.parts));
        // The shortest length starts at the row's end, which no part can exceed because every row
        // starts at 0 or later.
        long at = row.first, shortest = row.end, longest = 0;
        for (int part = 1; part <= row.parts; ++part) {
            // In the last row the length is 2^53, and multiplying it by a part number from 1024 up
            // passes the 64-bit signed range. The split has to stay exact without forming that
            // product.
            auto range = partOfRange(row.first, row.end, part, row.parts);
            ASSERT_EQ(range.first, at);
            // Equal ends are allowed here, unlike for jobs: 3 frames in 4 parts leave one part
            // empty.
            ASSERT_LE(range.first, range.second);
            shortest = std::min(shortest, range.second - range.first);
            longest = std::max(longest, range.second - range.first);
            at = range.second;
        }
        EXPECT_EQ(at, row.end);
        EXPECT_LE(longest - shortest, 1);
    }
    // The start is rounded down: 1350 * 7 / 8 = 1181.25 gives 1181, so the last part has 169
    // frames.
    EXPECT_EQ(partOfRange(0, 1350, 8, 8), (std::pair<long, long>(1181, 1350)));
    // Parts count from 1, so part 0 gets an empty range.
    EXPECT_EQ(partOfRange(0, 10, 0, 8), (std::pair<long, long>(0, 0)));
}

// For a square picture the limit lies between 16255 and 16256. The width 4294967297 is 2^32 + 1,
// which would become 1 if cut to 32 bits, so sizes must be checked before they are narrowed. A
// zero side is refused too.
TEST(RenderPlan, VideoPicturesStayWithinWhatFFmpegTakes)
{
    struct {
        long width, height;
        bool fits;
    } rows[] = {{1920, 1080, true},    {16255, 16255, true},    {16256, 16256, false},
                {16384, 16384, false}, {4294967297L, 1, false}, {0, 480, false}};
    for (const auto& row : rows)
        EXPECT_EQ(videoPictureFits(row.width, row.height), row.fits) << row.width << "x" << row.height;
}

TEST(RenderPlan, CodecsTheLibrariesLackAreNamed)
{
    // The loop ends at the first null container. An empty string means that the libraries have all
    // a container needs, so this passes only where FFmpeg was built with every encoder in the
    // table.
    for (size_t i = 0; const cContainer* c = containerAt(i); ++i)
        EXPECT_EQ(checkContainer(*c), "") << c->extension;
    // Each made-up container has one name that cannot exist beside ordinary ones, so the message
    // must point at that name.
    cContainer missingVideo{".mp4", "mp4", "no-such-video-encoder", "aac", 44100};
    EXPECT_NE(checkContainer(missingVideo).find("no-such-video-encoder"), std::string::npos);
    cContainer missingAudio{".mkv", "matroska", "libx264", "no-such-audio-encoder", 44100};
    EXPECT_NE(checkContainer(missingAudio).find("no-such-audio-encoder"), std::string::npos);
    cContainer missingMuxer{".xyz", "no-such-muxer", "libx264", "aac", 44100};
    EXPECT_NE(checkContainer(missingMuxer).find("no-such-muxer"), std::string::npos);
}

} // namespace
