// The editor protocol's demo side, fed bytes in every split.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/sync_messages.h"
#include "sync/link.h"

namespace {

// Plays the editor against cSyncLink without a socket: byte strings go in through received(), and
// drain() takes out the events they caused until next() has no more. Key messages name a track by
// its index in the order of the request() calls, so the tests request their tracks before feeding
// any keys. The tests cover messages cut at arbitrary places, the limit on keys per track, and
// faults that end the link. Because drain() empties the queue, a second call shows only what came
// after the first.
std::vector<cSyncEvent> drain(cSyncLink& link)
{
    std::vector<cSyncEvent> out;
    cSyncEvent e;
    while (link.next(e))
        out.push_back(e);
    return out;
}

TEST(SyncLink, GreetsRequestsAndTakesMessagesInAnySplit)
{
    // 73 bytes: a 12-byte greeting, then eight messages. The last is a lone command byte 5, which
    // has no helper and has to arrive as SYNC_SAVE.
    const std::string stream = std::string("hello, demo!") + syncPause(1) + syncSetRow(32) + syncSetKey(1, 0, 2.5f, 1) +
                               syncSetKey(1, 8, 4, 0) + syncSetKey(0, 3, 1, 2) + syncDeleteKey(1, 0) + syncPause(0) +
                               std::string(1, '\5');
    // One byte at a time cuts every message, and 3 cuts inside the integers. 13 ends the first
    // piece between the pause command and its flag, and the full size delivers everything in one
    // call.
    for (size_t split : {size_t(1), size_t(3), size_t(13), stream.size()}) {
        cSyncLink link;
        EXPECT_EQ(link.start(), "hello, synctracker!");
        EXPECT_EQ(link.request("clear.r"), std::string(1, '\2') + syncU32(7) + "clear.r");
        // The second request gets index 1, the track that most of the key messages in the stream
        // address.
        link.request("fx:glow");
        for (size_t at = 0; at < stream.size(); at += split) {
            // substr shortens the last piece: with a split of 13 it holds 73 - 5 * 13 = 8 bytes.
            std::string part = stream.substr(at, split);
            link.received(reinterpret_cast<const uint8_t*>(part.data()), part.size());
        }
        std::vector<cSyncEvent> events = drain(link);
        ASSERT_TRUE(link.greeted()) << split;
        // Key edits are reported too: events 2 to 5 are the three sets and the delete.
        ASSERT_EQ(events.size(), 8u) << split;
        EXPECT_EQ(events[0].kind, SYNC_PAUSE);
        EXPECT_TRUE(events[0].paused);
        EXPECT_EQ(events[1].kind, SYNC_SEEK);
        EXPECT_EQ(events[1].row, 32);
        EXPECT_EQ(events[6].kind, SYNC_PAUSE);
        EXPECT_FALSE(events[6].paused);
        EXPECT_EQ(events[7].kind, SYNC_SAVE);
        // Track 1 was given keys at rows 0 and 8, and the delete took row 0 away.
        ASSERT_EQ(link.trackKeys(1).size(), 1u);
        EXPECT_EQ(link.trackKeys(1)[0].row, 8);
        ASSERT_EQ(link.trackKeys(0).size(), 1u);
        EXPECT_EQ(link.trackKeys(0)[0].curve, CURVE_SMOOTH);
        EXPECT_EQ(link.indexOf("fx:glow"), 1);
    }
    EXPECT_EQ(cSyncLink::setRow(300), std::string(1, '\3') + syncU32(300));
    cSyncLink link;
    // A refused name gives back no bytes to send and takes no index, so the track count stays 0.
    EXPECT_EQ(link.request(std::string(4097, 'x')), "");
    EXPECT_EQ(link.request(""), "");
    EXPECT_EQ(link.trackCount(), 0u);
}

TEST(SyncLink, AnEditorCannotHoldMoreKeysOnATrackThanAFileMay)
{
    cSyncLink link;
    link.start();
    link.request("t");
    std::string bytes = "hello, demo!";
    link.received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string keys;
    // The loop runs through the limit itself, so it sends one key too many. Each key has its own
    // row, so each has to be counted as a new one.
    for (uint32_t row = 0; row <= SYNC_LINK_KEYS_MAX; ++row) {
        keys = syncSetKey(0, row, 1, 0);
        link.received(reinterpret_cast<const uint8_t*>(keys.data()), keys.size());
    }
    std::vector<cSyncEvent> events = drain(link);
    // One event for each accepted key and one for the fault.
    ASSERT_EQ(events.size(), SYNC_LINK_KEYS_MAX + 1);
    EXPECT_EQ(events.back().kind, SYNC_FAULT);
    EXPECT_NE(events.back().fault.find("more than 1048576 keys"), std::string::npos) << events.back().fault;
    EXPECT_EQ(link.trackKeys(0).size(), SYNC_LINK_KEYS_MAX);
}

TEST(SyncLink, HostileMessagesFaultOnceAndStopTheLink)
{
    const std::string hello = "hello, demo!";
    float nan = std::nanf("");
    // Only track "t" is requested, so index 0 is the one valid index. In the last case the command
    // byte alone has to cause the fault; the link must not wait for a name of 100000 bytes.
    struct {
        const char* label;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"garbage for a greeting", "HTTP/1.1 400 Bad", "did not greet"},
        {"an unknown command", hello + "\x09", "unknown command 0x09"},
        {"an unknown track index", hello + syncSetKey(2, 0, 1, 0), "track 2, but 1 tracks"},
        {"a huge track index", hello + syncSetKey(0xffffffffu, 0, 1, 0), "track 4294967295"},
        {"a row past 2^31", hello + syncSetKey(0, 0x80000000u, 1, 0), "past 2147483647"},
        {"a seek past 2^31", hello + syncSetRow(0xfffffff0u), "past 2147483647"},
        {"a NaN value", hello + syncSetKey(0, 1, nan, 0), "finite"},
        {"an unknown interpolation", hello + syncSetKey(0, 1, 1, 9), "not 0 to 3"},
        {"a delete where no key stands", hello + syncSetKey(0, 4, 1, 0) + syncDeleteKey(0, 5), "holds no key"},
        {"a pause flag of 7", hello + syncPause(7), "not 0 or 1"},
        {"a GET_TRACK sent to the demo", hello + std::string(1, '\2') + syncU32(100000), "unknown command 0x02"},
    };
    for (const auto& c : cases) {
        cSyncLink link;
        link.start();
        link.request("t");
        std::string bytes = c.bytes + syncSetRow(1);   // nothing after the fault is taken
        link.received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::vector<cSyncEvent> events = drain(link);
        ASSERT_FALSE(events.empty()) << c.label;
        // The fault is looked for at the end because valid messages may come before it, such as
        // the key set at row 4 in the delete case.
        EXPECT_EQ(events.back().kind, SYNC_FAULT) << c.label;
        EXPECT_NE(events.back().fault.find(c.fault), std::string::npos) << c.label << ": " << events.back().fault;
        EXPECT_TRUE(link.faulted()) << c.label;
        // Feeding the same bytes again, greeting included, must neither revive the link nor report
        // a second fault.
        link.received(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(drain(link).empty()) << c.label;
    }
}

}   // namespace
