// --editor in the built player: a fake sync editor on a local port greets
// it, gets the bound tracks asked for, plays it and hears its rows, asks for
// a save, goes away and is found again a second later.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/process.h"
#include "support/sync_messages.h"
#include "support/tempdir.h"
#include "support/xplayer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::vector<std::string> HEADLESS = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};

class cListener {
public:
    int fd = -1;
    uint16_t port = 0;
    cListener() { fd = syncListen(&port); }
    ~cListener() { close(fd); }
    // The next connection within `seconds`, or -1.
    int accept(double seconds)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(seconds * 1000)) <= 0)
            return -1;
        return ::accept(fd, nullptr, nullptr);
    }
};

// n bytes from the peer within `seconds` (fewer when it closes or is late).
std::string readBytes(int fd, size_t n, double seconds)
{
    std::string out;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (out.size() < n && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        char buffer[256];
        ssize_t got = recv(fd, buffer, std::min(sizeof buffer, n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(buffer, size_t(got));
    }
    return out;
}

void sendBytes(int fd, const std::string& bytes)
{
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

TEST(Editor, TheLinkGreetsRequestsPlaysSavesAndComesBack)
{
    cListener editor;
    cTempDir dir;
    auto script = [](const std::string& blue) {
        return "<demo width=\"64\" height=\"48\"><loadplugin file=\"libfx_basic.so\"/>"
               "<sync bpm=\"150\"/><add type=\"clear\" name=\"c\"/><c color=\"{red},{fx:green}," +
               blue + ",1\"/><draworder effect=\"c\"/><event time=\"60\"><exit/></event><load/><run/></demo>";
    };
    dir.write("data/e.txt", script("0"));
    cProcess player(
        {TESSARY_BINARY, "--mute", "--watch", "--editor", "127.0.0.1:" + std::to_string(editor.port), "e.txt"},
        dir.root.string(), HEADLESS);
    int peer = editor.accept(20);
    ASSERT_GE(peer, 0) << player.output();
    EXPECT_EQ(readBytes(peer, 19, 10), "hello, synctracker!");
    sendBytes(peer, "hello, demo!"s + syncPause(1) + syncSetRow(40));
    EXPECT_EQ(readBytes(peer, 8 + 13, 10), syncGetTrack("red") + syncGetTrack("fx:green"));
    sendBytes(peer, syncSetKey(0, 0, 1, 0) + syncSetKey(1, 0, 0.5f, 1) + syncSetKey(1, 100, 0.25f, 0));
    // Played, the player sends each whole row it reaches, from the cursor on.
    sendBytes(peer, syncPause(0));
    std::string rows = readBytes(peer, 5 * 3, 10);
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], '\3');
    uint32_t first = uint32_t(uint8_t(rows[1])) << 24 | uint32_t(uint8_t(rows[2])) << 16 |
                     uint32_t(uint8_t(rows[3])) << 8 | uint32_t(uint8_t(rows[4]));
    EXPECT_GE(first, 40u);
    EXPECT_LT(first, 60u);
    sendBytes(peer, syncPause(1) + "\5"s);
    EXPECT_TRUE(xplayer::waitUntil(10, [&] { return dir.exists("data/sync/sync_fx-3Agreen.track"); }));
    EXPECT_EQ(dir.read("data/sync/sync_fx-3Agreen.track").size(), 4u + 2 * 9);
    EXPECT_EQ(dir.read("data/sync/sync_red.track").size(), 4u + 9);

    // A reload keeps the connection and asks for the new script's tracks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    dir.write("data/e.txt", script("{blue}"));
    std::string asked = readBytes(peer, 9, 15);
    EXPECT_EQ(asked, syncGetTrack("blue")) << player.output();

    // Gone: the player plays on and is back within about a second.
    close(peer);
    auto gone = std::chrono::steady_clock::now();
    peer = editor.accept(10);
    ASSERT_GE(peer, 0) << player.output();
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
    EXPECT_LT(after, 3.0);
    EXPECT_EQ(readBytes(peer, 19, 10), "hello, synctracker!");
    // A hostile editor: one line, closed, and the player is still there.
    sendBytes(peer, "hello, demo!"s);
    EXPECT_EQ(readBytes(peer, 8 + 13 + 9, 10), syncGetTrack("red") + syncGetTrack("fx:green") + syncGetTrack("blue"))
        << "asked again";
    sendBytes(peer, syncDeleteKey(0, 7));
    EXPECT_TRUE(xplayer::waitUntil(10, [&] {
        return player.output().find("sync editor 127.0.0.1:") != std::string::npos;
    })) << player.output();
    EXPECT_NE(player.output().find("which holds no key there; closed, trying again"), std::string::npos)
        << player.output();
    close(peer);
    EXPECT_GE(editor.accept(10), 0) << "it tries again";
    player.kill();
}

}   // namespace
