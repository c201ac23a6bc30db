// An exit at any moment ends the player cleanly: with every bundled effect
// in the draw order when it comes, and in the bundled demo at moments of
// several parts. The player runs headless; a crash, a hang or a fault line
// fails the case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/demo_data.h"
#include "support/tempdir.h"

namespace {

const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

// Runs the player on data/<top> in a folder with the bundled data.
cRunResult playTop(cTempDir& dir, const std::string& top, const std::string& text)
{
    layBundledData(dir.root);
    dir.write("data/" + top, text);
    return cProcess::run({TESSARY_BINARY, top}, dir.root.string(), 60, HEADLESS);
}

TEST(ExitAnytime, EveryBundledEffectInTheDrawOrderWhenAnExitComes)
{
    // Each effect with what it needs to draw something.
    struct {
        const char* type;
        const char* config;
    } effects[] = {
        {"clear", "<fx gradient=\"1\" color=\"0,0,1,1\" color2=\"1,0,0,1\"/>"},
        {"image", "<fx texture=\"sky.png\" pos=\"0.5,0.5\" size=\"1,1\"/>"},
        {"object", "<fx camera=\"cam\" texture=\"sky.png\"/>"},
        {"text", "<fx text=\"EXIT\" size=\"0.2\" pos=\"0.5,0.5\"/>"},
        {"loadbar", "<fx pos=\"0.5,0.5\" size=\"0.5,0.1\"/>"},
        {"musicplay", "<fx file=\"tessary.xm\"/>"},
        {"capture", "<fx folder=\"frames\" active=\"1\" every=\"1\"/>"},
        {"plasma", "<fx texture=\"plasma\"/>"},
        {"note", "<fx text=\"a note\"/>"},
    };
    std::string all;
    std::string order;
    for (const auto& e : effects) {
        SCOPED_TRACE(e.type);
        cTempDir dir;
        std::string body = std::string("<add type=\"") + e.type + "\" name=\"fx\"/>" + e.config;
        std::string text = "<demo width=\"160\" height=\"120\"><loadplugin file=\"libfx_basic.so\"/>"
                           "<texture mode=\"create\" name=\"plasma\" width=\"64\" height=\"64\" bpp=\"24\"/>"
                           "<camera mode=\"create\" name=\"cam\"/>" +
                           body +
                           "<draworder effect=\"fx\"/>"
                           // the exit comes with a texture create and a draw order change
                           "<event time=\"0.1\"><exit/><texture mode=\"create\" name=\"late\" width=\"8\" "
                           "height=\"8\" bpp=\"32\"/><draworder effect=\"fx\" effect=\"fx\"/></event>"
                           "<load/><run/></demo>";
        cRunResult run = playTop(dir, "exit.txt", text);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(dir.read("log.txt").find("Loading effect  0:[fx]"), std::string::npos);
    }
}

TEST(ExitAnytime, TheBundledDemoEndsCleanlyWhereverItsExitComes)
{
    for (const char* when : {"0.3", "7.7"}) {
        SCOPED_TRACE(when);
        cTempDir dir;
        std::string text = std::string("<demo name=\"Tessary\" width=\"320\" height=\"240\" vhs=\"1\">"
                                       "<include file=\"demo.txt\"/><event time=\"") +
                           when + "\"><exit/></event><load effect=\"loading\"/><run/><exit/></demo>";
        cRunResult run = playTop(dir, "early.txt", text);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(faultMessages(dir.read("log.txt")), std::vector<std::string>{});
    }
}

// The event that re-sorted itself in front of the timeline index fired
// without end, opening a window each time: it fires once and the player ends.
TEST(ExitAnytime, AnEventThatSortsItselfAgainFiresOnce)
{
    cTempDir dir;
    cRunResult run = playTop(dir, "refire.txt",
                             "<demo width=\"160\" height=\"120\"><event time=\"0.5\"><exit/><event/><load/></event>"
                             "<load/><run/></demo>");
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> loads;
    for (const std::string& m : logMessages(dir.read("log.txt")))
        if (m == "Loading.")
            loads.push_back(m);
    EXPECT_EQ(loads.size(), 2u);
}

} // namespace
