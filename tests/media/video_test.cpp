// The video reader and the "video" effect: the frame shown follows the demo
// clock exactly (as in a lockfps run), after a seek, in a loop; hostile
// files; the budgets; a stalled decode; the texture by name in another
// effect. The test clips show frame i in one colour that tells i.
#include <chrono>
#include <cstring>
#include <thread>

#include "fixture.h"
#include "media_file.h"
#include "video_decoder.h"
#include "video_source.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

// Plays clips whose frames each have their own colour, so a texel read back tells which frame was
// shown. The fixture builds an effect with its own texture name, then sets the host clock, renders
// and turns the colour into a frame number; the reader tests leave the effect out and ask
// cVideoSource for frames directly. Expected numbers come from 25 frames a second and 60 frames in
// the clip: floor(time * 25), held at 59 or taken modulo 60 in a loop. The last two tests share
// one flag and a decode hook that slows the decoder.
class VideoEffect : public MediaEffectTest {
protected:
    cEffect* video = nullptr;
    std::string clip;   // the name of its texture, new for each effect

    // Returns nothing because the ASSERT macros need a void function; the results are left in
    // video and clip. The entries of more go after the defaults.
    void makeVideo(const char* file, const std::vector<std::pair<const char*, const char*>>& more = {})
    {
        clip = "clip" + std::to_string(made.size());
        std::vector<std::pair<const char*, const char*>> params = {{"file", file}, {"texture", clip.c_str()},
                                                                   {"show", "0"}};
        params.insert(params.end(), more.begin(), more.end());
        video = addMedia("video", params);
        ASSERT_NE(video, nullptr);
        ASSERT_EQ(video->load(), 0);
    }

    // The frame the texture shows after the effect ran at that demo time.
    int frameAt(float time)
    {
        host.time = time;
        render(video);
        return frameOf(texel(texture(clip.c_str())));
    }
};

TEST_F(VideoEffect, FrameFollowsTheClockStepByStep)
{
    makeVideo("index.mkv");
    ASSERT_EQ(texture(clip.c_str())->gl.width, 64);
    // The clock as a lockfps run moves it: 0.01 s a frame, summed in a float.
    float time = 0;
    int checked = 0;
    for (int step = 0; step < 250; ++step, time += 0.01f) {
        double frames = double(time) * 25;
        // Rendered before the check below can skip the step, so the effect sees the whole run of
        // times without gaps.
        int shown = frameAt(time);
        // A step of 0.01 s is a quarter of a frame, so every fourth step lands on a change of
        // frame, where the rounding of the float sum decides the side.
        if (frames - std::floor(frames) < 0.02 || frames - std::floor(frames) > 0.98)
            continue;   // too near a change of frame to tell what the float clock means
        // The run ends near 2.49 s, which is frame 62, so the last steps also check that frame 59
        // is held.
        int expected = std::min(59, int(std::floor(frames)));
        ASSERT_EQ(shown, expected) << "at " << time << " s";
        ++checked;
    }
    // About 187 of the 250 steps should be compared; the bound keeps the test from passing because
    // nearly all were skipped.
    EXPECT_GT(checked, 150);
}

