// `tessary --render` run as a user runs it, on the bundled demo at small
// sizes: frames that are the same whichever range or job made them, the
// capture effect's reference frames, videos read back with libavformat, the
// music against the music decoded straight from its file, the errors, and
// render.sh.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/demo_data.h"
#include "platform/audio/audio.h"
#include "app/render/plan.h"
#include "render/video_probe.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

constexpr double RUN_SECONDS = 240;

struct cImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // top row first
};

cImage loadPNG(const fs::path& path)
{
    cImage image;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &image.width, &image.height, &channels, 3), stbi_image_free);
    if (pixels)
        image.rgb.assign(pixels.get(), pixels.get() + size_t(image.width) * size_t(image.height) * 3);
    return image;
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder with the bundled demo's data and the player run in it,
// with a display named that does not exist: a render must not need one.
struct cRenderDir {
    cTempDir dir;
    cRenderDir() { layBundledData(dir.root); }
    cRunResult render(std::vector<std::string> args, const std::string& script = "script.txt")
    {
        args.insert(args.begin(), {TESSARY_BINARY});
        if (!script.empty())
            args.push_back(script);
        return cProcess::run(args, dir.root.string(), RUN_SECONDS, {"DISPLAY=:97", "SDL_VIDEODRIVER=x11"});
    }
    fs::path operator/(const std::string& name) const { return dir.root / name; }
};

// The bundled body under a top script that ends at `end` seconds and
// changes its draw order at 0.52 s, within the frames the tests render.
std::string shortScript(double end)
{
    std::string exit = "<event time=\"" + std::to_string(end) + "\"><exit/></event>";
    return "<demo name=\"short\" width=\"160\" height=\"120\">\n"
           "  <include file=\"demo.txt\"/>\n"
           "  <event time=\"0.52\"><draworder effect=\"sky\" effect=\"knot\" effect=\"knot2\" "
           "effect=\"caption\" effect=\"music\"/><caption text=\"changed\"/></event>\n"
           "  " + exit + "\n"
           "  <load effect=\"loading\"/>\n  <run/>\n</demo>\n";
}

// A demo of one gradient and no music, `end` seconds long (none: no end).
// With `hidden`, an earlier event makes the exit event, so the render cannot
// see the end coming and meets it mid-range.
std::string quietScript(const char* end, bool run = true, bool hidden = false)
{
    std::string script = "<demo name=\"quiet\" width=\"160\" height=\"120\">\n"
                         "  <loadplugin file=\"libfx_basic.so\"/>\n"
                         "  <add type=\"clear\" name=\"sky\"/>\n"
                         "  <sky gradient=\"1\" color=\"0.1,0.2,0.3,1\" color2=\"0.5,0.1,0.1,1\"/>\n"
                         "  <draworder effect=\"sky\"/>\n";
    if (end && hidden)
        script += "  <event time=\"0.1\"><event time=\"" + std::string(end) + "\"><exit/></event></event>\n";
    else if (end)
        script += "  <event time=\"" + std::string(end) + "\"><exit/></event>\n";
    if (run)
        script += "  <run/>\n";
    return script + "</demo>\n";
}

// The share of pixels off by more than `tolerance` in some channel, and the
// mean channel difference.
struct cDifference {
    double share = 1, mean = 255;
};

cDifference compare(const cImage& a, const cImage& b, int tolerance)
{
    cDifference d;
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return d;
    size_t differing = 0, pixels = a.rgb.size() / 3;
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int worst = 0;
        for (size_t c = 0; c < 3; ++c) {
            int diff = std::abs(int(a.rgb[i * 3 + c]) - int(b.rgb[i * 3 + c]));
            worst = std::max(worst, diff);
            sum += diff;
        }
        differing += worst > tolerance;
    }
    d.share = double(differing) / double(pixels);
    d.mean = sum / double(a.rgb.size());
    return d;
}

std::string framesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& n : names)
        all += n + " ";
    return all;
}

// A PNG of a signature, an IHDR claiming width x height (8-bit RGBA) and
// `idat` bytes of image data that hold no such picture.
std::string claimingPNG(uint32_t width, uint32_t height, size_t idat)
{
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xffffffffu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
        }
        return c ^ 0xffffffffu;
    };
    auto be = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = type + data;
        return be(uint32_t(data.size())) + body + be(crc(body));
    };
    std::string header = be(width) + be(height) + std::string{8, 6, 0, 0, 0};
    // A zlib stream header and stored bytes that end too soon.
    std::string data = std::string{0x78, 0x01} + std::string(idat, 0);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", "");
}

