// The bundled demo driven live in a real window under Xvfb: its own key
// triggers in both banks, the key log, a fast-forward with the left button
// (the music seeks) and Escape; then the key log pasted into a script
// replays the same events at the same times. What fired is read from the
// lines the demo's "note" effect writes for every key and part, and from
// the music effect's lines. Skips only when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/demo_data.h"
#include "support/xplayer.h"

namespace fs = std::filesystem;
using namespace xplayer;

namespace {

const char* const PART_MARK = "part ";

// The notes of the key triggers, in log order (the parts' notes left out).
std::vector<std::string> keyNotes(const fs::path& log)
{
    std::vector<std::string> notes;
    for (const std::string& n : messagesAfter(log, "effect note: "))
        if (n.compare(0, 5, PART_MARK) != 0)
            notes.push_back(n);
    return notes;
}

// The bundled demo in a small window with the key log and vhs on. It ends
// only by Escape (or at 600 s): the test decides when.
class DemoInput : public XPlayerTest {
protected:
    void SetUp() override
    {
        XPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        layBundledData(folder);
    }

    void startDemo()
    {
        startPlayer("tessary-demo", R"(<demo name="tessary-demo" width="320" height="240" vhs="1" keylog="1">
  <include file="demo.txt"/>
  <event time="600"><exit/></event>
  <load effect="loading"/>
  <run/>
</demo>
)",
                    "effect note: part 1: title");
    }
};

TEST_F(DemoInput, KeysFireTheTriggersOfBothBanksAndTheKeyLogReplaysThem)
{
    startDemo();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* key : {"1", "2", "3", "b", "1", "2", "3", "n", "1"}) {
        xdotool({"key", key});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const std::vector<std::string> fired = {
        "bank 0, key 1: gold knot",
        "bank 0, key 2: blue knot",
        "bank 0, key 3: the emblem multiplies",
        "key b: bank 1",
        "bank 1, key 1: a knot of 3 and 7",
        "bank 1, key 2: a knot of 2 and 3",
        "bank 1, key 3: the inset stops",
        "key n: bank 0",
        "bank 0, key 1: gold knot",
    };
    ASSERT_TRUE(waitUntil(EVENT_SECONDS, [&] { return keyNotes(log()).size() >= fired.size(); }))
        << "the last key never arrived";
    xdotool({"key", "Escape"});
    expectPlayerEnds();   // long before the exit at 600 s
    EXPECT_EQ(keyNotes(log()), fired);

    // Each press in keylog.txt with the bank it was pressed in: b still in
    // bank 0, n already in bank 1.
    std::string keyLog = readFile(folder / "keylog.txt");
    static const std::regex entry("\t<event time=\"(\\d+\\.\\d)\" bank=\"(\\d+)\" trigger=\"(.)\">\n\t</event>\n");
    std::vector<std::string> pressed;
    double last = 0;
    for (auto m = std::sregex_iterator(keyLog.begin(), keyLog.end(), entry); m != std::sregex_iterator(); ++m) {
        pressed.push_back(m->str(3) + m->str(2));
        last = std::stod(m->str(1));
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"10", "20", "30", "b0", "11", "21", "31", "n1", "10"})) << keyLog;

    // Pasted between demo tags, headless on a fixed step, the performance
    // comes back: the same keys at the same times (the new key log is the
    // pasted one) fire the same triggers.
    player.reset();
    fs::remove(folder / "keylog.txt");
    fs::remove(log());
    writeFile(folder / "data/script.txt",
              "<demo name=\"tessary-replay\" width=\"320\" height=\"240\" lockfps=\"1\" keylog=\"1\">\n"
              "  <include file=\"demo.txt\"/>\n" +
                  keyLog + "  <event time=\"" + std::to_string(last + 0.2) +
                  "\"><exit/></event>\n  <load effect=\"loading\"/>\n  <run/>\n</demo>\n");
    cRunResult replay = cProcess::run({TESSARY_BINARY}, folder.string(), PLAYER_SECONDS,
                                      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(replay.exitCode, 0) << replay.output;
    EXPECT_EQ(readFile(folder / "keylog.txt"), keyLog);
    EXPECT_EQ(keyNotes(log()), fired);
}

TEST_F(DemoInput, LeftButtonFastForwardsTheDemoAndItsMusicAndEscapeEndsIt)
{
    startDemo();
    ASSERT_FALSE(HasFatalFailure());
    const std::string music = "effect music: ";
    ASSERT_TRUE(waitUntil(EVENT_SECONDS, [&] { return !messagesAfter(log(), music).empty(); }));
    EXPECT_EQ(messagesAfter(log(), music)[0], "playing from 0.00 s");

    xdotool({"mousedown", "1"});
    bool seeking = waitUntil(EVENT_SECONDS, [&] { return messagesAfter(log(), music).size() >= 2; });
    // The music tells of the seek at its first fast frame, after that
    // frame's move: hold on for a few more frames, however busy the machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(seeking) << "the music was not told of the fast-forward";
    ASSERT_TRUE(waitUntil(EVENT_SECONDS, [&] { return messagesAfter(log(), music).size() >= 3; }))
        << "the music did not go on after the button came up";
    xdotool({"key", "Escape"});
    expectPlayerEnds();

    // Where the fast-forward began and where the music went on: at 100
    // times the speed, every frame of at least 14 ms moves the clock 1.4 s.
    std::vector<std::string> lines = messagesAfter(log(), music);
    ASSERT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
    double from = 0, to = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "seeking from %lf s", &from), 1) << lines[1];
    ASSERT_EQ(std::sscanf(lines[2].c_str(), "playing from %lf s", &to), 1) << lines[2];
    EXPECT_GT(to, from + 1.0);
}

} // namespace
