// The editor connection across a run.
#include "sync/editor.h"

#include <cstdio>

#include "platform/log.h"

// Replaces the whole list. Before the greeting the names are only remembered; poll() requests them
// once the editor has greeted.
void cSyncEditor::want(const std::vector<std::string>& tracks)
{
    wanted = tracks;
    if (link.greeted())
        requestMissing();
}

void cSyncEditor::requestMissing()
{
    for (const std::string& name : wanted) {
        // Names the link already has an index for are skipped, so a changed list asks only for its
        // new tracks.
        if (link.indexOf(name) >= 0)
            continue;
        std::string bytes = link.request(name);
        if (bytes.empty())
            continue;   // no name the protocol can carry
        socket.send(bytes);
        changes += 1;
    }
    // Set even if nothing was sent, or poll() would walk the list again on every call.
    requested = true;
}

void cSyncEditor::drop(const std::string& why, bool fault)
{
    if (fault) {
        getLog()->print("ERROR sync: editor %s: %s; the connection is closed", address.text.c_str(), why.c_str());
        std::fprintf(stderr, "tessary: sync editor %s: %s; closed, trying again\n", address.text.c_str(), why.c_str());
    } else if (link.greeted()) {
        getLog()->print("sync: editor %s gone (%s), the last values stay", address.text.c_str(), why.c_str());
    }
    // Copied before link.start() begins the link anew. With no tracks the older copy stays, so a
    // failed reconnect does not wipe the keys of the last good session.
    if (link.trackCount() > 0) {
        keptKeys.clear();
        for (size_t i = 0; i < link.trackCount(); ++i)
            keptKeys.emplace_back(link.trackName(i), link.trackKeys(i));
    }
    socket.close();
    link.start();
    changes += 1;
    in.clear();
}

void cSyncEditor::poll(uint32_t now, std::vector<cSyncEvent>* events)
{
    if (socket.state() == cSyncSocket::CLOSED) {
        // The signed difference survives the wrap of the 32-bit clock: now 0xFFFFFFF0 and nextTry
        // 0x10 give -32, so it still waits.
        if (tried && int32_t(now - nextTry) < 0)
            return;
        tried = true;
        // Set before open(), so a failed attempt waits its turn too.
        nextTry = now + SYNC_RETRY_MS;
        if (!socket.open(address))
            return;
        socket.send(link.start());
        changes += 1;
        requested = false;
        // Forgets the row sent on the previous connection, so that sendRow() does not hold back
        // the same row from the new one.
        lastRow = -1;
    }
    std::string why;
    bool alive = socket.pump(in, &why);
    if (!in.empty()) {
        bool wasGreeted = link.greeted();
        link.received(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        in.clear();
        if (!wasGreeted && link.greeted()) {
            getLog()->print("sync: connected to the editor at %s", address.text.c_str());
            greetedOnce = true;
            keptKeys.clear();
            changes += 1;
        }
    }
    if (link.greeted() && !requested)
        requestMissing();
    cSyncEvent event;
    while (link.next(event)) {
        if (event.kind == SYNC_FAULT) {
            drop(event.fault, true);
            nextTry = now + SYNC_RETRY_MS;
            return;
        }
        // Remembering the editor's own row keeps sendRow() from echoing it back.
        if (event.kind == SYNC_SEEK)
            lastRow = event.row;
        events->push_back(event);
    }
    // Acted on only now, so that bytes received just before the connection ended still yield their
    // events.
    if (!alive) {
        drop(why, false);
        nextTry = now + SYNC_RETRY_MS;
        return;
    }
    if (link.greeted() && alive) {
        std::string flushWhy;
        if (!socket.pump(in, &flushWhy))
            drop(flushWhy, false);
    }
}

void cSyncEditor::sendRow(int32_t row)
{
    if (!connected() || row == lastRow)
        return;
    lastRow = row;
    socket.send(cSyncLink::setRow(row));
}

// Live tracks win over kept ones. The pointer leads into the link or keptKeys, which poll() may
// change, so look it up again after each poll.
const std::vector<cTrackKey>* cSyncEditor::keys(const std::string& track) const
{
    long index = link.indexOf(track);
    if (index >= 0)
        return &link.trackKeys(size_t(index));
    for (const auto& kept : keptKeys)
        if (kept.first == track)
            return &kept.second;
    return nullptr;
}
