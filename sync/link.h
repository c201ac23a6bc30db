// link.h - the demo's side of a sync editor's protocol, as a state machine
// fed bytes; the socket that moves them is apart (sync/socket.h).
//
// Call order per connection: start() (the greeting to send comes back),
// request() each track in the order bound (its GET_TRACK bytes come back;
// its index is its place in that order), then received() with whatever
// arrived, in any split, and next() until it says nothing more happened.
// The link keeps the keys the editor sent for each requested track.
//
// Every field is checked: the editor's greeting, the command byte, a track
// index against the tracks requested, rows from 0 to 2^31-1, finite values,
// curves 0 to 3, a DELETE_KEY's row against the keys there are, at most 1 M
// keys a track, names up to 4 KB. The first fault stops the link: next() hands a FAULT event naming
// it, and everything received after is dropped until start() again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sync/track.h"

constexpr size_t SYNC_LINK_NAME_MAX = 4096;
constexpr size_t SYNC_LINK_KEYS_MAX = size_t(1) << 20;   // per track, as in the files
constexpr uint16_t SYNC_EDITOR_PORT = 1338;

enum eSyncEventKind {
    SYNC_KEYS,    // a key set or deleted on `track`
    SYNC_SEEK,    // the editor's cursor moved to `row`
    SYNC_PAUSE,   // `paused` says which
    SYNC_SAVE,    // write the tracks to files
    SYNC_FAULT,   // `fault` says what; the connection is to be closed
};

struct cSyncEvent {
    eSyncEventKind kind = SYNC_KEYS;
    uint32_t track = 0;
    int32_t row = 0;
    bool paused = false;
    std::string fault;
};

class cSyncLink {
public:
    // A new connection: keys and tracks dropped; the greeting to send.
    std::string start();
    void received(const uint8_t* bytes, size_t n);
    bool next(cSyncEvent& out);
    // The GET_TRACK bytes of a track, which gets the next index; empty (and
    // no index) for a name that is empty or longer than 4 KB.
    std::string request(const std::string& track);
    // The SET_ROW bytes of a row.
    static std::string setRow(int32_t row);

    bool greeted() const { return state == GREETED; }
    bool faulted() const { return state == FAULTED; }
    size_t trackCount() const { return names.size(); }
    const std::string& trackName(size_t index) const { return names[index]; }
    const std::vector<cTrackKey>& trackKeys(size_t index) const { return keys[index]; }
    // The index of a requested track, or -1.
    long indexOf(const std::string& name) const;

private:
    enum eState {
        IDLE,
        GREETING,
        GREETED,
        FAULTED
    };
    eState state = IDLE;
    std::string pending;   // bytes of a message not whole yet
    std::vector<cSyncEvent> events;
    size_t eventsRead = 0;
    std::vector<std::string> names;
    std::vector<std::vector<cTrackKey>> keys;

    void fault(const std::string& why);
    // Takes whole messages off `pending`; false when more bytes are needed.
    bool takeMessage();
};