// A clip whose display matrix turns it is shown turned, as players show it:
// its picture is red on the left and blue on the right as stored.
TEST_F(VideoEffect, ATurnedClipIsShownTurned)
{
    struct cCase {
        const char* file;
        int width, height;
        const char* red;   // where red is shown: "top", "bottom", "right"
    };
    const cCase cases[] = {
        {"turned_90.mp4", 16, 32, "top"},
        {"turned_180.mp4", 32, 16, "right"},
        {"turned_270.mp4", 16, 32, "bottom"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.file);
        makeVideo(c.file);
        frameAt(0);
        const cTexture* t = texture(clip.c_str());
        ASSERT_EQ(t->gl.width, c.width);
        ASSERT_EQ(t->gl.height, c.height);
        std::vector<uint8_t> back(size_t(c.width) * size_t(c.height) * 4);
        glBindTexture(GL_TEXTURE_2D, t->gl.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        // GL rows go bottom up; a point a quarter of the way in from each side.
        auto at = [&](int x, int yFromTop) {
            const uint8_t* p = &back[(size_t(c.height - 1 - yFromTop) * size_t(c.width) + size_t(x)) * 4];
            return cRGB{p[0], p[1], p[2]};
        };
        int qx = c.width / 4, qy = c.height / 4;
        cRGB red{220, 20, 20}, blue{20, 20, 220};
        std::string where = c.red;
        cRGB top = at(c.width / 2, qy), bottom = at(c.width / 2, c.height - 1 - qy);
        cRGB left = at(qx, c.height / 2), right = at(c.width - 1 - qx, c.height / 2);
        if (where == "right") {
            EXPECT_TRUE(near(right, red, 24)) << right;
            EXPECT_TRUE(near(left, blue, 24)) << left;
        } else {
            EXPECT_TRUE(near(where == "top" ? top : bottom, red, 24)) << top << " " << bottom;
            EXPECT_TRUE(near(where == "top" ? bottom : top, blue, 24)) << top << " " << bottom;
        }
    }
}

// A 10-bit 4:2:0 clip of sharp colour edges comes out within 2 of FFmpeg's
// own best conversion of the same decoded frame (bicubic, accurate rounding,
// chroma interpolated at every pixel).
TEST(VideoDecoder, TenBitClipsAsFFmpegConvertsThem)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    auto decoder = cVideoDecoder::open(openMediaFile("bars_10bit.mkv", 1 << 20, &error), &error);
    ASSERT_TRUE(decoder) << error;
    int w = decoder->width, h = decoder->height;
    decoder->setOutput(w, h);
    int64_t index = -1;
    ASSERT_EQ(decoder->decode(&index), cDecodeResult::FRAME);
    AVFrame* frame = decoder->keepFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P10LE);
    std::vector<uint8_t> ours(size_t(w) * size_t(h) * 4), theirs(ours.size());
    SwsContext* sws = sws_getContext(w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_BGRA,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sws);
    uint8_t* rows[4] = {theirs.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, rows, strides);
    sws_freeContext(sws);
    ASSERT_TRUE(decoder->convertKept(frame, ours.data()));
    int worst = 0;
    for (int y = 0; y < h; ++y)   // ours bottom row first
        for (int x = 0; x < w * 4; ++x)
            if (x % 4 != 3)
                worst = std::max(worst, std::abs(int(ours[size_t(h - 1 - y) * size_t(w) * 4 + size_t(x)]) -
                                                 int(theirs[size_t(y) * size_t(w) * 4 + size_t(x)])));
    EXPECT_LE(worst, 2);
}

TEST_F(VideoEffect, RightFrameOnTheFirstFrameAfterASeek)
{
    makeVideo("index.mkv");
    EXPECT_EQ(frameAt(0.1f), 2);
    // Fast-forward: frames go by without waiting; the first one after shows the frame of its time.
    host.seeking = true;
    for (float t = 0.3f; t < 2.0f; t += 0.4f)
        frameAt(t);
    host.seeking = false;
    // 2.02 * 25 = 50.5. The times in this test lie well inside a frame, so float rounding can't
    // change the expected number.
    EXPECT_EQ(frameAt(2.02f), 50);
    // Rewind, and a jump as a reload or --start makes.
    host.seeking = true;
    frameAt(1.5f);
    frameAt(0.9f);
    host.seeking = false;
    EXPECT_EQ(frameAt(0.42f), 10);
    // A jump forward from frame 10 to 46, and then one back to 1, both with the seeking flag off:
    // the effect has to notice them from the clock alone.
    EXPECT_EQ(frameAt(1.87f), 46);
    EXPECT_EQ(frameAt(0.05f), 1);
}

TEST_F(VideoEffect, LoopStartAndSpeed)
{
    struct cCase {
        const char* label;
        std::vector<std::pair<const char*, const char*>> params;
        float time;
        int frame;
    };
    // The frame is floor((time - start) * speed * 25), then held or looped. For "twice as fast":
    // (1.51 - 1) * 2 * 25 = 25.5, so frame 25.
    const cCase cases[] = {
        {"held at the last frame", {}, 9.5f, 59},
        {"second pass of a loop", {{"loop", "1"}}, 3.02f, 15},         // 75.5 -> 75 - 60
        {"third pass of a loop", {{"loop", "1"}}, 5.02f, 5},           // 125.5 -> 125 - 120
        {"before the start: the first frame", {{"start", "1"}}, 0.5f, 0},
        {"after the start", {{"start", "1"}}, 1.5f, 12},
        {"twice as fast", {{"start", "1"}, {"speed", "2"}}, 1.51f, 25},
        {"a loop far ahead at once", {{"loop", "1"}}, 1000.1f, 42},    // 25002.5 -> 25002 mod 60
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.label);
        makeVideo("index.mkv", c.params);
        EXPECT_EQ(frameAt(c.time), c.frame);
    }
    // One effect for all four times, unlike the cases above, so the reader carries its state over
    // the seam: 2.3 s is frame 57, 2.42 s is 60 and so 0, 2.5 s is 2, and 0.1 s is 2 again.
    makeVideo("index.mkv", {{"loop", "1"}});
    for (float t : {2.3f, 2.42f, 2.5f, 0.1f})   // across the loop's seam, then back
        EXPECT_EQ(frameAt(t), int(std::floor(double(t) * 25)) % 60) << t;
}

