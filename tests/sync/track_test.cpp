// Track values against the formulas, and the row clock against its
// definition and against libopenmpt's own positions in the bundled song.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sync/track.h"

namespace {

// Checks trackValue() on each curve, the editing of a sorted key list, and the conversion between
// seconds and rows. A cTimebase converts either by tempo, rows per beat and offset, or by a table
// of module rows with their start times. The expected numbers are worked out by hand, except in
// the last test, where libopenmpt plays the bundled song and its reported positions are held
// against the table from moduleRows().
TEST(SyncTrack, ValuesFollowTheCurveOfTheEarlierKey)
{
    const std::vector<cTrackKey> none;
    const std::vector<cTrackKey> one{{4, 2.5f, CURVE_LINEAR}};
    // The value goes from 10 to 20 over 8 rows. The second key is always a step, so a lookup that
    // used the later key's curve would fail the other curves.
    auto pair = [](uint8_t curve) { return std::vector<cTrackKey>{{0, 10, curve}, {8, 20, CURVE_STEP}}; };
    const std::vector<cTrackKey> three{{0, 0, CURVE_LINEAR}, {4, 4, CURVE_STEP}, {8, -4, CURVE_LINEAR}};
    // With t as the share of the segment passed, linear at row 1.5 has t = 1.5 / 8 = 0.1875 and
    // gives 10 + 10 * 0.1875 = 11.875. At row 2 t is 0.25: smooth uses t * t * (3 - 2t) = 0.15625
    // and ramp t * t = 0.0625.
    struct {
        const char* label;
        std::vector<cTrackKey> keys;
        double row;
        double expected;
    } cases[] = {
        {"no keys", none, 3, 0},
        {"one key, before", one, 0, 2.5},
        {"one key, after", one, 100, 2.5},
        {"linear, the documented example", pair(CURVE_LINEAR), 1.5, 11.875},
        {"linear, at the first key", pair(CURVE_LINEAR), 0, 10},
        {"linear, at the next key", pair(CURVE_LINEAR), 8, 20},
        {"linear, before the first key", pair(CURVE_LINEAR), -5, 10},
        {"after the last key", pair(CURVE_LINEAR), 9, 20},
        {"step holds", pair(CURVE_STEP), 7.99, 10},
        {"smooth", pair(CURVE_SMOOTH), 2, 10 + 10 * (0.25 * 0.25 * (3 - 2 * 0.25))},
        {"smooth, halfway", pair(CURVE_SMOOTH), 4, 15},
        {"ramp", pair(CURVE_RAMP), 2, 10 + 10 * 0.0625},
        {"second segment's own curve (step)", three, 6, 4},
        {"third key reached", three, 8, -4},
        {"first segment", three, 1, 1},
        {"NaN row: the first key", pair(CURVE_LINEAR), std::nan(""), 10},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(trackValue(c.keys, c.row), c.expected, 1e-5) << c.label;
}

TEST(SyncTrack, KeysAreSetInOrderAndDeletedOnlyWhereTheyStand)
{
    std::vector<cTrackKey> keys;
    // The rows arrive as 8, 0, 4, so the list is in order only if setKey() inserts each key at its
    // place.
    setKey(keys, {8, 1, 0});
    setKey(keys, {0, 2, 1});
    setKey(keys, {4, 3, 2});
    setKey(keys, {4, 5, 3});   // replaces
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].row, 0);
    EXPECT_EQ(keys[1].row, 4);
    EXPECT_EQ(keys[1].value, 5);
    EXPECT_EQ(keys[2].row, 8);
    // Row 5 lies between two keys; a delete needs an exact match and does not take the nearest
    // one.
    EXPECT_FALSE(deleteKey(keys, 5));
    EXPECT_TRUE(deleteKey(keys, 4));
    EXPECT_FALSE(deleteKey(keys, 4));
    EXPECT_EQ(keys.size(), 2u);
}

TEST(SyncTimebase, RowsFollowBpmRowsPerBeatAndOffset)
{
    // row = (seconds - offset) * bpm / 60 * rpb. For example, 120 bpm with 4 rows per beat is 8
    // rows a second, so with an offset of 2, second 3.5 is row 12 and second 1 is row -8.
    struct {
        double bpm, rpb, offset, seconds, row;
    } cases[] = {
        {120, 8, 0, 0, 0}, {120, 8, 0, 1, 16},   {150, 8, 0, 1, 20}, {150, 8, 0, 0.525, 10.5},
        {120, 4, 2, 2, 0}, {120, 4, 2, 3.5, 12}, {120, 4, 2, 1, -8}, {90, 6, -1, 1, 18},
    };
    for (const auto& c : cases) {
        cTimebase base;
        base.bpm = c.bpm;
        base.rowsPerBeat = c.rpb;
        base.offset = c.offset;
        EXPECT_NEAR(rowAt(c.seconds, base), c.row, 1e-9) << c.bpm << " bpm, " << c.rpb << " rpb at " << c.seconds;
        EXPECT_NEAR(secondsAt(c.row, base), c.seconds, 1e-9);
    }
}

