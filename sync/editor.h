// editor.h - the connection to a sync editor across a whole run: the socket,
// the protocol, trying again every second.
//
// Call order: construct with the editor's address; want() the tracks the
// demo binds (again after a reload); poll() once a frame, which connects,
// greets, requests the tracks, reads what has arrived and hands back what
// the editor asked (seek, pause, save) and the keys it changed; sendRow()
// when the demo's whole row changes. Nothing here waits: a frame takes only
// what has arrived. An editor that is not there is tried again a second
// later; one that goes away, or sends anything the protocol does not allow,
// is closed with one log line and one stderr line, its keys stay in place,
// and the next try is a second later. One thread.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sync/link.h"
#include "sync/socket.h"

constexpr uint32_t SYNC_RETRY_MS = 1000;

class cSyncEditor {
public:
    explicit cSyncEditor(const cEditorAddress& address) : address(address) {}

    void want(const std::vector<std::string>& tracks);
    // `now` in milliseconds of any steady clock.
    void poll(uint32_t now, std::vector<cSyncEvent>* events);
    void sendRow(int32_t row);

    // The editor's keys of a track, or null when no editor has given it.
    const std::vector<cTrackKey>* keys(const std::string& track) const;
    bool connected() const { return socket.state() == cSyncSocket::OPEN && link.greeted(); }
    // An editor answered at least once in this run: its keys are the truth.
    bool answered() const { return greetedOnce; }
    // Counts the changes that move the keys' storage (a connection, a
    // request): pointers from keys() hold until it changes.
    uint64_t generation() const { return changes; }
    const std::string& where() const { return address.text; }

private:
    cEditorAddress address;
    cSyncSocket socket;
    cSyncLink link;
    std::vector<std::string> wanted;
    std::string in;
    uint32_t nextTry = 0;
    bool tried = false;
    bool greetedOnce = false;
    uint64_t changes = 0;
    bool requested = false;   // this connection has asked for the wanted tracks
    int32_t lastRow = -1;
    // The keys of a connection that went away, until the next one greets.
    std::vector<std::pair<std::string, std::vector<cTrackKey>>> keptKeys;

    void requestMissing();
    void drop(const std::string& why, bool fault);
};
