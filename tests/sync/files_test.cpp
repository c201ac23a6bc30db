// The editor's document and the binary track files: what they hold, and the
// malformed ones refused with the fault named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sync/files.h"

namespace {

// Exercises the two readers of sync keys: one parses the editor's XML document, the other the
// binary track file. Both take bytes with a length, fill a vector and an error string, and return
// whether the input was accepted. Each reader gets one test with well-formed input and one that
// walks a table of malformed inputs. In the tables the output vector starts with an entry in it,
// so a refusal has to empty it as well as name the fault.
bool readDocument(const std::string& text, std::vector<cSyncTrack>* tracks, std::string* error)
{
    return readSyncDocument(text.data(), text.size(), tracks, error);
}

TEST(SyncDocument, TracksAndKeysAreReadWhateverElseItHolds)
{
    // Only the two track elements may become tracks: the group beside them, the bookmarks and the
    // extra attributes have to be passed over without an error.
    const std::string text =
        "<?xml version=\"1.0\"?><rocket version=\"2\"><sync rows=\"128\" rowsPerBeat=\"8\">"
        "<tracks><track name=\"clear.r\" color=\"ff00ff\" folded=\"0\">"
        "<key row=\"0\" value=\"0.5\" interpolation=\"1\"/><key row=\"16\" value=\"1\" interpolation=\"0\"/>"
        "</track><track name=\"camera:rot.y\"/><group name=\"g\"/></tracks>"
        "<bookmarks><bookmark row=\"16\"/></bookmarks></sync></rocket>";
    std::vector<cSyncTrack> tracks;
    std::string error;
    ASSERT_TRUE(readDocument(text, &tracks, &error)) << error;
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "clear.r");
    ASSERT_EQ(tracks[0].keys.size(), 2u);
    EXPECT_EQ(tracks[0].keys[1].row, 16);
    // 0.5 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ(tracks[0].keys[0].value, 0.5f);
    EXPECT_EQ(tracks[0].keys[0].curve, CURVE_LINEAR);
    EXPECT_EQ(tracks[1].name, "camera:rot.y");
    // A self-closing track is valid and simply has no keys.
    EXPECT_TRUE(tracks[1].keys.empty());
}

TEST(SyncDocument, MalformedDocumentsAreRefusedWithTheirFault)
{
    // Wraps the keys in an otherwise valid document with one track, so that the keys are the only
    // thing that can be refused.
    auto one = [](const std::string& keys) {
        return "<sync><tracks><track name=\"t\">" + keys + "</track></tracks></sync>";
    };
    std::string manyTracks = "<sync><tracks>";
    // Counting from 0 through 4096 makes 4097 tracks, one past the limit. Their names all differ,
    // so the duplicate-name fault cannot answer first.
    for (int i = 0; i <= 4096; ++i)
        manyTracks += "<track name=\"t" + std::to_string(i) + "\"/>";
    manyTracks += "</tracks></sync>";
    // `fault` is a piece of the expected message, not the whole of it. Some values sit just past a
    // range: 2147483648 is one more than an int32_t holds, and 1e39 fits a double but not a float,
    // whose largest value is about 3.4e38.
    struct {
        const char* label;
        std::string text;
        const char* fault;
    } cases[] = {
        {"cut XML", "<sync><tracks><track name=\"t\"><key row=\"0\" val", "not XML"},
        {"empty", "", "not XML"},
        {"keys out of order", one("<key row=\"8\" value=\"1\"/><key row=\"4\" value=\"2\"/>"), "comes after row 8"},
        {"a duplicate row", one("<key row=\"4\" value=\"1\"/><key row=\"4\" value=\"2\"/>"), "row 4 holds two keys"},
        {"NaN", one("<key row=\"0\" value=\"nan\"/>"), "not a finite number"},
        {"infinity", one("<key row=\"0\" value=\"inf\"/>"), "not a finite number"},
        {"past the float range", one("<key row=\"0\" value=\"1e39\"/>"), "not a finite number"},
        {"unknown interpolation", one("<key row=\"0\" value=\"1\" interpolation=\"4\"/>"), "not 0 to 3"},
        {"a row over 2^31", one("<key row=\"2147483648\" value=\"1\"/>"), "not a whole number"},
        {"a negative row", one("<key row=\"-1\" value=\"1\"/>"), "not a whole number"},
        {"a row that is no number", one("<key row=\"4x\" value=\"1\"/>"), "not a whole number"},
        {"a key without a value", one("<key row=\"0\"/>"), "not a finite number"},
        {"a track without a name", "<sync><tracks><track/></tracks></sync>", "without a name"},
        {"a track twice", "<sync><tracks><track name=\"a\"/><track name=\"a\"/></tracks></sync>", "stands twice"},
        {"more than 4096 tracks", manyTracks, "more than 4096"},
    };
    for (const auto& c : cases) {
        // Without this entry the check for an empty vector below would pass even if the reader
        // left its output alone.
        std::vector<cSyncTrack> tracks{{"kept", {}}};
        std::string error;
        EXPECT_FALSE(readDocument(c.text, &tracks, &error)) << c.label;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.label << ": " << error;
        EXPECT_TRUE(tracks.empty()) << c.label;
    }
}

