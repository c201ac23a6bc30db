// files.h - the two files sync tracks are kept in.
//
//  - The editor's document (".rocket", XML): <track name="..."> elements
//    inside a <tracks> element anywhere in the tree, each holding <key
//    row= value= interpolation=/> children. What else a document holds
//    (bookmarks, groups, colours, loop marks) is ignored.
//  - A binary track file per track, as release players read them: in
//    native byte order, a 32-bit key count, then per key a 32-bit row, a
//    32-bit float and one byte of curve (9 bytes a key), nothing more.
//
// The readers take bytes and either give every track or refuse the whole
// file with one text naming the fault. They hold every count and length to
// the bytes there are, and to the budgets below: keys sorted by strictly
// increasing row from 0 to 2^31-1, finite values, curves 0 to 3.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/track.h"

constexpr size_t SYNC_TRACKS_MAX = 4096;
constexpr size_t SYNC_KEYS_MAX = size_t(1) << 20;            // per track
constexpr size_t SYNC_TRACK_NAME_MAX = 4096;                 // bytes of a name
constexpr size_t SYNC_DOCUMENT_BUDGET = size_t(256) << 20;   // bytes of a .rocket
constexpr size_t SYNC_TRACK_FILE_BUDGET = 4 + 9 * SYNC_KEYS_MAX;

struct cSyncTrack {
    std::string name;
    std::vector<cTrackKey> keys;
};

// The editor's document; false with `error` set when it is refused.
bool readSyncDocument(const char* bytes, size_t size, std::vector<cSyncTrack>* tracks, std::string* error);
// One binary track file.
bool readTrackFile(const uint8_t* bytes, size_t size, std::vector<cTrackKey>* keys, std::string* error);
// The bytes of a binary track file.
std::string trackFileBytes(const std::vector<cTrackKey>& keys);
// "PREFIX_<name, each byte other than A-Z a-z 0-9 . _ / as -XX>.track".
std::string trackFileName(const std::string& prefix, const std::string& track);
// The first fault of a key list (order, rows, values, curves), or "".
std::string keysProblem(const std::vector<cTrackKey>& keys);
