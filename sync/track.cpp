// Track values and the row clock.
#include "sync/track.h"

#include <algorithm>
#include <cmath>

#include <libopenmpt/libopenmpt.h>

namespace {

bool rowBefore(const cTrackKey& key, double row)
{
    return double(key.row) < row;
}

}   // namespace

// Needs the keys sorted by strictly increasing row. A row before the first key gives the first
// value, one after the last key gives the last value, and in between the curve of the earlier key
// shapes the way to the next.
float trackValue(const cTrackKey* keys, size_t count, double row)
{
    if (count == 0)
        return 0.0f;
    if (!(row > double(keys[0].row)))   // before the first key, or NaN
        return keys[0].value;
    // The last key at or before the row.
    const cTrackKey* after =
        std::upper_bound(keys, keys + count, row, [](double r, const cTrackKey& key) { return r < double(key.row); });
    // The row is past the first key here, so upper_bound cannot return the first position and the
    // step back stays inside the list.
    const cTrackKey& k0 = *(after - 1);
    if (after == keys + count)
        return k0.value;
    const cTrackKey& k1 = *after;
    // The rows are turned into doubles before subtracting. With value 0 at row 0, value 10 at row
    // 8 and the row 2, t is 0.25: the step gives 0, the smooth curve 1.5625, the ramp 0.625 and
    // the default, a straight line, 2.5.
    double t = (row - double(k0.row)) / (double(k1.row) - double(k0.row));
    switch (k0.curve) {
    case CURVE_STEP:
        return k0.value;
    case CURVE_SMOOTH:
        t = t * t * (3 - 2 * t);
        break;
    case CURVE_RAMP:
        t = t * t;
        break;
    default:
        break;
    }
    return float(double(k0.value) + (double(k1.value) - double(k0.value)) * t);
}

// Replaces the key on the same row or inserts at the sorted place, so a list that starts sorted
// and without double rows stays so.
void setKey(std::vector<cTrackKey>& keys, const cTrackKey& key)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), double(key.row), rowBefore);
    if (at != keys.end() && at->row == key.row)
        *at = key;
    else
        keys.insert(at, key);
}

bool deleteKey(std::vector<cTrackKey>& keys, int32_t row)
{
    auto at = std::lower_bound(keys.begin(), keys.end(), double(row), rowBefore);
    if (at == keys.end() || at->row != row)
        return false;
    keys.erase(at);
    return true;
}

double rowAt(double seconds, const cTimebase& base)
{
    double t = seconds - base.offset;
    const std::vector<cModuleRow>& rows = base.rows;
    // Without module rows the tempo alone counts: at 120 bpm and 8 rows a beat, one second is row
    // 16.
    if (rows.empty())
        return t * base.bpm / 60.0 * base.rowsPerBeat;
    // A single row has no next one to measure its length by, so the time cannot be turned into a
    // row.
    if (rows.size() == 1)
        return 0;
    // The row playing at t; before the first and after the last, the
    // neighbouring row's length goes on.
    auto after =
        std::upper_bound(rows.begin(), rows.end(), t, [](double s, const cModuleRow& r) { return s < r.seconds; });
    size_t i = after == rows.begin() ? 0 : size_t(after - rows.begin()) - 1;
    // The last row has no successor, so it borrows the length of the one before. With rows at 0,
    // 0.5 and 1.0 seconds, t = 1.25 uses i = 1 and gives 1 + 0.75 / 0.5 = 2.5; t = -0.25 gives
    // -0.5.
    if (i + 1 >= rows.size())
        i = rows.size() - 2;
    double length = rows[i + 1].seconds - rows[i].seconds;
    return double(i) + (t - rows[i].seconds) / length;
}

double secondsAt(double row, const cTimebase& base)
{
    const std::vector<cModuleRow>& rows = base.rows;
    if (rows.empty())
        return base.offset + row * 60.0 / (base.bpm * base.rowsPerBeat);
    if (rows.size() == 1)
        return base.offset + rows[0].seconds;
    double whole = std::floor(row);
    // The inverse of rowAt(), with the same choice of row: for the times above, row 2.5 uses i = 1
    // and gives 0.5 + 1.5 * 0.5 = 1.25. The limit is applied while the number is still a double,
    // so a huge row is not cast out of range.
    size_t i = whole < 0 ? 0 : size_t(std::min(whole, double(rows.size() - 2)));
    double length = rows[i + 1].seconds - rows[i].seconds;
    return base.offset + rows[i].seconds + (row - double(i)) * length;
}

int64_t moduleRowIndex(const cTimebase& base, int32_t order, int32_t row)
{
    for (size_t i = 0; i < base.rows.size(); ++i)
        if (base.rows[i].order == order && base.rows[i].row == row)
            return int64_t(i);
    return -1;
}

std::vector<cModuleRow> moduleRows(const void* bytes, size_t size, std::string* error)
{
    std::vector<cModuleRow> rows;
    int code = 0;
    const char* message = nullptr;
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, &code, &message, nullptr);
    if (!module) {
        if (error)
            *error = message ? message : "not a module";
        // The message belongs to libopenmpt and is released after its text has been copied; a null
        // pointer is allowed here.
        openmpt_free_string(message);
        return rows;
    }
    openmpt_free_string(message);
    int32_t orders = openmpt_module_get_num_orders(module);
    // Kept rows have strictly increasing times, so rowAt() can search them and does not divide by
    // a zero length. The test is written negated so that a NaN is skipped too.
    double last = -1;
    for (int32_t order = 0; order < orders; ++order) {
        int32_t pattern = openmpt_module_get_order_pattern(module, order);
        int32_t count = openmpt_module_get_pattern_num_rows(module, pattern);
        for (int32_t row = 0; row < count; ++row) {
            double at = openmpt_module_set_position_order_row(module, order, row);
            // A row the song never reaches seeks nowhere new.
            if (rows.empty() ? !(at >= 0) : !(at > last))
                continue;
            // The place in this list, not the pattern's own row number, is the row that rowAt()
            // counts in; moduleRowIndex() finds it from order and pattern row.
            rows.push_back({order, row, at});
            last = at;
        }
    }
    openmpt_module_destroy(module);
    if (rows.empty() && error)
        *error = "the module plays no rows";
    return rows;
}