TEST(SyncTimebase, ATableOfRowsIsFollowedRowByRow)
{
    cTimebase base;
    base.offset = 1;
    // Each entry is order, row and start time in seconds, counted from the offset. The rows last
    // 0.1, 0.2 and 0.1; the last one has no successor to give its length.
    base.rows = {{0, 0, 0.0}, {0, 1, 0.1}, {0, 2, 0.3}, {1, 0, 0.4}};
    EXPECT_NEAR(rowAt(1.0, base), 0, 1e-12);
    EXPECT_NEAR(rowAt(1.05, base), 0.5, 1e-12);
    // 1.2 - 1 = 0.2, halfway between the starts at 0.1 and 0.3, hence row 1.5.
    EXPECT_NEAR(rowAt(1.2, base), 1.5, 1e-12);   // the second row is longer
    EXPECT_NEAR(rowAt(1.4, base), 3, 1e-12);
    EXPECT_NEAR(rowAt(1.5, base), 4, 1e-12);   // the last row's length goes on
    // Times before the offset give negative rows: 0.1 seconds early, the length of the first row,
    // is row -1.
    EXPECT_NEAR(rowAt(0.9, base), -1, 1e-12);
    EXPECT_NEAR(secondsAt(1.5, base), 1.2, 1e-12);
    EXPECT_EQ(moduleRowIndex(base, 1, 0), 3);
    // Order 1 has only row 0 in the table, and a pair that is not there gives -1.
    EXPECT_EQ(moduleRowIndex(base, 1, 1), -1);
}

TEST(SyncTimebase, TheBundledSongsRowsAreWhereLibopenmptPlaysThem)
{
    std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/data/music/tessary.xm", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    std::string error;
    cTimebase base;
    base.rows = moduleRows(bytes.data(), bytes.size(), &error);
    ASSERT_GT(base.rows.size(), 64u) << error;

    // A second, independent load of the same bytes, used as the reference; it has to be released
    // with openmpt_module_destroy().
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(module, nullptr);
    // Render from the start and note where the module says it is: each new
    // row's first sample must map to that row's index.
    const int rate = 48000;
    // Reading 64 samples at a time bounds how late a new row is noticed: 64 / 48000 is about
    // 0.0013 seconds, or 0.013 rows at 10 rows a second, which the tolerance of 0.02 rows below
    // allows for.
    std::vector<float> samples(64);
    double musicTime = 0;
    // No position is -1, so the very first row already counts as new.
    int32_t lastOrder = -1, lastRow = -1;
    size_t checked = 0;
    while (musicTime < 30) {
        int32_t order = openmpt_module_get_current_order(module);
        int32_t row = openmpt_module_get_current_row(module);
        if (order != lastOrder || row != lastRow) {
            int64_t index = moduleRowIndex(base, order, row);
            ASSERT_GE(index, 0) << order << ":" << row;
            // Asked before the next read, so the time belongs to the same moment as the order and
            // row above.
            double at = openmpt_module_get_position_seconds(module);
            EXPECT_NEAR(rowAt(at, base), double(index), 0.02) << order << ":" << row;
            checked += 1;
            lastOrder = order;
            lastRow = row;
        }
        size_t got = openmpt_module_read_float_mono(module, rate, samples.size(), samples.data());
        // No samples means the song has ended, perhaps before the 30 seconds are full.
        if (got == 0)
            break;
        musicTime += double(got) / rate;
    }
    // Keeps the test from passing when the loop compared next to nothing.
    EXPECT_GT(checked, 100u);
    // And seeking there by order:row gives the table's time.
    for (size_t i = 0; i < base.rows.size(); i += 37) {
        // The call returns the time it moved to, which has to map back to the index of the same
        // table entry. Every 37th row is tried.
        double at = openmpt_module_set_position_order_row(module, base.rows[i].order, base.rows[i].row);
        EXPECT_NEAR(rowAt(at, base), double(i), 1e-9);
    }
    openmpt_module_destroy(module);
    // 12 is the length of the text; bytes that are no module have to give an empty table and a
    // message.
    EXPECT_TRUE(moduleRows("not a module", 12, &error).empty());
    EXPECT_FALSE(error.empty());
}

}   // namespace
