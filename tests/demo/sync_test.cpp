// Sync tracks in a running demo: bound params re-applied every frame before
// the update, events by beat and row, the tracks of the files, and a fake
// sync editor that speaks the protocol from the other end of a socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "demo/sync.h"
#include "fixture.h"
#include "support/sync_messages.h"
#include "sync/editor.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

// The speed values the recorder was configured with, each with the demo
// time of the configure, between updates.
Lines speeds(const Lines& recordedLines)
{
    Lines out;
    for (const std::string& l : recordedLines) {
        size_t at = l.find(" speed=");
        if (l.rfind("a:configure", 0) == 0 && at != std::string::npos)
            out.push_back(l.substr(at + 1, l.find(" | ") - at - 1) + " @" + l.substr(l.find("time=") + 5, 4));
    }
    return out;
}

const char* const RAMP = "<sync><tracks><track name=\"s\"><key row=\"0\" value=\"10\" interpolation=\"1\"/>"
                         "<key row=\"8\" value=\"20\" interpolation=\"0\"/></track></tracks></sync>";

TEST_F(cDemoTest, BoundParamsFollowTheirTrackEveryFrameBeforeTheUpdate)
{
    // 600 bpm at 8 rows a beat: 80 rows a second, a row every 1.25 frames
    // of 0.01 s.
    dir.write("data/sync/t.rocket", RAMP);
    play(demoWith("<sync file=\"t.rocket\" bpm=\"600\"/><add type=\"recorder\" name=\"a\"/>"
                  "<a speed=\"{s}\" mark=\"x\"/><draworder effect=\"a\"/>"
                  "<event time=\"0.05\"><a speed=\"3\"/></event><event time=\"0.08\"><exit/></event><load/><run/>",
                  "lockfps=\"1\""));
    Lines calls = only(recorded("a:"), {"configure", "update"});
    // The tag itself arrives with the value at its time, then each frame
    // re-applies the bound param alone, right before the update.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0].substr(0, calls[0].find(" | ")), "a:configure a speed=10 mark=x");
    EXPECT_EQ(calls[1].substr(0, calls[1].find(" | ")), "a:configure a speed=11");
    EXPECT_EQ(calls[2].substr(0, 8), "a:update");
    Lines values = speeds(calls);
    ASSERT_GE(values.size(), 7u);
    EXPECT_EQ(Lines(values.begin(), values.begin() + 6),
              (Lines{"speed=10 mark=x @0 se", "speed=11 @0.01", "speed=12 @0.02", "speed=13 @0.03", "speed=14 @0.04",
                     "speed=15 @0.05"}));
    EXPECT_EQ(values.back().substr(0, 8), "speed=3 ") << "a plain value ends the binding";
}

TEST_F(cDemoTest, ABoundCameraParamWinsOverItsPath)
{
    dir.write("data/sync/t.rocket", RAMP);
    read(demoWith("<sync file=\"t.rocket\" bpm=\"600\"/><camera mode=\"create\" name=\"c\"/>"
                  "<camera mode=\"keyframe\" name=\"c\"><key t=\"0\" fov=\"90\"/><key t=\"100\" fov=\"90\"/></camera>"
                  "<camera name=\"c\" fov=\"{s}\"/><event time=\"0.04\"><exit/></event><load/><run/>",
                  "lockfps=\"1\""));
    fDemo demo;
    demo.apply(script->children[0].get());
    // The exit came in the frame that began at 0.04 s and drew 0.05 s: row 4
    // of a ramp from 10 to 20 over 8 rows, not the path's 90.
    EXPECT_NEAR(demo.getCamera("c")->fov, 15, 0.01);
}

TEST_F(cDemoTest, EventsByBeatAndRowAreSortedWithTheOthers)
{
    play(demoWith("<sync bpm=\"60\" rpb=\"4\"/><add type=\"recorder\" name=\"a\"/>"
                  "<event beat=\"0.03\"><a mark=\"beat\"/></event><event row=\"0.04\"><a mark=\"row\"/></event>"
                  "<event time=\"0.02\"><a mark=\"time\"/></event><event time=\"0.05\"><exit/></event><load/><run/>",
                  "lockfps=\"1\""));
    Lines order;
    for (const std::string& l : logWith({"event"}))
        if (l.rfind("event", 0) == 0)
            order.push_back(l);
    // beat 0.03 = 0.03 s, row 0.04 = 0.01 s at 60 bpm and 4 rows a beat.
    EXPECT_EQ(order, (Lines{"event0 - 0.010", "event1 - 0.020", "event2 - 0.030", "event3 - 0.050"}));
    EXPECT_EQ(recorded("a:configure a mark=row").size(), 1u);
}

