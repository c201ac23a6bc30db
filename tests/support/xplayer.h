// xplayer.h - the player as a user meets it: a real window on an X server
// (Xvfb), real key presses and mouse buttons through xdotool, and what the
// run leaves in its folder (log.txt, keylog.txt).
//
// XPlayerTest starts one Xvfb per test suite, on a display it picks itself,
// and gives each test a scratch folder. startPlayer() writes the script as
// data/script.txt there, starts the built player on the server and waits for
// its window and for a log line that says the first frame has run. Tests
// skip only when Xvfb or xdotool is not installed. Nothing waits without a
// limit.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace xplayer {

namespace fs = std::filesystem;
using clockType = std::chrono::steady_clock;

constexpr double TOOL_SECONDS = 10;     // one xdotool call
constexpr double START_SECONDS = 30;    // the player's window and first frame
constexpr double EVENT_SECONDS = 30;    // a key or button reaching the log
constexpr double PLAYER_SECONDS = 120;  // a whole run

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The log's messages that start with `mark`, with the mark taken off, in
// log order.
inline std::vector<std::string> messagesAfter(const fs::path& log, const std::string& mark)
{
    std::vector<std::string> found;
    for (const std::string& m : logMessages(readFile(log)))
        if (m.compare(0, mark.size(), mark) == 0)
            found.push_back(m.substr(mark.size()));
    return found;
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

} // namespace xplayer

class XPlayerTest : public testing::Test {
protected:
    static inline cProcess* server = nullptr;
    static inline std::string display;
    static inline std::string serverError;

    static void SetUpTestSuite()
    {
        using namespace xplayer;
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
        display.clear();
        serverError.clear();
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
            std::filesystem::remove_all(folder, ignored);
    }

    // Starts the player on the X server in the scratch folder with this
    // script, waits for the window titled `title` and for the log message
    // `ready` (a line the script makes in its first frame), then gives the
    // window the focus and puts the pointer on it.
    // `options` go before the script's name on the command line.
    void startPlayer(const std::string& title, const std::string& script, const std::string& ready,
                     const std::vector<std::string>& options = {})
    {
        using namespace xplayer;
        writeFile(folder / "data/script.txt", script);
        std::vector<std::string> argv = {TESSARY_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        player = std::make_unique<cProcess>(argv, folder.string(),
                                            std::vector<std::string>{"DISPLAY=" + display, "SDL_VIDEODRIVER=x11",
                                                                     "SDL_AUDIODRIVER=dummy"});
        ASSERT_TRUE(player->started());
        ASSERT_TRUE(waitUntil(START_SECONDS, [&] {
            // The first line that is a window id (a tool's notes may come first).
            std::string found = xdotool({"search", "--name", "^" + title + "$"});
            window.clear();
            for (size_t at = 0; at < found.size() && window.empty();) {
                size_t end = found.find('\n', at);
                std::string line = found.substr(at, end == std::string::npos ? std::string::npos : end - at);
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                    window = line;
                at = end == std::string::npos ? found.size() : end + 1;
            }
            return !window.empty() || player->waitFor(0);
        }));
        ASSERT_FALSE(window.empty()) << "no window; the player said:\n" << player->output();
        ASSERT_TRUE(waitUntil(START_SECONDS, [&] { return !messagesAfter(log(), ready).empty(); }))
            << player->output();
        xdotool({"windowfocus", "--sync", window});
        xdotool({"mousemove", "--window", window, "160", "120"});
    }

    // Runs xdotool on the server; its output.
    std::string xdotool(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        cRunResult r = cProcess::run(args, folder.string(), xplayer::TOOL_SECONDS, {"DISPLAY=" + display});
        EXPECT_FALSE(r.timedOut) << args[1];
        return r.output;
    }

    // Waits for the player to end by itself, with exit code 0.
    void expectPlayerEnds()
    {
        ASSERT_TRUE(player->waitFor(xplayer::EVENT_SECONDS)) << "the player did not end";
        EXPECT_EQ(player->exitCode(), 0) << player->output();
    }

    std::filesystem::path log() const { return folder / "log.txt"; }

    std::filesystem::path folder;
    std::unique_ptr<cProcess> player;
    std::string window;
};
