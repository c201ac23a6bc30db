// The editor's document and the binary track files.
#include "sync/files.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

namespace {

// A whole number from 0 to 2^31-1, all of the text.
bool readRow(const char* text, int32_t* out)
{
    // strtoll sets errno on overflow but leaves it alone on success, so it is cleared first;
    // otherwise an error left by an earlier call would refuse a good number.
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // Refuses an empty text, trailing characters as in "12a", an overflow and a value outside the
    // range; *out then keeps its old value. Passing this test is what makes the narrowing cast
    // below lossless.
    if (!*text || *end || errno || value < 0 || value > INT32_MAX)
        return false;
    *out = int32_t(value);
    return true;
}

bool readFinite(const char* text, float* out)
{
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The size is tested on the double, before the cast: "1e39" is a finite double but too large
    // for a float. "inf" and "nan" are parsed to their end by strtod and are refused by the
    // isfinite test.
    if (!*text || *end || !std::isfinite(value) || std::fabs(value) > 3.4028234663852886e38)
        return false;
    *out = float(value);
    return true;
}

// Makes a track name fit for an error text: line breaks and tabs become spaces so the message
// stays on one line, and a long name is cut. A name of 100 bytes shows its first 64, then three
// dots inside the closing quote.
std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name.substr(0, 64))
        out += (c == '\n' || c == '\t' || c == '\r') ? ' ' : c;
    return out + (name.size() > 64 ? "...\"" : "\"");
}

// The <track> elements of every <tracks> element, in document order.
void collectTracks(const pugi::xml_node& node, std::vector<pugi::xml_node>* out)
{
    // Depth first without recursion: a deep document cannot run the stack out.
    std::vector<pugi::xml_node> stack{node};
    while (!stack.empty()) {
        pugi::xml_node at = stack.back();
        stack.pop_back();
        // The descent ends at a <tracks> element: its direct <track> children are taken, and a
        // <tracks> nested inside it is not visited.
        if (std::strcmp(at.name(), "tracks") == 0) {
            for (pugi::xml_node track : at.children("track"))
                out->push_back(track);
            continue;
        }
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node child : at.children())
            if (child.type() == pugi::node_element)
                children.push_back(child);
        // The stack gives back the node pushed last, so children go on in reverse. For children A,
        // B, C the pushes are C, B, A, and A with all below it is visited before B, which gives
        // document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}

}   // namespace

// Both readers end with this check, so what they hand out meets what trackValue() needs: its
// binary search relies on sorted rows, and its division on two neighbouring rows being different.
// Comparing each key with the one before it is enough to prove the whole list strictly increasing.
// An empty list has no fault.
std::string keysProblem(const std::vector<cTrackKey>& keys)
{
    for (size_t i = 0; i < keys.size(); ++i) {
        const cTrackKey& key = keys[i];
        if (key.row < 0)
            return "key " + std::to_string(i) + " has the row " + std::to_string(key.row) + ", below 0";
        if (!std::isfinite(key.value))
            return "key " + std::to_string(i) + " (row " + std::to_string(key.row) + ") has no finite value";
        if (key.curve >= CURVE_COUNT)
            return "key " + std::to_string(i) + " (row " + std::to_string(key.row) + ") has the interpolation " +
                   std::to_string(key.curve) + ", not 0 to 3";
        // Equal rows are told apart from falling rows to give a clearer message: rows 0, 8, 8
        // report that row 8 holds two keys, while rows 0, 8, 4 report that key 2 (row 4) comes
        // after row 8.
        if (i > 0 && key.row == keys[i - 1].row)
            return "row " + std::to_string(key.row) + " holds two keys";
        if (i > 0 && key.row < keys[i - 1].row)
            return "key " + std::to_string(i) + " (row " + std::to_string(key.row) + ") comes after row " +
                   std::to_string(keys[i - 1].row);
    }
    return std::string();
}