// The processes working in `folder` whose command line mentions `text`
// (the jobs of a render in a test's own folder).
// A file of /proc/PID, empty when the process ends while it is read (the
// read then fails with ESRCH, which the stream throws).
std::string procFile(const fs::path& path)
{
    try {
        return bytesOf(path);
    } catch (const std::exception&) {
        return std::string();
    }
}

std::vector<pid_t> processesMentioning(const fs::path& folder, const std::string& text)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line = procFile(entry.path() / "cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        std::string state = procFile(entry.path() / "stat");
        bool zombie = state.find(") Z ") != std::string::npos;
        std::error_code ignored;
        if (!zombie && line.find(text) != std::string::npos && std::atol(name.c_str()) != getpid() &&
            fs::equivalent(fs::read_symlink(entry.path() / "cwd", ignored), folder, ignored))
            found.push_back(pid_t(std::atol(name.c_str())));
    }
    return found;
}

// Waits until `done` holds, up to `seconds`.
template <class F>
bool waitUntil(double seconds, F done)
{
    for (int i = 0; i < int(seconds * 100); ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The render's hidden work folders in `folder`.
std::vector<fs::path> workFolders(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".tessary-", 0) == 0)
            found.push_back(entry.path());
    return found;
}

TEST(Render, AFrameIsTheSameWhicheverRangeOrJobMadeIt)
{
    cRenderDir run;
    run.dir.write("data/short.txt", shortScript(1.6));
    // The whole demo (asked for 2 s, it ends at 1.6 s: 40 frames), the same
    // in two ranges split at the draw-order change, and in two jobs.
    cRunResult whole = run.render({"--render", "whole/", "--to", "2"}, "short.txt");
    EXPECT_NE(whole.output.find("the demo ended at frame 40"), std::string::npos) << whole.output;

    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    cRunResult first = run.render({"--render", "ranges/", "--to-frame", "13", "-q"}, "short.txt");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    cRunResult second = run.render({"--render", "ranges/%05d.png", "--from", "0.52", "-q"}, "short.txt");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    cRunResult jobs = run.render({"--render", "jobs/", "--jobs", "2"}, "short.txt");
    ASSERT_EQ(jobs.exitCode, 0) << jobs.output;
    EXPECT_NE(jobs.output.find("render: 40 frames"), std::string::npos) << jobs.output;

    int changed = 0;
    std::string previous;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", i);
        std::string frame = bytesOf(run / ("whole/" + std::string(name)));
        ASSERT_FALSE(frame.empty());
        std::snprintf(name, sizeof name, i < 13 ? "frame%05d.png" : "%05d.png", i);
        EXPECT_TRUE(frame == bytesOf(run / ("ranges/" + std::string(name))));
        std::snprintf(name, sizeof name, "frame%05d.png", i);
        EXPECT_TRUE(frame == bytesOf(run / ("jobs/" + std::string(name))));
        changed += frame != previous;
        previous = frame;
    }
    // The demo moves: every frame differs from the one before.
    EXPECT_EQ(changed, 40);
    EXPECT_FALSE(fs::exists(run / "whole/frame00040.png"));
    // Nothing but the frames is left behind.
    EXPECT_EQ(framesIn(run / "jobs").find(".partial"), std::string::npos);
    EXPECT_EQ(framesIn(run / "jobs").find("tessary"), std::string::npos);
}