TEST_F(VideoEffect, ContainersAndCodecs)
{
    for (const char* file : {"index.mkv", "index.avi", "index.mp4", "index.mpg", "index.webm"}) {
        SCOPED_TRACE(file);
        makeVideo(file);
        EXPECT_EQ(frameAt(0.5f), 12);
        EXPECT_EQ(frameAt(1.3f), 32);
        // Earlier than the time before it, so each container also has to go back: 0.21 * 25 =
        // 5.25.
        EXPECT_EQ(frameAt(0.21f), 5);
    }
}

TEST_F(VideoEffect, OtherEffectsShowTheTextureByName)
{
    makeVideo("index.mkv");
    cEffect* image = add("image", {{"texture", clip.c_str()}, {"size", "1,1"}, {"blend", "0"}});
    ASSERT_NE(image, nullptr);
    host.time = 0.9f;
    fill(0, 0, 0);
    // The video must run first, since it puts the frame of 0.9 s (22.5, so 22) into the texture
    // that the image effect then draws.
    render(video);
    render(image);
    EXPECT_EQ(frameOf(pixel(80, 60)), 22);
    // And the effect draws it itself where it is told to.
    cEffect* shown = addMedia("video", {{"file", "index.mkv"}, {"texture", "shown"}, {"size", "0.5,0.5"}});
    shown->load();
    // Wipes what the image effect drew, so the colour in the middle can only come from the second
    // video effect.
    fill(0, 0, 0);
    render(shown);
    EXPECT_EQ(frameOf(pixel(80, 60)), 22);
    EXPECT_TRUE(near(pixel(10, 10), {0, 0, 0})) << "only the middle half";
}

TEST_F(VideoEffect, RefusedFileIsOneLogLineAndABlackTexture)
{
    makeVideo("no_video.mkv");
    for (int i = 0; i < 3; ++i)
        frameAt(0.5f + float(i));
    EXPECT_TRUE(logHas("effect video1: video no_video.mkv has no video stream; the texture stays black")) << log();
    cTexture* t = texture(clip.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t->gl.id, 0u) << "made, for the effects that use it";
    EXPECT_TRUE(near(texel(t), {0, 0, 0}));
    std::string text = log();
    // The first and the last match are at the same place only if there is one; that there is one
    // at all was checked above.
    EXPECT_EQ(text.find("no video stream"), text.rfind("no video stream")) << "one line, not one a frame";
}

TEST_F(VideoEffect, LivePlayWaitsOnlyAfterAJump)
{
    makeVideo("index.mkv", {{"exact", "0"}});
    EXPECT_EQ(frameAt(1.0f), 25) << "the first frame waits for its picture";
    host.seeking = true;
    frameAt(2.0f);
    host.seeking = false;
    EXPECT_EQ(frameAt(0.3f), 7) << "the first frame after a seek does too";
    // Then it shows what is there, never a frame from after its time.
    for (float t = 0.31f; t < 1.2f; t += 0.0137f) {
        int shown = frameAt(t);
        // The bounds allow a late picture but not an early one: at most the frame of the time, at
        // least frame 7, where play went on after the seek.
        EXPECT_LE(shown, int(std::floor(double(t) * 25))) << t;
        EXPECT_GE(shown, 7) << t;
    }
}

// --- the reader ---------------------------------------------------------------------

TEST(VideoSource, MalformedFiles)
{
    cTempDir dir;
    layMediaFiles();
    auto rows = expectedRows("videos");
    // Keeps an empty or cut list of expectations from passing as a success.
    ASSERT_GE(rows.size(), 8u);
    for (const auto& [file, outcome] : rows) {
        SCOPED_TRACE(file);
        std::string error;
        auto source = cVideoSource::open(file, false, cVideoLimits{}, &error);
        if (outcome == "plays") {
            ASSERT_TRUE(source) << error;
            int64_t last = -1;
            // Asks for 80 frames of at most 60, to see that the last one is still given, and as
            // exact, once the index runs past it.
            for (int64_t i = 0; i < 80; ++i) {
                cVideoFrame f = source->want(i, cVideoWait::ALWAYS, 5);
                ASSERT_TRUE(f.pixels) << "frame " << i << ": " << source->stalled();
                EXPECT_TRUE(f.exact);
                // An index may repeat, where a frame doesn't decode or the clip has ended, but
                // never go back.
                EXPECT_GE(f.index, last);
                last = f.index;
            }
            EXPECT_LT(last, 60) << "the frames that decode, then the last of them";
        } else {
            EXPECT_FALSE(source);
            // The first 8 characters of the outcome are a prefix; the rest is text the error must
            // contain.
            EXPECT_NE(error.find(outcome.substr(8)), std::string::npos) << error;
        }
    }
}

