// The time-control keys of --edit, pressed for real on an X server: pause
// holds the clock, seeks land where they should, single steps move one
// frame, the loop wraps, and the title says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/xplayer.h"

namespace {

class EditKeys : public XPlayerTest {
protected:
    // The title, and the time it shows.
    std::string title() { return xdotool({"getwindowname", window}); }
    double titleTime()
    {
        std::string t = title();
        double seconds = -1;
        size_t dash = t.find(" - ");
        if (dash != std::string::npos)
            std::sscanf(t.c_str() + dash + 3, "%lf", &seconds);
        return seconds;
    }
    void press(const std::string& key)
    {
        xdotool({"key", "--window", window, key});
        // The title is written at most four times a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
    }
};

TEST_F(EditKeys, PauseSeeksStepsAndTheLoop)
{
    startPlayer("edit.*",
                "<demo name=\"edit\" width=\"320\" height=\"240\"><loadplugin file=\"libfx_basic.so\"/>"
                "<add type=\"note\" name=\"note\"/><draworder effect=\"note\"/>"
                "<event time=\"0\"><note text=\"ready\"/></event><event time=\"120\"><exit/></event><load/><run/>"
                "</demo>",
                "effect note: ready", {"--edit", "--mute"});

    press("Pause");
    EXPECT_NE(title().find("paused"), std::string::npos) << title();
    double held = titleTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_DOUBLE_EQ(titleTime(), held) << "the clock moved while paused";

    press("Right");
    EXPECT_NEAR(titleTime(), held + 1, 0.011);
    press("Next");
    EXPECT_NEAR(titleTime(), held + 11, 0.011);
    press("Left");
    EXPECT_NEAR(titleTime(), held + 10, 0.011);
    press("F7");
    EXPECT_NEAR(titleTime(), held + 10.02, 0.011);
    press("F6");
    EXPECT_NEAR(titleTime(), held + 10, 0.011);
    press("Home");
    EXPECT_NEAR(titleTime(), 0, 0.011);

    // A loop from 0 to about 0.6 s: the clock keeps inside it.
    press("F8");
    press("F5");   // resumes
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    press("F9");
    std::string looped = title();
    EXPECT_NE(looped.find("loop 0.00-"), std::string::npos) << looped;
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        double t = titleTime();
        EXPECT_LE(t, 1.5) << "the loop did not wrap: " << title();
    }
    press("F10");
    EXPECT_EQ(title().find("loop"), std::string::npos) << title();
    xdotool({"key", "--window", window, "Escape"});
    expectPlayerEnds();
}

TEST_F(EditKeys, ShiftSeeksABeatCtrlABarAndTheTitleShowsBoth)
{
    // 120 bpm, 8 rows a beat, 3 beats a bar: a beat is 0.5 s, a bar 1.5 s.
    startPlayer("edit.*",
                "<demo name=\"edit\" width=\"320\" height=\"240\"><loadplugin file=\"libfx_basic.so\"/>"
                "<sync bar=\"3\"/><add type=\"note\" name=\"note\"/><draworder effect=\"note\"/>"
                "<event time=\"0\"><note text=\"ready\"/></event><event time=\"120\"><exit/></event><load/><run/>"
                "</demo>",
                "effect note: ready", {"--edit", "--mute"});
    press("Pause");
    press("Home");
    press("shift+Right");
    EXPECT_NEAR(titleTime(), 0.5, 0.011);
    press("ctrl+Right");
    EXPECT_NEAR(titleTime(), 2, 0.011);
    EXPECT_NE(title().find(" - row 32 - beat 4.00"), std::string::npos) << title();
    press("shift+Left");
    EXPECT_NEAR(titleTime(), 1.5, 0.011);
    press("ctrl+Left");
    EXPECT_NEAR(titleTime(), 0, 0.011);
    xdotool({"key", "--window", window, "Escape"});
    expectPlayerEnds();
}

} // namespace
