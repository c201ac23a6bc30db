// track.h - sync tracks as pure maths: keyed curves and the row clock.
//
// A track is a list of keys sorted by row, each a value and the curve to
// the next key (0 step, 1 linear, 2 smooth, 3 ramp; the earlier key's curve
// shapes the segment). Its value at a fractional row: the first key's value
// before it, the last key's after it, 0 without keys.
//
// The row clock turns demo seconds into rows: (seconds - offset) * bpm / 60
// * rowsPerBeat; or, for a tracker module, the rows the module plays, each
// starting at its own second (tempo changes followed), from a table of row
// starts. No state, clock or GL: numbers in, numbers out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t {
    CURVE_STEP = 0,
    CURVE_LINEAR = 1,
    CURVE_SMOOTH = 2,
    CURVE_RAMP = 3,
    CURVE_COUNT = 4,
};

struct cTrackKey {
    int32_t row;
    float value;
    uint8_t curve;
};

// The value at `row` of keys sorted by row (strictly increasing).
float trackValue(const cTrackKey* keys, size_t count, double row);
inline float trackValue(const std::vector<cTrackKey>& keys, double row)
{
    return trackValue(keys.data(), keys.size(), row);
}

// Sets the key at its row (replacing one there), keeping the order.
void setKey(std::vector<cTrackKey>& keys, const cTrackKey& key);
// Removes the key at `row`; false when no key is there.
bool deleteKey(std::vector<cTrackKey>& keys, int32_t row);

// One played row of a module: where it is in the song and when it starts.
struct cModuleRow {
    int32_t order;
    int32_t row;
    double seconds;   // music time
};

struct cTimebase {
    double bpm = 120;
    double rowsPerBeat = 8;
    double offset = 0;   // demo seconds of row 0
    double beatsPerBar = 4;
    std::vector<cModuleRow> rows;   // a module's rows in play order; empty: the bpm clock
};

// The fractional row at demo time `seconds`, and back.
double rowAt(double seconds, const cTimebase& base);
double secondsAt(double row, const cTimebase& base);
// The index of a module's order:row in the table, or -1.
int64_t moduleRowIndex(const cTimebase& base, int32_t order, int32_t row);

// The played rows of a tracker module (music time), as libopenmpt places
// them: every order's rows in turn, kept when they start later than the row
// before (rows a jump skips are left out). Empty, with `error` set, when the
// bytes are no module.
std::vector<cModuleRow> moduleRows(const void* bytes, size_t size, std::string* error);