// The capture effect's frames at six moments (tests/e2e/reference, made
// with "lockfps" 1: 100 steps a second, the capture drawn one step after
// the event that starts it) against the render's frame of the same time.
// Part 7 is left out: its rings follow the music's spectrum, which changes
// within milliseconds, and the capture's clock is a sum of 4,870 float steps
// that is that far off 48.71 s, where the render's is exact. Part 6 is taken
// halfway through one of its clip's frames and where its camera moves slowly,
// so that the same drift changes neither.
TEST(Render, FramesMatchTheCaptureEffectsReference)
{
    const double moments[] = {3.2, 11, 19, 26.5, 34, 39.22};
    constexpr int CHANNEL_TOLERANCE = 24;
    constexpr double DIFFERING_SHARE = 0.005;
    cRenderDir run;
    std::vector<std::unique_ptr<cProcess>> renders;
    for (size_t i = 0; i < std::size(moments); ++i) {
        long frame = std::lround(moments[i] * 100) + 1;
        renders.push_back(std::make_unique<cProcess>(
            std::vector<std::string>{TESSARY_BINARY, "--render", "moment" + std::to_string(i + 1) + "/", "--size",
                                     "320x240", "--fps", "100", "--from-frame", std::to_string(frame), "--to-frame",
                                     std::to_string(frame + 1), "-q", "script.txt"},
            run.dir.root.string(), std::vector<std::string>{"TESSARY_RENDER_LOG=log" + std::to_string(i) + ".txt"}));
    }
    for (size_t i = 0; i < std::size(moments); ++i) {
        SCOPED_TRACE("at " + std::to_string(moments[i]) + " s");
        ASSERT_TRUE(renders[i]->waitFor(RUN_SECONDS));
        EXPECT_EQ(renders[i]->exitCode(), 0) << renders[i]->output();
        char name[32];
        std::snprintf(name, sizeof name, "frame%05ld.png", std::lround(moments[i] * 100) + 1);
        cImage frame = loadPNG(run / ("moment" + std::to_string(i + 1) + "/" + name));
        cImage want = loadPNG(fs::path(TESSARY_TEST_DIR) / "e2e/reference" / ("part" + std::to_string(i + 1) + ".png"));
        ASSERT_EQ(frame.width, 320);
        ASSERT_EQ(want.width, 320);
        EXPECT_LE(compare(frame, want, CHANNEL_TOLERANCE).share, DIFFERING_SHARE);
    }
}

