// The host interface, window operations passed on to effects, the demo's
// life from window to teardown, and commands run from unexpected places.
#include "demo/fixture.h"
#include "platform/winapi.h"
#include "scene/resources.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(cDemoTest, HostAnswersFromTheDemo)
{
    read(demoWith("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/>"));
    fDemo demo;
    demo.apply(script->children[0].get());
    cDemoHost* host = &demo;
    EXPECT_EQ(host->getEffectCount(), 2);
    EXPECT_EQ(host->getPluginCount(), 1);
    EXPECT_EQ(host->getEffect(1), demo.effects[1]);
    EXPECT_EQ(host->getEffect(2), nullptr);
    EXPECT_EQ(host->getEffect(uint32_t(-1)), nullptr);
    EXPECT_EQ(host->getWidth(), 320.0f);
    EXPECT_EQ(host->getHeight(), 200.0f);
    EXPECT_FALSE(host->isSeeking());
    cCamera* camera = host->getCamera("Cam");
    EXPECT_EQ(host->getCamera("cAM"), camera);
    EXPECT_EQ(demo.resources->cameras.size(), 1u);
    cTexture* made = host->createTexture(16, 16, 32, true, "surf");
    EXPECT_EQ(host->getTexture("SURF"), made);
    EXPECT_EQ(host->loadImage("nosuch.tga"), nullptr);
    // A picture in memory decodes as a file would; bytes that are none do not.
    const uint8_t tga[21] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
    std::unique_ptr<cFormat> picture(host->decodePicture(tga, sizeof tga));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->getWidth(), 1u);
    EXPECT_EQ(picture->getData(0)[2], 30);
    EXPECT_EQ(host->decodePicture("none", 4), nullptr);
    EXPECT_EQ(host->decodePicture(nullptr, 0), nullptr);

    // Offline: a render's frame driver, a check, frames locked to a step.
    EXPECT_FALSE(host->isOffline());
    demo.launch.dryRun = true;
    EXPECT_TRUE(host->isOffline());
    demo.launch.dryRun = false;
    demo.launch.driveFrames = [](fDemo*, void*) {};
    EXPECT_TRUE(host->isOffline());
    demo.launch.driveFrames = nullptr;
    lockFps = 25;
    EXPECT_TRUE(host->isOffline());
    lockFps = 0;
}

TEST_F(cDemoTest, WindowChangesReachEveryEffect)
{
    read(demoWith("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/>"));
    fDemo demo;
    demo.apply(script->children[0].get());
    records->clear();
    // Effects learn the new size while the host still tells the old one.
    demo.resize(800, 600);
    EXPECT_EQ(recorded(), (Lines{"a:resize 800 600 host=320", "b:resize 800 600 host=320"}));
    EXPECT_EQ(demo.getWidth(), 800.0f);
    // A release reaches each effect as a movement, then the release.
    records->clear();
    setCursorPos(demo.x + 200, demo.y + 150);
    sendMessage(demo.hwnd, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(recorded(), (Lines{"a:mouse 0 0 0.25 0.25", "b:mouse 0 0 0.25 0.25", "a:mouse 0 4 0.25 0.25",
                                 "b:mouse 0 4 0.25 0.25"}));
    // With vhs the buttons set the playback speed; a release restores it.
    vhs = true;
    sendMessage(demo.hwnd, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(demo.speed, 100.0f);
    sendMessage(demo.hwnd, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(demo.speed, 1.0f);
    sendMessage(demo.hwnd, WM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(demo.speed, -100.0f);
}

TEST_F(cDemoTest, TeardownUnloadsAndDeletesEffectsInCreationOrder)
{
    play(demoWith("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/><load effect=\"b\"/>"));
    EXPECT_EQ(only(recorded(), {"unload", "delete"}),
              (Lines{"a:unload count=2 first=a", "a:delete", "b:unload count=2 first=null", "b:delete"}));
}

TEST_F(cDemoTest, ExitEndsTheLoopAndLaterChildrenStillRun)
{
    play(demoWith("<add type=\"recorder\" name=\"a\"/><event time=\"0\"><exit/></event><load/><run/><run/>"
                  "<a mark=\"after\"/>"));
    EXPECT_EQ(logWith({"ERROR run"}), Lines{"ERROR run: no window to run in"});
    EXPECT_EQ(recorded("a:configure").size(), 1u);
}

TEST_F(cDemoTest, ASecondDemoStartsFreshButKeepsProcessWideSettings)
{
    play("<demo keylog=\"0\" lockfps=\"1\" name=\"first\"><loadplugin file=\"fxrecord.so\"/>"
         "<add type=\"recorder\" name=\"a\"/><keybank set=\"3\"/><exit/></demo>"
         "<demo><add type=\"recorder\" name=\"b\"/><event key=\"k\" bank=\"0\"><exit/></event>"
         "<event time=\"0.02\" trigger=\"K\"/><event time=\"1\"><exit/></event><load/><run/></demo>");
    // No module in the second demo; bank 0 again; the quit message of the
    // first demo's exit did not end the second demo's loop at once; the key
    // log stayed off.
    EXPECT_EQ(logWith({"could not find"}), Lines{"could not find effect: b"});
    EXPECT_FALSE(keyLog);
    EXPECT_EQ(lockFps, 1);
    EXPECT_FALSE(dir.exists("keylog.txt"));
    EXPECT_EQ(logWith({"event"}).size(), 4u);   // "sorting event" and three events
}

TEST_F(cDemoTest, CommandsFromInsideEffectsNeverReadStaleEntries)
{
    read(demoWith("<add type=\"recorder\" name=\"a\"/>"
                  "<a><onupdate><add type=\"recorder\" name=\"late\"/><draworder effect=\"late\" effect=\"a\"/>"
                  "</onupdate><onload><load/></onload>"
                  "<onunload><add type=\"recorder\" name=\"gone\"/><event time=\"0\"/><draworder effect=\"a\"/>"
                  "<exit/><run/></onunload></a>"
                  "<draworder effect=\"a\"/><event time=\"0.02\"><run/><exit/></event><load/><run/>",
                  "lockfps=\"1\""));
    {
        fDemo demo;
        demo.apply(script->children[0].get());
        // Each update of a added one; a new draw order took effect at once,
        // so a ran twice in the first frame and the second "late" never did.
        EXPECT_EQ(demo.effectCount, 5u);
        EXPECT_EQ(recorded("late:update").size(), 2u);
    }
    EXPECT_EQ(logWith({"ignored inside"}), Lines{"load: ignored inside the loading sequence"});
    Lines runs = logWith({"ERROR run"});
    ASSERT_GE(runs.size(), 2u);
    EXPECT_EQ(runs[0], "ERROR run: the frame loop is already running");
    EXPECT_EQ(runs.back(), "ERROR run: no window to run in");
    // The exit came inside a frame: the window stayed until that frame was
    // done, so the later dispatches of the frame opened no second window;
    // the unload's dispatch at teardown opened none either.
    EXPECT_EQ(logWith({"Maximum texture size"}).size(), 1u);
    EXPECT_EQ(recorded("gone:delete").size(), 1u);
}

} // namespace