TEST(SyncTrackFile, KeysGoThereAndBackAndNamesAreEncoded)
{
    std::vector<cTrackKey> keys{{0, 1.5f, CURVE_SMOOTH}, {12, -2, CURVE_STEP}};
    std::string bytes = trackFileBytes(keys);
    // 4 bytes of key count and 9 bytes for each key: 4 + 2 * 9 = 22.
    EXPECT_EQ(bytes.size(), 22u);
    std::vector<cTrackKey> back;
    std::string error;
    ASSERT_TRUE(readTrackFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back, &error)) << error;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].row, 12);
    EXPECT_EQ(back[1].value, -2);
    EXPECT_EQ(back[0].curve, CURVE_SMOOTH);

    // A byte that is not kept becomes a hyphen and two upper-case hex digits: the colon is 3A and
    // the space 20. Slash, dot and underscore are kept, so a slash in a track name puts the file
    // in a subfolder.
    EXPECT_EQ(trackFileName("sync", "fx:glow amount"), "sync_fx-3Aglow-20amount.track");
    EXPECT_EQ(trackFileName("p", "camera/rot.y_2"), "p_camera/rot.y_2.track");
    // Encoding goes byte by byte, so one character of two UTF-8 bytes gives two groups.
    EXPECT_EQ(trackFileName("p", "\xc3\xa9"), "p_-C3-A9.track");
}

TEST(SyncTrackFile, MalformedFilesAreRefusedWithTheirFault)
{
    // Builds a file whose stated key count need not match its keys; `extra` appends that many zero
    // bytes.
    auto file = [](uint32_t count, std::vector<cTrackKey> keys, size_t extra = 0) {
        std::string bytes = trackFileBytes(keys);
        // The count is the first 4 bytes, so overwriting them leaves the keys untouched.
        std::memcpy(&bytes[0], &count, 4);
        return bytes + std::string(extra, '\0');
    };
    float nan = std::nanf("");
    // One key makes 4 + 9 = 13 bytes, while a count of 3 would need 31. The count 0x7fffffff
    // stands in a file of 4 bytes and still has to be reported as over the limit, not as a size
    // mismatch. Row 0x80000000 turns negative as an int32_t, hence "below 0".
    struct {
        const char* label;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"empty", "", "too short"},
        {"a key count larger than the file", file(3, {{0, 1, 0}}), "a key count of 3 in 13 bytes"},
        {"a key count past the budget", file(0x7fffffff, {}), "more than 1048576"},
        {"half a key after the keys", file(1, {{0, 1, 0}}, 4), "a part of one"},
        {"keys out of order", file(2, {{5, 1, 0}, {2, 1, 0}}), "comes after row 5"},
        {"a duplicate row", file(2, {{5, 1, 0}, {5, 1, 0}}), "holds two keys"},
        {"NaN", file(1, {{0, nan, 0}}), "no finite value"},
        {"infinity", file(1, {{0, INFINITY, 0}}), "no finite value"},
        {"unknown interpolation", file(1, {{0, 1, 7}}), "not 0 to 3"},
        {"a row over 2^31", file(1, {{int32_t(0x80000000u), 1, 0}}), "below 0"},
    };
    for (const auto& c : cases) {
        std::vector<cTrackKey> keys{{0, 0, 0}};
        std::string error;
        // EXPECT rather than ASSERT lets the remaining cases run after one fails; the label tells
        // which it was.
        EXPECT_FALSE(readTrackFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &keys, &error))
            << c.label;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.label << ": " << error;
        EXPECT_TRUE(keys.empty()) << c.label;
    }
}

}   // namespace
