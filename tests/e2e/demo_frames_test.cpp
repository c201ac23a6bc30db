// Frames of the bundled demo rendered as render.sh renders it, headless and
// frame-exact ("lockfps"), with the capture effect last in every draw order;
// seven moments, one per part, compared with committed reference frames at
// 320 x 240. A change that breaks drawing, cameras, textures, text or the
// draw order changes far more pixels than the tolerance lets through.
//
// Mesa's software renderer gives the same pixels on one machine; other CPUs
// and driver versions may round a little differently at edges, hence the
// tolerance: a pixel differs when a channel is off by more than
// FRAME_CHANNEL_TOLERANCE, and a frame fails when more than DIFFERING_SHARE of its
// pixels differ. A failed frame is kept in build/demo_frames/ to look at.
//
// To make the reference frames anew (after a deliberate change to the demo
// or an effect), run the test with TESSARY_UPDATE_REFERENCE=1:
//   TESSARY_UPDATE_REFERENCE=1 build/tests/test_e2e --gtest_filter='DemoFrames.*'
// which writes tests/e2e/reference/part<N>.png; look at them before committing.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include "support/frame_compare.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/demo_data.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr double DIFFERING_SHARE = FRAME_DIFFERING_SHARE;
constexpr double RENDER_SECONDS = 240;   // 4900 frames of at least 14 ms

struct cMoment {
    const char* time;   // demo seconds, as the event tag gets it
    const char* what;
};

// One moment in each part, away from the fades between them.
const cMoment MOMENTS[] = {
    {"3.2", "the title and subtitle over the gradient, the glow and the spinning emblem"},
    {"11", "the knot on the orbit camera, the tile, a caption"},
    {"19", "both knots: the inset camera's viewport over the orbit"},
    {"26.5", "the plasma painting a created texture, the emblem over it"},
    {"34", "the sky picture as backdrop and mirrored on the knot"},
    {"39.22", "the beacon model under the fly camera, the radar clip on its screen"},
    {"48.7", "the credits scrolling"},
};

// The bundled body under a top script that captures one frame at each
// moment: every event raises the capture's limit by one.
std::string framesScript()
{
    std::string script = "<demo name=\"tessary-frames\" width=\"" + std::to_string(WIDTH) + "\" height=\"" +
                         std::to_string(HEIGHT) + "\" lockfps=\"1\" keylog=\"0\">\n"
                         "  <include file=\"demo.txt\"/>\n"
                         "  <capture folder=\"frames\" active=\"0\" every=\"1\"/>\n";
    int n = 0;
    for (const cMoment& m : MOMENTS)
        script += "  <event time=\"" + std::string(m.time) + "\"><capture active=\"1\" limit=\"" +
                  std::to_string(++n) + "\"/></event>\n";
    script += "  <event time=\"" + std::to_string(std::atof(MOMENTS[n - 1].time) + 0.05) +
              "\"><exit/></event>\n  <load effect=\"loading\"/>\n  <run/>\n</demo>\n";
    return script;
}

TEST(DemoFrames, SelectedFramesMatchTheReference)
{
    cTempDir dir;
    layBundledData(dir.root);
    dir.write("data/frames.txt", framesScript());
    cRunResult run = cProcess::run({TESSARY_BINARY, "frames.txt"}, dir.root.string(), RENDER_SECONDS,
                                   {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(faultMessages(dir.read("log.txt")), std::vector<std::string>{});

    const fs::path reference = fs::path(TESSARY_TEST_DIR) / "e2e/reference";
    const char* update = std::getenv("TESSARY_UPDATE_REFERENCE");
    const bool updating = update && std::string(update) == "1";
    const fs::path kept = fs::path(TESSARY_BUILD_DIR) / "demo_frames";
    for (size_t i = 0; i < std::size(MOMENTS); ++i) {
        SCOPED_TRACE(std::string("at ") + MOMENTS[i].time + " s: " + MOMENTS[i].what);
        char name[32];
        std::snprintf(name, sizeof name, "frame%05zu.png", i);
        const fs::path captured = dir.root / "frames" / name;
        const fs::path expected = reference / ("part" + std::to_string(i + 1) + ".png");
        cImage frame = loadPNG(captured);
        ASSERT_EQ(frame.width, WIDTH) << "no frame " << captured;
        ASSERT_EQ(frame.height, HEIGHT);
        if (updating) {
            fs::create_directories(reference);
            fs::copy_file(captured, expected, fs::copy_options::overwrite_existing);
            continue;
        }
        cImage want = loadPNG(expected);
        ASSERT_EQ(want.width, WIDTH) << "no reference frame " << expected;
        ASSERT_EQ(want.height, HEIGHT);
        int largest = 0;
        double share = differingShare(frame, want, &largest);
        if (share > DIFFERING_SHARE) {
            fs::create_directories(kept);
            fs::copy_file(captured, kept / expected.filename(), fs::copy_options::overwrite_existing);
        }
        EXPECT_LE(share, DIFFERING_SHARE) << "largest channel difference " << largest << "; the frame is kept as "
                                          << (kept / expected.filename());
    }
    // Exactly one frame per moment.
    char after[32];
    std::snprintf(after, sizeof after, "frame%05zu.png", std::size(MOMENTS));
    EXPECT_FALSE(fs::exists(dir.root / "frames" / after));
    if (updating)
        GTEST_SKIP() << "reference frames written to " << reference;
}

} // namespace