TEST_F(cDemoTest, TracksComeFromBinaryFilesAndUnknownNamesWarnAtTheirLine)
{
    std::vector<cTrackKey> keys{{0, 7, CURVE_STEP}};
    dir.write("data/sync/rel_fx-3Aglow.track", trackFileBytes(keys));
    diagnostics().reset();
    diagnostics().setCollecting(true);
    play(demoWith("<sync tracks=\"rel\"/><add type=\"recorder\" name=\"a\"/>\n"
                  "<a speed=\"{fx:glow}\"/>\n<a speed=\"{missing}\"/>\n<a speed=\"{bad\"/>"));
    diagnostics().setCollecting(false);
    EXPECT_EQ(recorded("a:configure a speed=7").size(), 1u);
    EXPECT_EQ(recorded("a:configure a speed=0").size(), 1u);
    Lines found;
    for (const cFinding& f : diagnostics().collected())
        found.push_back(f.text());
    diagnostics().reset();
    EXPECT_EQ(found, (Lines{"script.txt:3: warning: track \"missing\" is in no sync file: it stays 0",
                            "script.txt:4: warning: effect a [recorder] speed=\"{bad\" is not a number (read as 0); "
                            "a float is expected"}))
        << ::testing::PrintToString(found);
}

TEST_F(cDemoTest, ADemoBindsAtMost4096Tracks)
{
    std::string body = "<sync/><add type=\"recorder\" name=\"a\"/>";
    for (int i = 0; i <= 4096; ++i)
        body += "<a speed=\"{t" + std::to_string(i) + "}\"/>";
    diagnostics().reset();
    diagnostics().setCollecting(true);
    play(demoWith(body));
    diagnostics().setCollecting(false);
    Lines over;
    for (const cFinding& f : diagnostics().collected())
        if (f.message.find("binds at most") != std::string::npos)
            over.push_back(f.message);
    diagnostics().reset();
    EXPECT_EQ(over, Lines{"track \"t4096\" is not bound: a demo binds at most 4096 tracks"});
    EXPECT_EQ(recorded("a:configure a speed={t4096}").size(), 1u) << "the tag goes as written";
}