// Tracks are collected in a local list and moved to the caller at the very end, so a refused
// document leaves *tracks empty, without a part of the file in it. A document with no tracks at
// all is accepted and gives an empty list.
bool readSyncDocument(const char* bytes, size_t size, std::vector<cSyncTrack>* tracks, std::string* error)
{
    tracks->clear();
    // The size is tested before parsing, since the parser builds a tree in memory that grows with
    // the input.
    if (size > SYNC_DOCUMENT_BUDGET) {
        *error = "larger than " + std::to_string(SYNC_DOCUMENT_BUDGET >> 20) + " MB";
        return false;
    }
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_buffer(bytes, size, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        *error = std::string("not XML: ") + parsed.description() + " at byte " + std::to_string(parsed.offset);
        return false;
    }
    std::vector<pugi::xml_node> nodes;
    collectTracks(document, &nodes);
    if (nodes.size() > SYNC_TRACKS_MAX) {
        *error = std::to_string(nodes.size()) + " tracks, more than " + std::to_string(SYNC_TRACKS_MAX);
        return false;
    }
    std::vector<cSyncTrack> read;
    for (const pugi::xml_node& node : nodes) {
        cSyncTrack track;
        track.name = node.attribute("name").value();
        if (track.name.empty()) {
            *error = "a track without a name";
            return false;
        }
        if (track.name.size() > SYNC_TRACK_NAME_MAX) {
            *error = "a track name longer than " + std::to_string(SYNC_TRACK_NAME_MAX) + " bytes";
            return false;
        }
        // Names must be unique because the rest of the program finds a track by name. The search
        // is linear over the tracks read so far, which the limit on the track count keeps bounded.
        for (const cSyncTrack& other : read)
            if (other.name == track.name) {
                *error = "track " + quoted(track.name) + " stands twice";
                return false;
            }
        for (pugi::xml_node key : node.children("key")) {
            // Tested before the key is added, so a track may hold exactly SYNC_KEYS_MAX keys and
            // the next one refuses the document.
            if (track.keys.size() >= SYNC_KEYS_MAX) {
                *error = "track " + quoted(track.name) + " holds more than " + std::to_string(SYNC_KEYS_MAX) + " keys";
                return false;
            }
            cTrackKey k{0, 0.0f, 0};
            int32_t curve = 0;
            pugi::xml_attribute interpolation = key.attribute("interpolation");
            // A missing attribute reads as an empty text in pugixml, which readRow() and
            // readFinite() refuse; a key therefore needs both its row and its value.
            if (!readRow(key.attribute("row").value(), &k.row)) {
                *error = "track " + quoted(track.name) + ": key row \"" + key.attribute("row").value() +
                         "\" is not a whole number from 0 to 2147483647";
                return false;
            }
            if (!readFinite(key.attribute("value").value(), &k.value)) {
                *error = "track " + quoted(track.name) + ": the key at row " + std::to_string(k.row) +
                         " has the value \"" + key.attribute("value").value() + "\", not a finite number";
                return false;
            }
            // The interpolation may be left out, and the curve then stays 0. When it is there it
            // must be valid; the range test also makes the cast to one byte lossless.
            if (interpolation && (!readRow(interpolation.value(), &curve) || curve >= CURVE_COUNT)) {
                *error = "track " + quoted(track.name) + ": the key at row " + std::to_string(k.row) +
                         " has the interpolation \"" + interpolation.value() + "\", not 0 to 3";
                return false;
            }
            k.curve = uint8_t(curve);
            track.keys.push_back(k);
        }
        std::string problem = keysProblem(track.keys);
        if (!problem.empty()) {
            *error = "track " + quoted(track.name) + ": " + problem;
            return false;
        }
        read.push_back(std::move(track));
    }
    *tracks = std::move(read);
    return true;
}

// The count in the file is checked against the real size before anything is allocated or read from
// it. As in readSyncDocument(), the caller's list is filled only on success and is empty after a
// refusal.
bool readTrackFile(const uint8_t* bytes, size_t size, std::vector<cTrackKey>* keys, std::string* error)
{
    keys->clear();
    if (size > SYNC_TRACK_FILE_BUDGET) {
        *error = std::to_string(size) + " bytes, more than " + std::to_string(SYNC_KEYS_MAX) + " keys take";
        return false;
    }
    if (size < 4) {
        *error = std::to_string(size) + " bytes, too short for the key count";
        return false;
    }
    uint32_t count = 0;
    std::memcpy(&count, bytes, 4);
    if (count > SYNC_KEYS_MAX) {
        *error = "a key count of " + std::to_string(count) + ", more than " + std::to_string(SYNC_KEYS_MAX);
        return false;
    }
    // The count must match the size exactly. 22 bytes hold (22 - 4) / 9 = 2 keys, so the count has
    // to be 2; 23 bytes leave one byte over and are refused. Four bytes with a count of 0 are a
    // valid file without keys.
    size_t held = (size - 4) / 9;
    if (count != held || (size - 4) % 9 != 0) {
        *error = "a key count of " + std::to_string(count) + " in " + std::to_string(size) + " bytes, which hold " +
                 std::to_string(held) + " keys" + ((size - 4) % 9 ? " and a part of one" : "");
        return false;
    }
    std::vector<cTrackKey> read(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Records of 9 bytes do not keep the row and the float aligned, so they are copied with
        // memcpy instead of being read through a cast pointer. Key 1 starts at byte 13.
        const uint8_t* at = bytes + 4 + size_t(i) * 9;
        std::memcpy(&read[i].row, at, 4);
        std::memcpy(&read[i].value, at + 4, 4);
        read[i].curve = at[8];
    }
    std::string problem = keysProblem(read);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    *keys = std::move(read);
    return true;
}

// The exact inverse of the layout readTrackFile() takes. The keys are written as they are, without
// a check, so a caller that wants a readable file passes a list for which keysProblem() returns an
// empty text.
std::string trackFileBytes(const std::vector<cTrackKey>& keys)
{
    std::string out(4 + 9 * keys.size(), '\0');
    uint32_t count = uint32_t(keys.size());
    std::memcpy(&out[0], &count, 4);
    for (size_t i = 0; i < keys.size(); ++i) {
        char* at = &out[4 + 9 * i];
        std::memcpy(at, &keys[i].row, 4);
        std::memcpy(at + 4, &keys[i].value, 4);
        at[8] = char(keys[i].curve);
    }
    return out;
}

// With the prefix "demo", the track "cam:x" becomes "demo_cam-3Ax.track". A '-' in a name is
// itself written as -2D, so two different names cannot end up as the same file name under one
// prefix.
std::string trackFileName(const std::string& prefix, const std::string& track)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = prefix + "_";
    // The byte is taken as unsigned because it is split into two table indexes below; a negative
    // char from a non-ASCII name would index outside the table.
    for (unsigned char c : track) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '/';
        if (plain) {
            out += char(c);
        } else {
            out += '-';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + ".track";
}
