// The player as a user meets it: a real window on an X server (Xvfb), real
// key presses and mouse buttons through xdotool, and what the run leaves in
// log.txt and keylog.txt. Events are made visible without a plug-in: an
// `add` that no module can serve logs "could not find effect: <name>".
// Skips only when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/xplayer.h"

namespace fs = std::filesystem;
using namespace xplayer;

namespace {

// The names that "could not find effect: %s" lines report, in log order.
std::vector<std::string> missedEffects(const fs::path& log)
{
    return messagesAfter(log, "could not find effect: ");
}

size_t countOf(const std::vector<std::string>& names, const std::string& name)
{
    return size_t(std::count(names.begin(), names.end(), name));
}

// The script's event at time 0 adds "started" in the first frame.
class PlayerInput : public XPlayerTest {
protected:
    void startPlayer(const std::string& title, const std::string& script)
    {
        XPlayerTest::startPlayer(title, script, "could not find effect: started");
    }
};

// Triggers of two banks, a digit, Shift, a bank switch by another trigger;
// the events at time 60 would end the run if Escape did not.
const char* const TRIGGERS = R"(
  <event key="a" bank="0"><add type="x" name="a0"/></event>
  <event key="a" bank="1"><add type="x" name="a1"/></event>
  <event key="A"><add type="x" name="shiftA"/></event>
  <event key="1"><add type="x" name="one"/></event>
  <event key="`"><add type="x" name="backquote"/></event>
  <event key="0"><add type="x" name="zero"/></event>
  <event key="b"><keybank set="1"/></event>
  <event time="0"><add type="x" name="started"/></event>
  <event time="60"><add type="x" name="timeout"/><exit/></event>
)";

TEST_F(PlayerInput, KeysFireTriggersByBankFillTheKeyLogAndReplay)
{
    startPlayer("tessary-keys", std::string("<demo name=\"tessary-keys\" width=\"320\" height=\"240\">") + TRIGGERS +
                                    "  <run/>\n  <add type=\"x\" name=\"after\"/>\n</demo>\n");
    // Space and Return give no printable character: not logged, fire nothing.
    for (const char* keys : {"a", "1", "space", "grave", "b", "a", "Return", "shift+a"}) {
        xdotool({"key", keys});
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(waitUntil(EVENT_SECONDS, [&] { return countOf(missedEffects(log()), "shiftA") > 0; }))
        << "the last key never arrived";
    xdotool({"key", "Escape"});
    expectPlayerEnds();

    // Escape ended the loop early; the children after run still ran.
    const std::vector<std::string> fired = {"started", "a0", "one", "backquote", "a1", "shiftA", "after"};
    EXPECT_EQ(missedEffects(log()), fired);

    // The key log, line for line; times as the frame-start clock showed them.
    std::string keyLog = readFile(folder / "keylog.txt");
    static const std::regex entry("\t<event time=\"(\\d+\\.\\d)\" bank=\"(\\d+)\" trigger=\"(.)\">\n\t</event>\n");
    std::vector<std::string> pressed;
    std::vector<double> times;
    auto end = std::sregex_iterator();
    size_t covered = 0;
    for (auto m = std::sregex_iterator(keyLog.begin(), keyLog.end(), entry); m != end; ++m) {
        EXPECT_EQ(size_t(m->position()), covered) << "stray text in\n" << keyLog;
        covered = size_t(m->position() + m->length());
        pressed.push_back(m->str(3) + (*m)[2].str());
        times.push_back(std::stod(m->str(1)));
    }
    EXPECT_EQ(covered, keyLog.size()) << keyLog;
    EXPECT_EQ(pressed, (std::vector<std::string>{"a0", "10", "`0", "b0", "a1", "A1"})) << keyLog;
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << keyLog;

    // The performance pasted back as events replays the same presses at the
    // same times. An upper-case letter cannot come back: "trigger" presses
    // that letter's key without Shift. So its entry stays out of the paste.
    std::string pasted;
    double last = 0;
    for (auto m = std::sregex_iterator(keyLog.begin(), keyLog.end(), entry); m != end; ++m) {
        if (std::isupper(static_cast<unsigned char>(m->str(3)[0])))
            continue;
        pasted += m->str();
        last = std::stod(m->str(1));
    }
    player.reset();
    fs::remove(folder / "keylog.txt");
    fs::remove(log());
    // Headless, on a fixed step: frames advance the clock by 0.01 s each. The
    // load sorts the pasted events in among the others.
    writeFile(folder / "data/script.txt",
              std::string("<demo name=\"tessary-replay\" width=\"320\" height=\"240\" lockfps=\"1\">") + TRIGGERS +
                  pasted + "  <event time=\"" + std::to_string(last + 0.2) +
                  "\"><exit/></event>\n  <load/>\n  <run/>\n</demo>\n");
    cRunResult replay = cProcess::run({TESSARY_BINARY}, folder.string(), PLAYER_SECONDS,
                                      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(replay.exitCode, 0);
    EXPECT_EQ(readFile(folder / "keylog.txt"), pasted);
    EXPECT_EQ(missedEffects(log()), (std::vector<std::string>{"started", "a0", "one", "backquote", "a1"}));
}

TEST_F(PlayerInput, LeftButtonFastForwardsWithVhsUntilReleased)
{
    // At normal speed the event at 120 s would take two minutes.
    startPlayer("tessary-vhs", R"(<demo name="tessary-vhs" width="320" height="240" vhs="1">
  <event time="0"><add type="x" name="started"/></event>
  <event time="120"><add type="x" name="far"/></event>
  <event time="600"><add type="x" name="timeout"/><exit/></event>
  <run/>
</demo>
)");
    EXPECT_EQ(countOf(missedEffects(log()), "far"), 0u);
    xdotool({"mousedown", "1"});
    auto pressed = clockType::now();
    bool reached = waitUntil(EVENT_SECONDS, [&] { return countOf(missedEffects(log()), "far") > 0; });
    double held = std::chrono::duration<double>(clockType::now() - pressed).count();
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(reached) << "the event at 120 s did not come while the button was held";
    EXPECT_LT(held, EVENT_SECONDS);

    // Released, the speed is 1 again: past events are no longer replayed.
    size_t settled = 0;
    EXPECT_TRUE(waitUntil(EVENT_SECONDS, [&] {
        size_t now = countOf(missedEffects(log()), "far");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        settled = countOf(missedEffects(log()), "far");
        return now == settled;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(countOf(missedEffects(log()), "far"), settled);

    xdotool({"key", "Escape"});
    expectPlayerEnds();
    EXPECT_EQ(countOf(missedEffects(log()), "timeout"), 0u);
}

} // namespace
