// Scripts and modules that work against the player: modules that throw,
// events that re-sort the timeline while it runs, exits in the middle of a
// frame, settings out of range, a FIFO where a module should be.
#include <sys/stat.h>

#include <algorithm>

#include "demo/fixture.h"

namespace {

using Lines = std::vector<std::string>;

size_t countOf(const Lines& lines, const std::string& prefix)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Each operation of an effect that throws: the log names module, effect and
// operation, the effect is dropped (unloaded and deleted once), and the
// effect beside it goes on drawing.
TEST_F(cDemoTest, AnEffectThatThrowsIsLoggedAndDroppedWhileTheDemoGoesOn)
{
    const char* ops[] = {"configure", "load", "update", "draw", "mouse"};
    for (const char* op : ops) {
        SCOPED_TRACE(op);
        records->clear();
        read(demoWith("<add type=\"recorder\" name=\"t\"/><add type=\"recorder\" name=\"ok\"/>"
                      "<t throw=\"" + std::string(op) + "\"/><draworder effect=\"t\" effect=\"ok\"/>"
                      "<event time=\"0.05\"><exit/></event><load/><run/>",
                      "lockfps=\"1\""));
        {
            fDemo demo;
            demo.apply(script->children[0].get());
            if (std::string(op) == "mouse")
                demo.mouse(10, 10);
        }
        std::string expect = std::string("ERROR module fxrecord.so: ") + op + " of effect t [recorder] threw: t fails in " + op;
        EXPECT_EQ(logWith({"ERROR module"}), (Lines{expect, "ERROR module fxrecord.so: effect t [recorder] dropped"}));
        Lines calls = recorded();
        EXPECT_EQ(countOf(calls, "t:unload"), 1u);
        EXPECT_EQ(countOf(calls, "t:delete"), 1u);
        EXPECT_GT(countOf(calls, "ok:draw"), 2u);
        EXPECT_EQ(countOf(calls, "ok:delete"), 1u);
    }
}

TEST_F(cDemoTest, ExportsAndParamTablesThatMisbehaveAreRefusedWithOneLine)
{
    play(demoWith("<add type=\"throwhas\" name=\"h\"/><add type=\"throwget\" name=\"g\"/>"
                  "<add type=\"throwparams\" name=\"p\"/><add type=\"hugetable\" name=\"huge\"/>"
                  "<add type=\"recorder\" name=\"u\"/><u throw=\"unload\"/>"));
    EXPECT_EQ(logWith({"ERROR", "could not find", "effect:", "param"}),
              (Lines{"ERROR module fxrecord.so: hasFX of effect  [throwhas] threw: hasFX fails",
                     "could not find effect: h",
                     "ERROR module fxrecord.so: getFX of effect  [throwget] threw: getFX fails",
                     "could not find effect: g",
                     "ERROR module fxrecord.so: params of effect p [throwparams] threw: p fails in params",
                     "ERROR add: p not added",
                     "ERROR add: huge declares 4294967295 params without a list, its param table is not read",
                     "effect:recorder params:3\n", "param00 name:tex type:texture\n",
                     "param01 name:cam type:camera\n", "param02 name:speed type:float\n",
                     "ERROR module fxrecord.so: unload of effect u [recorder] threw: u fails in unload"}));
    Lines calls = recorded();
    EXPECT_EQ(countOf(calls, "p:delete"), 1u);
    EXPECT_EQ(countOf(calls, "huge:delete"), 1u);
    EXPECT_EQ(countOf(calls, "u:delete"), 1u);
}

TEST_F(cDemoTest, AModuleThatIsNoRegularFileIsRefusedWithoutOpeningIt)
{
    ASSERT_EQ(mkfifo((dir.root / "fifo.so").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.root / "folder.so");
    play(demoWith("<loadplugin file=\"./fifo.so\"/><loadplugin file=\"./folder.so\"/>"));
    EXPECT_EQ(logWith({"loadlibrary"}),
              (Lines{"loadlibrary: fxrecord.so", "ERROR loadlibrary: ./fifo.so not found",
                     "ERROR loadlibrary: ./fifo.so is not a regular file", "ERROR loadlibrary: ./folder.so not found",
                     "ERROR loadlibrary: ./folder.so is not a regular file"}));
}

TEST_F(cDemoTest, WindowSizesAndLockFpsOutOfRangeAreRefusedByName)
{
    struct {
        const char* params;
        int width, height, lock;
        Lines log;
    } cases[] = {
        {"width=\"800\" height=\"600\" lockfps=\"25\"", 800, 600, 25, {}},
        {"lockfps=\"0\" width=\"16384\" height=\"1\"", 16384, 1, 0, {}},
        {"width=\"-640\" height=\"-480\"", 640, 480, 0,
         {"ERROR demo: width=\"-640\" is not between 1 and 16384, keeping 640",
          "ERROR demo: height=\"-480\" is not between 1 and 16384, keeping 480"}},
        {"width=\"320\" width=\"0\" height=\"99999\"", 320, 480, 0,
         {"ERROR demo: width=\"0\" is not between 1 and 16384, keeping 320",
          "ERROR demo: height=\"99999\" is not between 1 and 16384, keeping 480"}},
        {"lockfps=\"-1\"", 640, 480, 0, {"ERROR demo: lockfps=\"-1\" is not between 0 and 1000, keeping 0"}},
        {"lockfps=\"2\" lockfps=\"1000000000\"", 640, 480, 2,
         {"ERROR demo: lockfps=\"1000000000\" is not between 0 and 1000, keeping 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        lockFps = 0;
        // No window is made: the settings are applied to a tag without one.
        read(std::string("<demo ") + c.params + "/>");
        fDemo demo;
        demo.applySettings(script->children[0].get());
        EXPECT_EQ(demo.settings.width, c.width);
        EXPECT_EQ(demo.settings.height, c.height);
        EXPECT_EQ(lockFps, c.lock);
        EXPECT_EQ(logWith({"ERROR demo"}), c.log);
    }
}

// An event whose load sorts a new time-0 event in front of it: it fires once
// and the demo ends.
TEST_F(cDemoTest, AnEventFiresOncePerPassWhateverItSortsOrAdds)
{
    play(demoWith("<add type=\"recorder\" name=\"a\"/><draworder effect=\"a\"/>"
                  "<event time=\"0.02\"><a mark=\"fired\"/><exit/><event/><load/></event><load/><run/>",
                  "lockfps=\"1\""));
    EXPECT_EQ(countOf(recorded(), "a:configure a mark=fired"), 1u);
    EXPECT_EQ(countOf(logLines(), "Loading."), 2u);

    // Scrubbing replays every past event once a frame, also when one of
    // them sorts the list under the replay.
    records->clear();
    play(demoWith("<add type=\"recorder\" name=\"a\"/><draworder effect=\"a\"/>"
                  "<event time=\"0\"><a mark=\"zero\"/></event>"
                  "<event time=\"0.01\"><a mark=\"sorter\"/><event time=\"0.005\"/><load/></event>"
                  "<event time=\"0.02\" vhs=\"1\"><a mark=\"press\"/></event>"
                  "<event time=\"0.04\"><exit/></event><load/><run/>",
                  "lockfps=\"1\" vhs=\"1\""));
    size_t frames = countOf(recorded(), "a:draw");
    EXPECT_LE(countOf(recorded(), "a:configure a mark=sorter"), frames);
}

// Triggers of one key that press that key again fired each other without
// end (12 of them made 12! dispatches): each fires once per press.
TEST_F(cDemoTest, TriggersThatPressTheirOwnKeyFireOncePerPress)
{
    std::string body = "<add type=\"recorder\" name=\"a\"/>";
    for (int i = 0; i < 12; ++i)
        body += "<event key=\"2\" trigger=\"2\"><a n=\"" + std::to_string(i) + "\"/></event>";
    play(demoWith(body + "<event time=\"0\" trigger=\"2\"/><event time=\"0.01\"><exit/></event><load/><run/>",
                  "keylog=\"0\" lockfps=\"1\""));
    EXPECT_EQ(countOf(recorded(), "a:configure a n="), 12u);
    EXPECT_EQ(logWith({"ERROR trigger"}), (Lines{"ERROR trigger: key 2 pressed again by its own triggers, ignored"}));
}

// An exit inside a frame (from an event or from an effect's own update)
// lets that frame finish with its context and ends the loop; an exit before
// a load leaves nothing to load into.
TEST_F(cDemoTest, AnExitEndsTheFrameItCameInWithTheContextStillThere)
{
    play(demoWith("<add type=\"recorder\" name=\"a\"/><add type=\"recorder\" name=\"b\"/>"
                  "<draworder effect=\"a\" effect=\"b\"/>"
                  "<event time=\"0.02\"><a><onupdate><exit/></onupdate></a></event><load/><run/>",
                  "lockfps=\"1\""));
    Lines draws = only(recorded(), {"draw"});
    ASSERT_FALSE(draws.empty());
    // The last frame drew both effects into the window's viewport.
    EXPECT_EQ(draws.back(), "b:draw viewport=0,0,320,200 seeking=0");
    EXPECT_EQ(countOf(recorded(), "a:update"), countOf(recorded(), "b:update"));

    records->clear();
    play(demoWith("<add type=\"recorder\" name=\"a\"/><exit/><load/>"));
    EXPECT_EQ(countOf(recorded(), "a:load"), 0u);
    EXPECT_EQ(logWith({"ERROR load"}), (Lines{"ERROR load: no window, the effects are not loaded"}));
}

} // namespace