TEST_F(cDemoTest, AMusicalStartBeginsAtItsBeatOrSaysWhyNot)
{
    struct {
        const char* start;
        const char* firstUpdate;
        const char* logged;
    } cases[] = {
        {"2b", "time=2.01", nullptr},
        {"3:16", "time=0.01",
         "ERROR --start: '3:16' needs the rows of a module: <sync rows=\"music\">; the demo "
         "begins at 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        records->clear();
        read(demoWith("<sync bpm=\"60\" rpb=\"4\"/><add type=\"recorder\" name=\"a\"/><draworder effect=\"a\"/>"
                      "<event beat=\"2.5\"><exit/></event><load/><run/>",
                      "lockfps=\"1\""));
        {
            fDemo demo;
            demo.launch.startMusical = c.start;
            demo.apply(script->children[0].get());
        }
        // The first frame of play, after the seek's own.
        Lines updates = only(recorded("a:"), {"update"});
        auto played = std::find_if(updates.begin(), updates.end(),
                                   [](const std::string& l) { return l.find("seeking=0") != std::string::npos; });
        ASSERT_NE(played, updates.end());
        EXPECT_NE(played->find(c.firstUpdate), std::string::npos) << *played;
        if (c.logged) {
            EXPECT_EQ(logWith({"--start"}), Lines{c.logged});
        }
    }
}

// --- a fake editor -------------------------------------------------------------

class cFakeEditor {
public:
    int listener = -1, peer = -1;
    uint16_t port = 0;
    std::function<void()> frame;   // runs one demo frame while waiting

    cFakeEditor() { listener = syncListen(&port); }
    ~cFakeEditor()
    {
        hangUp();
        close(listener);
    }
    void hangUp()
    {
        if (peer >= 0)
            close(peer);
        peer = -1;
    }
    bool ready(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 5) > 0;
    }
    // Waits (running frames) for the demo to connect.
    bool accept()
    {
        for (int i = 0; i < 400 && peer < 0; ++i) {
            if (ready(listener))
                peer = ::accept(listener, nullptr, nullptr);
            else
                frame();
        }
        return peer >= 0;
    }
    // Reads n bytes (running frames meanwhile); fewer when the demo hangs up.
    std::string read(size_t n)
    {
        std::string out;
        for (int i = 0; i < 400 && out.size() < n; ++i) {
            if (!ready(peer)) {
                frame();
                continue;
            }
            char buffer[256];
            ssize_t got = recv(peer, buffer, std::min(sizeof buffer, n - out.size()), 0);
            if (got <= 0)
                break;
            out.append(buffer, size_t(got));
        }
        return out;
    }
    // Whether the demo closes the connection (what it sends before is read).
    bool hungUp()
    {
        for (int i = 0; i < 200; ++i) {
            if (ready(peer)) {
                char buffer[256];
                if (recv(peer, buffer, sizeof buffer, 0) <= 0)
                    return true;
                continue;
            }
            frame();
        }
        return false;
    }
    void send(const std::string& bytes) { ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
};

TEST_F(cDemoTest, AFakeEditorDrivesThePlayerAndIsSurvived)
{
    cFakeEditor fake;
    cEditorAddress address;
    std::string error;
    ASSERT_TRUE(resolveEditor("127.0.0.1:" + std::to_string(fake.port), &address, &error)) << error;
    cSyncEditor editor(address);
    cEditState edit;
    edit.keys = false;

    dir.write("data/sync/t.rocket", RAMP);
    read(demoWith("<sync file=\"t.rocket\" bpm=\"600\"/><add type=\"recorder\" name=\"a\"/>"
                  "<a speed=\"{s}\"/><camera mode=\"create\" name=\"c\"/><camera name=\"c\" fov=\"{lens}\"/>"
                  "<draworder effect=\"a\"/><load/><run/>",
                  "lockfps=\"1\""));
    fDemo demo;
    demo.launch.editor = &editor;
    demo.launch.edit = &edit;
    fake.frame = [&] { demo.frame(); };
    demo.launch.driveContext = &fake;
    demo.launch.driveFrames = [](fDemo* d, void* context) {
        auto* f = static_cast<cFakeEditor*>(context);
        // Greeting, then the tracks in the order bound.
        ASSERT_TRUE(f->accept());
        EXPECT_EQ(f->read(19), "hello, synctracker!");
        f->send(std::string("hello, demo!") + "\4\1" + "\3" + syncU32(16));
        EXPECT_EQ(f->read(6 + 9), syncGetTrack("s") + syncGetTrack("lens"));
        for (int i = 0; i < 5; ++i)
            d->frame();
        EXPECT_TRUE(d->launch.edit->paused) << "a connecting editor pauses";
        EXPECT_NEAR(d->time, 0.2, 1e-6) << "and puts the player at its cursor (row 16)";
        // Keys set and deleted change the picture from the next frame.
        f->send(syncSetKey(0, 0, 5, 1) + syncSetKey(0, 32, 9, 0) + syncSetKey(1, 0, 70, 0));
        f->read(0);
        for (int i = 0; i < 5; ++i)
            d->frame();
        cCamera* camera = d->getCamera("c");
        EXPECT_NEAR(camera->fov, 70, 1e-4);
        f->send(std::string(1, '\1') + syncU32(0) + syncU32(32));   // DELETE_KEY
        for (int i = 0; i < 5; ++i)
            d->frame();
        // Play: the demo's rows come back as it crosses them.
        f->send("\4\0"s);
        std::string rows = f->read(5 * 3);
        ASSERT_EQ(rows.size(), 15u);
        EXPECT_EQ(rows.substr(0, 5), "\3"s + syncU32(17));
        EXPECT_EQ(rows.substr(5, 5), "\3"s + syncU32(18));
        EXPECT_FALSE(d->launch.edit->paused);
        // Seek while paused: the clock lands on the row.
        f->send("\4\1"s + "\3"s + syncU32(40));
        for (int i = 0; i < 5; ++i)
            d->frame();
        EXPECT_NEAR(d->time, 0.5, 1e-6);
        // Save writes the tracks beside the sync file.
        f->send("\5"s);
        for (int i = 0; i < 3; ++i)
            d->frame();
        // A hostile message closes the link with a line; the demo plays on,
        // keeps the last values and connects again a second later.
        f->send(std::string(1, '\1') + syncU32(0) + syncU32(3));   // no key at row 3
        EXPECT_TRUE(f->hungUp());
        f->hangUp();
        ASSERT_TRUE(f->accept()) << "reconnects";
        EXPECT_EQ(f->read(19), "hello, synctracker!");
        f->send("hello, demo!"s);
        EXPECT_EQ(f->read(6 + 9), syncGetTrack("s") + syncGetTrack("lens")) << "every track requested again";
        f->send("\x7f"s);   // garbage
        EXPECT_TRUE(f->hungUp());
    };
    demo.apply(script->children[0].get());

    Lines values = speeds(only(recorded("a:"), {"configure"}));
    ASSERT_FALSE(values.empty());
    EXPECT_NE(
        std::find_if(values.begin(), values.end(), [](const std::string& v) { return v.rfind("speed=5 ", 0) == 0; }),
        values.end())
        << "the editor's keys replace the file's: " << ::testing::PrintToString(values);
    std::string saved = dir.read("data/sync/sync_s.track");
    std::vector<cTrackKey> keys;
    ASSERT_TRUE(readTrackFile(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &keys, &error)) << error;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].value, 5);
    EXPECT_EQ(dir.read("data/sync/sync_lens.track").size(), 13u);
    Lines faults = logWith({"ERROR sync"});
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("holds no key"), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("unknown command 0x7f"), std::string::npos) << faults[1];
}

}   // namespace
