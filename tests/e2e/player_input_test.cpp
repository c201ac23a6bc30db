// The player as a user meets it: a real window on an X server (Xvfb), real
// key presses and mouse buttons through xdotool, and what the run leaves in
// log.txt and keylog.txt. Events are made visible without a plug-in: an
// `add` that no module can serve logs "could not find effect: <name>".
// Skips only when Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr double TOOL_SECONDS = 10;     // one xdotool call
constexpr double START_SECONDS = 30;    // the player's window and first frame
constexpr double EVENT_SECONDS = 30;    // a key or button reaching the log
constexpr double PLAYER_SECONDS = 120;  // a whole run

using clockType = std::chrono::steady_clock;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The names that "could not find effect: %s" lines report, in log order.
std::vector<std::string> missedEffects(const fs::path& log)
{
    std::vector<std::string> names;
    const std::string mark = "could not find effect: ";
    for (const std::string& m : logMessages(readFile(log)))
        if (m.compare(0, mark.size(), mark) == 0)
            names.push_back(m.substr(mark.size()));
    return names;
}

size_t countOf(const std::vector<std::string>& names, const std::string& name)
{
    return size_t(std::count(names.begin(), names.end(), name));
}

// Polls until the condition holds or the time is up; true when it held.
template <typename Condition>
bool waitUntil(double seconds, Condition condition)
{
    auto deadline = clockType::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (condition())
            return true;
        if (clockType::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// One X server for the test program, on a display it picks itself.
class PlayerInput : public testing::Test {
protected:
    static inline cProcess* server = nullptr;
    static inline std::string display;
    static inline std::string serverError;

    static void SetUpTestSuite()
    {
        if (findProgram("Xvfb").empty() || findProgram("xdotool").empty())
            return;
        int fds[2];
        if (pipe(fds) != 0) {
            serverError = "no pipe";
            return;
        }
        server = new cProcess({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, "", {},
                              fds[1]);
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        auto deadline = clockType::now() + std::chrono::seconds(int(START_SECONDS));
        while (number.find('\n') == std::string::npos && clockType::now() < deadline) {
            pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char c;
                if (read(fds[0], &c, 1) != 1)
                    break;
                number += c;
            }
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos)
            serverError = "Xvfb did not start:\n" + server->output();
        else
            display = ":" + number.substr(0, number.find('\n'));
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_EQ(serverError, "");
        char pattern[] = "/tmp/tessary-e2e-XXXXXX";
        folder = mkdtemp(pattern);
    }
    void TearDown() override
    {
        player.reset();
        std::error_code ignored;
        if (!folder.empty())
            fs::remove_all(folder, ignored);
    }

    // Starts the player on the X server in a fresh folder with this script,
    // and waits for its window and for the first frame (the script's event
    // at time 0 adds "started").
    void startPlayer(const std::string& title, const std::string& script)
    {
        writeFile(folder / "data/script.txt", script);
        player = std::make_unique<cProcess>(std::vector<std::string>{TESSARY_BINARY}, folder.string(),
                                            std::vector<std::string>{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                                                     "SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(player->started());
        ASSERT_TRUE(waitUntil(START_SECONDS, [&] {
            window = xdotool({"search", "--name", "^" + title + "$"});
            window = window.substr(0, window.find('\n'));
            return !window.empty() || player->waitFor(0);
        }));
        ASSERT_FALSE(window.empty()) << "no window; the player said:\n" << player->output();
        ASSERT_TRUE(waitUntil(START_SECONDS, [&] { return countOf(missedEffects(log()), "started") > 0; }))
            << player->output();
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "160", "120"});
    }

    // Runs xdotool on the server; its output.
    std::string xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        cRunResult r = cProcess::run(args, folder.string(), TOOL_SECONDS, {"DISPLAY=" + display});
        EXPECT_FALSE(r.timedOut) << args[1];
        return r.output;
    }

    // Waits for the player to end by itself.
    void expectPlayerEnds()
    {
        ASSERT_TRUE(player->waitFor(EVENT_SECONDS)) << "the player did not end";
        EXPECT_EQ(player->exitCode(), 0) << player->output();
    }

    fs::path log() const { return folder / "log.txt"; }

    fs::path folder;
    std::unique_ptr<cProcess> player;
    std::string window;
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
