// A reload keeps the playhead exactly: the first frame after the bundled
// demo is reloaded at time T equals the first frame of a fresh start with
// --start T, within the reference frames' tolerance. Each case starts the
// player already inside a part (--start), so that the reload lands there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "e2e/demo_data.h"
#include "support/frame_compare.h"
#include "support/tempdir.h"
#include "support/xplayer.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// The bundled body, frame-locked, capturing its first drawn frame into
// `folder`; it ends by itself at `end` seconds.
std::string topScript(const std::string& folder, const std::string& end)
{
    return "<demo name=\"reload\" width=\"160\" height=\"120\" lockfps=\"1\" keylog=\"0\">"
           "<include file=\"demo.txt\"/><capture folder=\"" +
           folder + "\" active=\"1\" every=\"10000\"/><event time=\"" + end +
           "\"><exit/></event><load effect=\"loading\"/><run/></demo>";
}

// Whether a PNG is all there: the capture writes under the frame's own name,
// so its name shows before its last chunk does.
bool wholePNG(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    static const std::string END("IEND\xae\x42\x60\x82", 8);
    return bytes.size() > END.size() && bytes.compare(bytes.size() - END.size(), END.size(), END) == 0;
}

TEST(ReloadFrames, TheFrameAfterAReloadEqualsAFreshStartThere)
{
    for (const char* from : {"9", "24"}) {
        SCOPED_TRACE(from);
        cTempDir dir;
        layBundledData(dir.root);
        dir.write("data/top.txt", topScript("before", "60"));
        cProcess player({TESSARY_BINARY, "--watch", "--mute", "--start", from, "top.txt"}, dir.root.string(),
                        HEADLESS);
        const fs::path log = dir.root / "log.txt";
        ASSERT_TRUE(xplayer::waitUntil(30, [&] { return fs::exists(dir.root / "before/frame00000.png"); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dir.write("data/top.txt", topScript("after", "60"));
        ASSERT_TRUE(xplayer::waitUntil(30, [&] { return wholePNG(dir.root / "after/frame00000.png"); }))
            << player.output();
        player.kill();
        std::vector<std::string> at = xplayer::messagesAfter(log, "reload: top.txt read again at ");
        ASSERT_EQ(at.size(), 1u);
        std::string when = at[0].substr(0, at[0].find(' '));
        EXPECT_GT(std::stod(when), std::stod(from));

        dir.write("data/fresh.txt", topScript("fresh", std::to_string(std::stod(when) + 0.05)));
        cRunResult fresh = cProcess::run({TESSARY_BINARY, "--mute", "--start", when, "fresh.txt"},
                                         dir.root.string(), 60, HEADLESS);
        ASSERT_EQ(fresh.exitCode, 0) << fresh.output;
        int largest = 0;
        double share = differingShare(loadPNG(dir.root / "after/frame00000.png"),
                                      loadPNG(dir.root / "fresh/frame00000.png"), &largest);
        EXPECT_LE(share, FRAME_DIFFERING_SHARE) << "at " << when << " s, largest channel difference " << largest;
    }
}

} // namespace