TEST(VideoSource, ByteBudgetEdges)
{
    cTempDir dir;
    layMediaFiles();
    uint64_t size = std::filesystem::file_size(mediaFiles() / "videos" / "index.mkv");
    std::string error;
    cVideoLimits limits;
    // The budget is inclusive: a file of exactly that many bytes opens, one byte less refuses it.
    limits.fileBytes = size;
    EXPECT_TRUE(cVideoSource::open("index.mkv", false, limits, &error)) << error;
    limits.fileBytes = size - 1;
    EXPECT_FALSE(cVideoSource::open("index.mkv", false, limits, &error));
    EXPECT_NE(error.find("over the budget"), std::string::npos) << error;
    EXPECT_EQ(VIDEO_MAX_SIDE, 4096);
    EXPECT_EQ(nearestTextureSide(1280), 1024);
    EXPECT_EQ(nearestTextureSide(720), 512);
    // 4096 would be nearer to 4000, so 2048 is the upper limit; likewise 8 is the lower one.
    EXPECT_EQ(nearestTextureSide(4000), 2048);
    EXPECT_EQ(nearestTextureSide(3), 8);
}

// Atomic because the test changes it while the hook may be reading it on the decoding thread.
std::atomic<bool> decoderSlow{false};

void slowDecoder()
{
    if (decoderSlow)
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
}

TEST(VideoSource, LivePlayShowsAnEarlierFrameRatherThanWait)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    auto source = cVideoSource::open("index.mkv", false, cVideoLimits{}, &error);
    ASSERT_TRUE(source) << error;
    cVideoFrame first = source->want(0, cVideoWait::AFTER_JUMP, 5);
    ASSERT_TRUE(first.pixels);
    EXPECT_TRUE(first.exact) << "nothing shown yet: waited for";
    setVideoDecodeHook(slowDecoder);
    decoderSlow = true;
    auto started = std::chrono::steady_clock::now();
    cVideoFrame late = source->want(9, cVideoWait::AFTER_JUMP, 5);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // One slowed decode takes 0.8 s, so an answer within 0.5 s can't have waited for it.
    EXPECT_LT(seconds, 0.5);
    ASSERT_TRUE(late.pixels);
    EXPECT_FALSE(late.exact);
    EXPECT_LT(late.index, 9);
    decoderSlow = false;
    cVideoFrame caughtUp = source->want(9, cVideoWait::ALWAYS, 5);
    EXPECT_TRUE(caughtUp.exact);
    EXPECT_EQ(caughtUp.index, 9);
    setVideoDecodeHook(nullptr);
}

TEST(VideoSource, StalledDecodeIsAbandoned)
{
    cTempDir dir;
    layMediaFiles();
    std::string error;
    auto source = cVideoSource::open("index.mkv", false, cVideoLimits{}, &error);
    ASSERT_TRUE(source) << error;
    ASSERT_TRUE(source->want(0, cVideoWait::ALWAYS, 5).pixels);
    setVideoDecodeHook(slowDecoder);
    decoderSlow = true;
    auto started = std::chrono::steady_clock::now();
    // The limit of 0.3 s is shorter than one slowed decode, so the wait must run out.
    cVideoFrame f = source->want(40, cVideoWait::ALWAYS, 0.3);
    EXPECT_FALSE(f.pixels);
    EXPECT_NE(source->stalled().find("stalled"), std::string::npos) << source->stalled();
    // A stall is final: even a frame near the start, with a generous limit, is refused afterwards.
    EXPECT_FALSE(source->want(1, cVideoWait::ALWAYS, 5).pixels) << "gives nothing more";
    // Inside the timed part, because letting go of the source must not wait for the remaining
    // slowed frames; 2.5 s leaves room for a sleep already begun.
    source.reset();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 2.5) << "let go of at once, not decoded to the end";
    decoderSlow = false;
    setVideoDecodeHook(nullptr);
}

} // namespace