// Every container: its codecs, a picture per frame, the sound as long as
// the picture, and a picture that is the PNG render's within what yuv420p
// keeps.
TEST(Render, VideosHoldThePicturesAndTheMusic)
{
    cRenderDir run;
    run.dir.write("data/short.txt", shortScript(30));
    cRunResult frames = run.render({"--render", "frames/", "--from-frame", "10", "--to-frame", "40", "-q"},
                                   "short.txt");
    ASSERT_EQ(frames.exitCode, 0) << frames.output;
    cImage reference = loadPNG(run / "frames/frame00030.png");
    ASSERT_EQ(reference.width, 160);

    struct {
        const char* name;
        const char* container;   // as libavformat names what it read
        const char* video;
        const char* audio;
        int rate;
    } rows[] = {
        {"demo.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 44100},
        {"demo.mkv", "matroska,webm", "h264", "flac", 44100},
        {"demo.webm", "matroska,webm", "vp9", "opus", 48000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        cRunResult made = run.render({"--render", row.name, "--from-frame", "10", "--to-frame", "40"}, "short.txt");
        ASSERT_EQ(made.exitCode, 0) << made.output;
        EXPECT_NE(made.output.find("render: 30 frames"), std::string::npos) << made.output;
        cVideoFacts facts = probeVideo((run / row.name).string());
        ASSERT_TRUE(facts.opened);
        EXPECT_EQ(facts.container, row.container);
        ASSERT_TRUE(facts.hasVideo);
        EXPECT_EQ(facts.video.codec, row.video);
        EXPECT_EQ(facts.video.width, 160);
        EXPECT_EQ(facts.video.height, 120);
        EXPECT_EQ(facts.video.packets, 30);
        EXPECT_NEAR(facts.video.seconds, 30 / 25.0, 1e-6);
        ASSERT_TRUE(facts.hasAudio);
        EXPECT_EQ(facts.audio.codec, row.audio);
        EXPECT_EQ(facts.audio.sampleRate, row.rate);
        // Within one audio frame (the largest encoder frame is 4608 samples).
        EXPECT_NEAR(facts.audio.seconds, facts.video.seconds, 4608.0 / row.rate);

        cImage picture;
        picture.width = 160;
        picture.height = 120;
        picture.rgb = decodePicture((run / row.name).string(), 20);
        cDifference d = compare(picture, reference, 48);
        EXPECT_LT(d.mean, 4.0);
        EXPECT_LT(d.share, 0.02);
        // A different frame is far more different.
        cImage other = loadPNG(run / "frames/frame00010.png");
        EXPECT_GT(compare(picture, other, 48).mean, d.mean);
        // No temporary file is left beside it.
        for (const auto& entry : fs::directory_iterator(run.dir.root))
            EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
    }
}

// The FLAC track of a range is, sample for sample, the music decoded from
// its file over the same span at the demo's volume; a demo without music
// gets no sound track.
TEST(Render, TheMusicIsTheMusicFileOverTheSameSpan)
{
    cRenderDir run;
    run.dir.write("data/short.txt", shortScript(30));
    const long first = 30, end = 80;
    cRunResult made = run.render({"--render", "music.mkv", "--from-frame", std::to_string(first), "--to-frame",
                                  std::to_string(end), "-q"},
                                 "short.txt");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::vector<int16_t> rendered = decodeSound((run / "music.mkv").string());

    // demo.txt plays tessary.xm from time 0 at volume 1.5.
    cMusic* music = musicOpen("tessary.xm");
    ASSERT_NE(music, nullptr);
    musicSetVolume(music, 1.5f);
    int rate = int(musicRate(music));
    ASSERT_EQ(rate, 44100);
    int64_t from = sampleAt(first, rate, 25), to = sampleAt(end, rate, 25);
    std::vector<int16_t> decoded(size_t(to) * 2);
    ASSERT_EQ(musicRead(music, decoded.data(), int(to)), int(to));
    musicClose(music);
    decoded.erase(decoded.begin(), decoded.begin() + from * 2);

    ASSERT_EQ(rendered.size(), decoded.size());
    size_t differing = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        differing += rendered[i] != decoded[i];
    EXPECT_EQ(differing, 0u);
    // Not silence.
    EXPECT_GT(*std::max_element(decoded.begin(), decoded.end()), 1000);


    run.dir.write("data/quiet.txt", quietScript("0.4"));
    cRunResult quiet = run.render({"--render", "quiet.mp4", "-q"}, "quiet.txt");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
    cVideoFacts facts = probeVideo((run / "quiet.mp4").string());
    EXPECT_TRUE(facts.hasVideo);
    EXPECT_EQ(facts.video.packets, 10);
    EXPECT_FALSE(facts.hasAudio);
}

// An exit the render cannot foresee ends it mid-range, while frames are
// still being read back: every frame before it is written, as when the end
// is known.
TEST(Render, AnUnforeseenExitEndsTheRenderWithEveryFrameBeforeIt)
{
    cRenderDir run;
    run.dir.write("data/known.txt", quietScript("0.4"));
    run.dir.write("data/hidden.txt", quietScript("0.4", true, true));
    cRunResult known = run.render({"--render", "known/", "-q"}, "known.txt");
    ASSERT_EQ(known.exitCode, 0) << known.output;
    cRunResult hidden = run.render({"--render", "hidden/", "--to", "1"}, "hidden.txt");
    ASSERT_EQ(hidden.exitCode, 0) << hidden.output;
    EXPECT_NE(hidden.output.find("the demo ended at frame 10"), std::string::npos) << hidden.output;
    EXPECT_EQ(framesIn(run / "hidden"), framesIn(run / "known"));
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%05d.png", i);
        EXPECT_TRUE(bytesOf(run / "known" / name) == bytesOf(run / "hidden" / name)) << name;
    }
}

// Mistakes found before anything is drawn, each with its line and exit code,
// and no output made.
TEST(Render, BadRequestsAreRefusedClearly)
{
    cRenderDir run;
    run.dir.write("data/quiet.txt", quietScript("0.4"));
    run.dir.write("data/endless.txt", quietScript(nullptr));
    run.dir.write("data/norun.txt", quietScript("0.4", false));
    fs::create_directories(run / "made");
    ASSERT_EQ(mkfifo((run / "pipe.mp4").c_str(), 0644), 0);
    struct {
        const char* label;
        std::vector<std::string> args;
        const char* script;
        int exitCode;
        const char* message;
    } rows[] = {
        {"unknown extension", {"--render", "demo.avi"}, "quiet.txt", 2, "unknown output"},
        {"two numbers in a pattern", {"--render", "made/%d_%d.png"}, "quiet.txt", 2, "exactly one %d"},
        {"a format conversion in a pattern", {"--render", "made/%s.png"}, "quiet.txt", 2, "only conversion"},
        {"missing folder of a video", {"--render", "nowhere/demo.mp4"}, "quiet.txt", 1, "nowhere does not exist"},
        {"missing parent of a frame folder", {"--render", "no/such/"}, "quiet.txt", 1, "no/such does not exist"},
        {"a file for a folder", {"--render", "data/quiet.txt/demo.mp4"}, "quiet.txt", 1, "is not a folder"},
        {"fps 0", {"--render", "made/", "--fps", "0"}, "quiet.txt", 2, "--fps: '0'"},
        {"from after to", {"--render", "made/", "--from", "3", "--to", "2"}, "quiet.txt", 2, "is not before --to"},
        {"from-frame after to-frame",
         {"--render", "made/", "--from-frame", "9", "--to-frame", "9"},
         "quiet.txt",
         2,
         "is not before --to-frame"},
        {"a range past the end", {"--render", "made/", "--from", "1"}, "quiet.txt", 1, "nothing to render"},
        {"a demo without an end", {"--render", "made/"}, "endless.txt", 1, "give --to or --to-frame"},
        {"a demo without a run", {"--render", "made/"}, "norun.txt", 1, "no run command"},
        {"an odd size for a video",
         {"--render", "odd.mp4", "--size", "161x120"},
         "quiet.txt",
         1,
         "even width and height"},
        {"a quality past H.264's", {"--render", "x.mp4", "--crf", "52"}, "quiet.txt", 2, "past H.264's largest, 51"},
        {"frames for frames", {"--render", "made/", "--frames", "made"}, "quiet.txt", 2, "--frames makes a video"},
        {"frames missing", {"--render", "x.mp4", "--frames", "gone"}, "quiet.txt", 1, "gone does not exist"},
        {"frames not there", {"--render", "x.mp4", "--frames", "made"}, "quiet.txt", 1, "is missing"},
        {"a missing script", {"--render", "made/"}, "missing.txt", 1, "couldn't find missing.txt"},
        {"a number 40 digits wide", {"--render", "made/%40d.png"}, "quiet.txt", 2, "at most 9 digits wide"},
        {"a video larger than FFmpeg takes",
         {"--render", "big.mp4", "--size", "16384x16384"},
         "quiet.txt",
         1,
         "a 16384x16384 video is larger than FFmpeg's encoders take"},
        {"a FIFO for the video", {"--render", "pipe.mp4"}, "quiet.txt", 1, "pipe.mp4 exists and is not a regular file"},
        {"a video among the devices",
         {"--render", "/dev/null.mp4"},
         "quiet.txt",
         1,
         "the output folder /dev is a system folder"},
        {"frames in a new folder among the devices",
         {"--render", "/dev/tessary-render-test/"},
         "quiet.txt",
         1,
         "/dev/tessary-render-test is a system folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        cRunResult r = run.render(row.args, row.script);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.output;
        EXPECT_NE(r.output.find(row.message), std::string::npos) << r.output;
        // A mistake in the command line is the first thing said.
        if (row.exitCode == 2) {
            EXPECT_EQ(r.output.rfind("tessary: --", 0), 0u) << r.output;
        }
        EXPECT_EQ(framesIn(run / "made"), "");
    }
    for (const char* name : {"demo.avi", "odd.mp4", "x.mp4", "big.mp4"})
        EXPECT_FALSE(fs::exists(run / name)) << name;
    // Nothing lands among the devices, even for root.
    for (const char* name : {"/dev/null.mp4", "/dev/tessary-render-test"})
        EXPECT_FALSE(fs::exists(name)) << name;
    EXPECT_EQ(framesIn(run.dir.root).find(".partial"), std::string::npos);
}

// Frames read back with --frames are regular files whose pictures fit a
// render's budget, checked before anything is allocated or waited for.
TEST(Render, FramesReadBackAreCheckedBeforeTheyAreRead)
{
    cRenderDir run;
    run.dir.write("data/quiet.txt", quietScript("0.4"));
    run.dir.write("huge/frame00000.png", claimingPNG(30000, 30000, 60));
    run.dir.write("dense/frame00000.png", claimingPNG(16000, 16000, 60));
    fs::create_directories(run / "fifo");
    ASSERT_EQ(mkfifo((run / "fifo/frame00000.png").c_str(), 0644), 0);
    fs::create_directories(run / "folder/frame00000.png");
    struct {
        const char* folder;
        const char* message;
    } rows[] = {
        {"huge", "claims 30000x30000 pixels, more than a render's frame can have"},
        {"dense", "claims 16000x16000 pixels, more than its 119 bytes can hold"},
        {"fifo", "fifo/frame00000.png is not a regular file"},
        {"folder", "folder/frame00000.png is not a regular file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder);
        cRunResult r = cProcess::run({TESSARY_BINARY, "--render", "out.mp4", "--frames", row.folder, "quiet.txt"},
                                     run.dir.root.string(), 60);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(row.message), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(run / "out.mp4"));
    }
}

// Output names are file names: "file:" or "http:" in one is part of the
// name, never a protocol.
TEST(Render, OutputNamesArePlainFilePaths)
{
    cRenderDir run;
    run.dir.write("data/quiet.txt", quietScript("0.2"));
    fs::create_directories(run / "rel");
    cRunResult plain = run.render({"--render", "file:x.mp4", "-q"}, "quiet.txt");
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(probeVideo((run / "file:x.mp4").string()).video.packets, 5);
    cRunResult folder = run.render({"--render", "file:rel/x.mp4", "-q"}, "quiet.txt");
    EXPECT_EQ(folder.exitCode, 1) << folder.output;
    EXPECT_NE(folder.output.find("the output folder file:rel does not exist"), std::string::npos) << folder.output;
    EXPECT_EQ(framesIn(run / "rel"), "");
}

// --part I/N renders its share of the range and no more; a share with no
// frame (more parts than frames) says so and succeeds.
TEST(Render, APartRendersItsShareOfTheRange)
{
    cRenderDir run;
    run.dir.write("data/quiet.txt", quietScript("0.4"));
    struct {
        const char* part;
        const char* frames;   // as framesIn lists them
        const char* said;
    } rows[] = {
        {"1/3", "frame00000.png frame00001.png frame00002.png ", "render: 3 frames"},
        {"3/3", "frame00006.png frame00007.png frame00008.png frame00009.png ", "render: 4 frames"},
        {"1/20", "", "render: part 1/20 holds no frame of the range"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.part);
        fs::remove_all(run / "part");
        cRunResult r = run.render({"--render", "part/", "--part", row.part}, "quiet.txt");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(row.said), std::string::npos) << r.output;
        std::error_code missing;
        EXPECT_EQ(fs::exists(run / "part", missing) ? framesIn(run / "part") : "", row.frames);
    }
}

// A --jobs render cleans up after itself however it ends: jobs that fail
// over a range far longer than what they wrote, a SIGTERM, a job killed;
// and after a SIGKILL of its own, the next render in that folder removes
// what it left. Its work folders are beside the output, never elsewhere.
TEST(Render, JobsRendersLeaveNothingBehind)
{
    cRenderDir run;
    run.dir.write("data/norun.txt", quietScript(nullptr, false));
    run.dir.write("data/endless.txt", quietScript(nullptr));
    run.dir.write("data/quiet.txt", quietScript("0.2"));
    const std::string root = run.dir.root.string();
    auto noJobsLeft = [&] { return processesMentioning(run.dir.root, "--from-frame").empty(); };
    std::vector<std::string> longRender = {TESSARY_BINARY, "--render", "long.mp4", "--jobs", "2", "--to", "100000000"};

    // Failing jobs: only what was written is removed.
    cRunResult failed = cProcess::run(
        {TESSARY_BINARY, "--render", "failed.mp4", "--jobs", "2", "--to", "100000000", "norun.txt"}, root, 60);
    EXPECT_FALSE(failed.timedOut);
    EXPECT_EQ(failed.exitCode, 1) << failed.output;
    EXPECT_NE(failed.output.find("failed: tessary: render: the demo has no run command"), std::string::npos)
        << failed.output;
    EXPECT_TRUE(workFolders(run.dir.root).empty());

    // SIGTERM, and a job killed, while the jobs draw.
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        std::vector<std::string> args = longRender;
        args.push_back("endless.txt");
        cProcess render(args, root);
        ASSERT_TRUE(waitUntil(60, [&] { return processesMentioning(run.dir.root, "--from-frame").size() >= 2; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (sig == SIGTERM)
            kill(render.processId(), SIGTERM);
        else
            kill(processesMentioning(run.dir.root, "--from-frame").front(), SIGKILL);
        ASSERT_TRUE(render.waitFor(60));
        EXPECT_EQ(render.exitCode(), 1) << render.output();
        EXPECT_NE(render.output().find(sig == SIGTERM ? "tessary: render: interrupted" : "was killed by SIGKILL"),
                  std::string::npos)
            << render.output();
        EXPECT_TRUE(waitUntil(10, noJobsLeft));
        EXPECT_TRUE(workFolders(run.dir.root).empty());
        EXPECT_FALSE(fs::exists(run / "long.mp4"));
    }

    // SIGKILL of the render: its jobs follow it, its folders stay until the
    // next render in the folder. The jobs' own files are among them.
    {
        std::vector<std::string> args = longRender;
        args.push_back("endless.txt");
        cProcess render(args, root);
        ASSERT_TRUE(waitUntil(60, [&] { return processesMentioning(run.dir.root, "--from-frame").size() >= 2; }));
        kill(render.processId(), SIGKILL);
        ASSERT_TRUE(render.waitFor(60));
        EXPECT_TRUE(waitUntil(10, noJobsLeft));
    }
    auto left = workFolders(run.dir.root);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(workFolders(left.front()).size(), 1u) << "the jobs' logs lie beside the frames";
    cRunResult next =
        cProcess::run({TESSARY_BINARY, "--render", "next.mp4", "--jobs", "2", "-q", "quiet.txt"}, root, 60);
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_TRUE(workFolders(run.dir.root).empty());
    EXPECT_EQ(probeVideo((run / "next.mp4").string()).video.packets, 5);
}

// A small file system that is read-only, and one that fills up: one line,
// exit 1, and no file under the output's name that looks complete.
TEST(Render, AFullOrReadOnlyDiskStopsTheRenderCleanly)
{
    cRenderDir run;
    run.dir.write("data/short.txt", shortScript(30));
    fs::create_directories(run / "small");
    fs::create_directories(run / "locked");
    if (mount("tmpfs", (run / "small").c_str(), "tmpfs", 0, "size=160k") != 0 ||
        mount("tmpfs", (run / "locked").c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
        umount((run / "small").c_str());
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    }
    struct cUnmount {
        fs::path a, b;
        ~cUnmount()
        {
            umount(a.c_str());
            umount(b.c_str());
        }
    } unmount{run / "small", run / "locked"};

    cRunResult locked = run.render({"--render", "locked/demo.mp4", "--to", "1"}, "short.txt");
    EXPECT_EQ(locked.exitCode, 1) << locked.output;
    EXPECT_NE(locked.output.find("locked is not writable"), std::string::npos) << locked.output;

    cRunResult video = run.render({"--render", "small/demo.mp4", "--size", "640x480", "--to", "20", "--crf", "0"},
                                  "short.txt");
    EXPECT_EQ(video.exitCode, 1) << video.output;
    EXPECT_NE(video.output.find("No space left on device"), std::string::npos) << video.output;
    EXPECT_EQ(framesIn(run / "small"), "");

    cRunResult frames = run.render({"--render", "small/", "--size", "320x240", "--to", "10"}, "short.txt");
    EXPECT_EQ(frames.exitCode, 1) << frames.output;
    EXPECT_NE(frames.output.find("No space left on device"), std::string::npos) << frames.output;
    std::string left = framesIn(run / "small");
    EXPECT_EQ(left.find(".partial"), std::string::npos) << left;
    EXPECT_NE(left, "");
    // Every frame that is there is whole.
    for (const auto& entry : fs::directory_iterator(run / "small"))
        EXPECT_EQ(loadPNG(entry.path()).width, 320) << entry.path();
}

// Ctrl-C (SIGINT) stops a render as a failure: one line, exit 1, and the
// partial video removed.
TEST(Render, AnInterruptedRenderLeavesNoVideo)
{
    cRenderDir run;
    run.dir.write("data/short.txt", shortScript(30));
    cProcess render({TESSARY_BINARY, "--render", "cut.mp4", "--to", "25", "short.txt"}, run.dir.root.string());
    // The partial file is named after the process: ".cut.mp4.<pid>.partial".
    long pid = 0;
    for (int i = 0; i < 6000 && !pid; ++i) {
        for (const auto& entry : fs::directory_iterator(run.dir.root)) {
            std::string name = entry.path().filename().string();
            if (name.rfind(".cut.mp4.", 0) == 0)
                pid = std::atol(name.c_str() + std::strlen(".cut.mp4."));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(pid, 0) << "no partial file appeared";
    kill(pid_t(pid), SIGINT);
    ASSERT_TRUE(render.waitFor(RUN_SECONDS));
    EXPECT_EQ(render.exitCode(), 1) << render.output();
    EXPECT_NE(render.output().find("tessary: render: interrupted at frame"), std::string::npos) << render.output();
    EXPECT_FALSE(fs::exists(run / "cut.mp4"));
    EXPECT_EQ(framesIn(run.dir.root).find(".partial"), std::string::npos);
}

// The README's recipe for several machines, as the README writes it, run
// here with GNU parallel's "this machine" login on the bundled demo (at 2
// frames a second, 64 x 48): its parts land in one folder and make, frame
// for frame, what one render of the whole demo makes, however long the demo
// is; then one encode of the joined frames with the music.
TEST(Render, TheParallelRecipeJoinsFramesIntoOneVideo)
{
    if (findProgram("parallel").empty())
        GTEST_SKIP() << "GNU parallel is not installed";
    std::string readme = bytesOf(fs::path(TESSARY_SOURCE_DIR) / "README.md");
    size_t from = readme.find("parallel --sshlogin");
    ASSERT_NE(from, std::string::npos);
    std::string recipe = readme.substr(from, readme.find("```", from) - from);
    EXPECT_EQ(recipe.find("$(("), std::string::npos) << "the recipe does no arithmetic";
    cRenderDir run;
    auto replace = [&](const std::string& what, const std::string& with) {
        size_t at = recipe.find(what);
        ASSERT_NE(at, std::string::npos) << what;
        for (; at != std::string::npos; at = recipe.find(what, at + with.size()))
            recipe.replace(at, what.size(), with);
    };
    replace("parallel --sshlogin 4/alpha,4/beta", "parallel --will-cite --sshlogin 2/:");
    replace("/shared/tessary", run.dir.root.string());
    replace("./build/tessary --render", std::string(TESSARY_BINARY) + " --fps 2 --render");
    replace("--render frames/ ", "--render frames/ --size 64x48 ");
    cRunResult r = cProcess::run({"bash", "-c", "set -e\n" + recipe}, run.dir.root.string(), RUN_SECONDS);
    ASSERT_EQ(r.exitCode, 0) << recipe << "\n" << r.output;

    cRunResult whole = run.render({"--render", "whole/", "--fps", "2", "--size", "64x48", "-q"});
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    std::string names = framesIn(run / "whole");
    // The bundled demo is 54 s long.
    EXPECT_NE(names.find("frame00107.png "), std::string::npos);
    EXPECT_EQ(names.find("frame00108.png"), std::string::npos);
    EXPECT_EQ(framesIn(run / "frames"), names);
    for (const auto& entry : fs::directory_iterator(run / "whole")) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(bytesOf(entry.path()) == bytesOf(run / "frames" / name)) << name;
    }
    for (int part = 1; part <= 8; ++part)
        EXPECT_TRUE(fs::exists(run / ("log" + std::to_string(part) + ".txt"))) << part;
    cVideoFacts facts = probeVideo((run / "tessary.mp4").string());
    EXPECT_EQ(facts.video.packets, 108);
    EXPECT_TRUE(facts.hasAudio);
    EXPECT_NEAR(facts.audio.seconds, 54, 0.1);
}

// render.sh makes the video with the music and the frames in one command
// (with a player given, so the test does not build one).
TEST(Render, RenderScriptMakesTheVideoAndTheFrames)
{
    cRenderDir run;
    fs::copy_file(fs::path(TESSARY_SOURCE_DIR) / "render.sh", run / "render.sh");
    cRunResult r = cProcess::run({"bash", "render.sh", "--size", "160x120", "--to", "1"}, run.dir.root.string(),
                                 RUN_SECONDS, {std::string("TESSARY=") + TESSARY_BINARY});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    cVideoFacts facts = probeVideo((run / "tessary.mp4").string());
    ASSERT_TRUE(facts.opened) << r.output;
    EXPECT_EQ(facts.video.packets, 25);
    EXPECT_TRUE(facts.hasAudio);
    EXPECT_TRUE(fs::exists(run / "frames/frame00000.png"));
    EXPECT_TRUE(fs::exists(run / "frames/frame00024.png"));
    EXPECT_FALSE(fs::exists(run / "frames/frame00025.png"));
}

} // namespace
