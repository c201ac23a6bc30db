// The bundled shader-site project (data/shaders/trail.json, written by
// tools/make_data) on its own: its Buffer A feeds back its own last frame,
// its Image pass shows Buffer A. One frame at a fixed time, rendered
// frame-exact as the demo's frames are, against a committed reference frame
// within the same tolerance. A pass that does not run, reads the wrong
// frame or loses its feedback changes far more pixels than that.
//
// To make the reference frame anew:
//   TESSARY_UPDATE_REFERENCE=1 build/tests/test_e2e --gtest_filter='TrailFrame.*'
// which writes tests/e2e/reference/trail.png; look at it before committing.
#include <gtest/gtest.h>

#include "support/frame_compare.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/demo_data.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The project alone on the whole window; one frame captured at 2.5 s.
const char* const SCRIPT = R"(<demo name="trail" width="320" height="240" lockfps="1" keylog="0">
  <loadplugin file="libfx_basic.so"/>
  <loadplugin file="libfx_shader.so"/>
  <add type="shader" name="trail"/>
  <trail site="shaders/trail.json"/>
  <add type="capture" name="capture"/>
  <capture folder="frames" active="0" every="1"/>
  <draworder effect="trail" effect="capture"/>
  <event time="2.5"><capture active="1" limit="1"/></event>
  <event time="2.55"><exit/></event>
  <run/>
</demo>
)";

TEST(TrailFrame, TheBundledProjectMatchesItsReference)
{
    cTempDir dir;
    layBundledData(dir.root);
    dir.write("data/trail.txt", SCRIPT);
    cRunResult run = cProcess::run({TESSARY_BINARY, "trail.txt"}, dir.root.string(), 120,
                                   {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(faultMessages(dir.read("log.txt")), std::vector<std::string>{});
    // Nor on the console: Buffer A's output at a window size that is no
    // power of two is no texture error.
    EXPECT_EQ(faultLines(run.output), std::vector<std::string>{});

    cImage frame = loadPNG(dir.root / "frames" / "frame00000.png");
    ASSERT_EQ(frame.width, 320) << run.output;
    ASSERT_EQ(frame.height, 240);
    // The trail is there at all: a lit stretch, most of the frame still dark.
    size_t lit = 0;
    for (size_t i = 0; i < frame.rgb.size(); i += 3)
        lit += frame.rgb[i] + frame.rgb[i + 1] + frame.rgb[i + 2] > 90 ? 1 : 0;
    const size_t pixels = frame.rgb.size() / 3;
    EXPECT_GT(lit, pixels / 100);
    EXPECT_LT(lit, pixels / 3);

    const fs::path expected = fs::path(TESSARY_TEST_DIR) / "e2e/reference/trail.png";
    const char* update = std::getenv("TESSARY_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") {
        fs::copy_file(dir.root / "frames" / "frame00000.png", expected, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "reference frame written to " << expected;
    }
    cImage want = loadPNG(expected);
    ASSERT_EQ(want.width, 320) << "no reference frame " << expected;
    int largest = 0;
    double share = differingShare(frame, want, &largest);
    if (share > FRAME_DIFFERING_SHARE) {
        const fs::path kept = fs::path(TESSARY_BUILD_DIR) / "demo_frames";
        fs::create_directories(kept);
        fs::copy_file(dir.root / "frames" / "frame00000.png", kept / "trail.png", fs::copy_options::overwrite_existing);
    }
    EXPECT_LE(share, FRAME_DIFFERING_SHARE) << "largest channel difference " << largest;
}

}   // namespace
