// The editor protocol's demo side.
#include "sync/link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both greetings travel without their terminating zero, which is why their sizes are taken as
// sizeof minus 1.
const char DEMO_GREETING[] = "hello, synctracker!";
const char EDITOR_GREETING[] = "hello, demo!";
constexpr size_t EDITOR_GREETING_SIZE = sizeof EDITOR_GREETING - 1;

// These values are the first byte of a message on the wire, so they must not be renumbered.
enum : uint8_t {
    CMD_SET_KEY = 0,
    CMD_DELETE_KEY = 1,
    CMD_GET_TRACK = 2,
    CMD_SET_ROW = 3,
    CMD_PAUSE = 4,
    CMD_SAVE_TRACKS = 5,
};

// Payload bytes after the command byte; -1: not a command an editor sends.
int payloadSize(uint8_t command)
{
    switch (command) {
    // 4 bytes of track index, 4 of row, 4 of float bits and 1 of curve. With the command byte this
    // is the longest message, 14 bytes, the number received() fills up to; a longer command would
    // need that number raised as well.
    case CMD_SET_KEY:
        return 13;
    case CMD_DELETE_KEY:
        return 8;
    case CMD_SET_ROW:
        return 4;
    case CMD_PAUSE:
        return 1;
    case CMD_SAVE_TRACKS:
        return 0;
    // CMD_GET_TRACK lands here too: the demo sends it, so one arriving from the editor is a fault.
    default:
        return -1;
    }
}

uint32_t bigEndian(const char* at)
{
    // The bytes are read as unsigned so that one of 0x80 or more is not sign-extended into the
    // higher bits. The bytes 00 00 01 02 give 258.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(at);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

void putBigEndian(std::string& out, uint32_t value)
{
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

std::string hexByte(uint8_t b)
{
    static const char hex[] = "0123456789abcdef";
    return std::string("0x") + hex[b >> 4] + hex[b & 15];
}

}   // namespace

// Clears everything the last connection left, unread events included. Track indexes start again at
// 0, so every track has to be requested anew, and a caller that still wants the old keys must copy
// them before this call.
std::string cSyncLink::start()
{
    state = GREETING;
    pending.clear();
    events.clear();
    eventsRead = 0;
    names.clear();
    keys.clear();
    return std::string(DEMO_GREETING, sizeof DEMO_GREETING - 1);
}

std::string cSyncLink::request(const std::string& track)
{
    if (track.empty() || track.size() > SYNC_LINK_NAME_MAX)
        return std::string();
    // names and keys grow together, so one index serves both, and it is the index the editor uses
    // in its key messages. Asking twice for a name gives it two indexes, of which indexOf() finds
    // the first.
    names.push_back(track);
    keys.emplace_back();
    // The track "cam" is sent as 02, 00 00 00 03, then the three letters.
    std::string out(1, char(CMD_GET_TRACK));
    putBigEndian(out, uint32_t(track.size()));
    return out + track;
}

std::string cSyncLink::setRow(int32_t row)
{
    std::string out(1, char(CMD_SET_ROW));
    // A row below 0, as before the start of the music, is sent as 0, since the protocol's rows
    // start there.
    putBigEndian(out, uint32_t(row < 0 ? 0 : row));
    return out;
}

long cSyncLink::indexOf(const std::string& name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return long(i);
    return -1;
}

// The fault is queued behind the events already waiting, so next() hands out what came before it
// first. The text is copied into the event, and no further message is taken because the state has
// changed.
void cSyncLink::fault(const std::string& why)
{
    state = FAULTED;
    pending.clear();
    cSyncEvent event;
    event.kind = SYNC_FAULT;
    event.fault = why;
    events.push_back(event);
}

void cSyncLink::received(const uint8_t* bytes, size_t n)
{
    if (state != GREETING && state != GREETED)
        return;
    while (n > 0 && (state == GREETING || state == GREETED)) {
        // At most one message's bytes are ever held: a message is 14 bytes at
        // most, the greeting 12.
        size_t want = state == GREETING ? EDITOR_GREETING_SIZE : 14;
        // Tops pending up to one message's size. Four 5-byte row messages, 20 bytes in all, go in
        // as 14, of which two messages are taken and 4 bytes stay, then as the last 6, which
        // complete the other two. After the inner loop fewer than 14 bytes are left, so every
        // round moves forward.
        size_t take = want > pending.size() ? want - pending.size() : 0;
        if (take > n)
            take = n;
        pending.append(reinterpret_cast<const char*>(bytes), take);
        bytes += take;
        n -= take;
        while (takeMessage()) {
        }
    }
}

bool cSyncLink::takeMessage()
{
    if (state == GREETING) {
        // Compares as much of the greeting as has arrived, so a wrong peer is found at its first
        // wrong byte instead of after 12 bytes, while a correct greeting may come in pieces.
        size_t have = pending.size() < EDITOR_GREETING_SIZE ? pending.size() : EDITOR_GREETING_SIZE;
        if (std::memcmp(pending.data(), EDITOR_GREETING, have) != 0) {
            fault("the editor did not greet as one: it sent " + hexByte(uint8_t(pending[0])) + "...");
            return false;
        }
        if (pending.size() < EDITOR_GREETING_SIZE)
            return false;
        pending.erase(0, EDITOR_GREETING_SIZE);
        state = GREETED;
        return !pending.empty();
    }
    if (state != GREETED || pending.empty())
        return false;
    uint8_t command = uint8_t(pending[0]);
    int payload = payloadSize(command);
    if (payload < 0) {
        fault("unknown command " + hexByte(command));
        return false;
    }
    // The message is left whole in pending until all of it is there; the next call starts again at
    // its command byte.
    if (pending.size() < size_t(1 + payload))
        return false;
    const char* at = pending.data() + 1;
    cSyncEvent event;
    switch (command) {
    case CMD_SET_KEY:
    case CMD_DELETE_KEY: {
        uint32_t track = bigEndian(at);
        uint32_t row = bigEndian(at + 4);
        // The index is checked before it is used on names and keys. With two tracks requested, 0
        // and 1 are valid.
        if (track >= names.size()) {
            fault("a key for track " + std::to_string(track) + ", but " + std::to_string(names.size()) +
                  " tracks were requested");
            return false;
        }
        if (row > uint32_t(INT32_MAX)) {
            fault("a key at row " + std::to_string(row) + ", past 2147483647");
            return false;
        }
        event.kind = SYNC_KEYS;
        event.track = track;
        event.row = int32_t(row);
        if (command == CMD_SET_KEY) {
            uint32_t bits = bigEndian(at + 8);
            float value;
            // The four bytes are the bit pattern of the float, so they are copied and not
            // converted as a number.
            std::memcpy(&value, &bits, 4);
            uint8_t curve = uint8_t(at[12]);
            if (!std::isfinite(value)) {
                fault("a key at row " + std::to_string(row) + " of track \"" + names[track] +
                      "\" without a finite value");
                return false;
            }
            if (curve >= CURVE_COUNT) {
                fault("a key at row " + std::to_string(row) + " of track \"" + names[track] +
                      "\" with the interpolation " + std::to_string(curve) + ", not 0 to 3");
                return false;
            }
            // At the limit a key is still accepted when its row already has one, since setKey()
            // then replaces it and the list does not grow. The binary search compares rows alone,
            // so value and curve of the searched key do not matter.
            if (keys[track].size() >= SYNC_LINK_KEYS_MAX && !keys[track].empty() &&
                !std::binary_search(keys[track].begin(), keys[track].end(), cTrackKey{int32_t(row), 0, 0},
                                    [](const cTrackKey& a, const cTrackKey& b) { return a.row < b.row; })) {
                fault("more than " + std::to_string(SYNC_LINK_KEYS_MAX) + " keys on track \"" + names[track] + "\"");
                return false;
            }
            setKey(keys[track], cTrackKey{int32_t(row), value, curve});
        } else if (!deleteKey(keys[track], int32_t(row))) {
            fault("a key deleted at row " + std::to_string(row) + " of track \"" + names[track] +
                  "\", which holds no key there");
            return false;
        }
        break;
    }
    case CMD_SET_ROW: {
        uint32_t row = bigEndian(at);
        if (row > uint32_t(INT32_MAX)) {
            fault("a seek to row " + std::to_string(row) + ", past 2147483647");
            return false;
        }
        event.kind = SYNC_SEEK;
        event.row = int32_t(row);
        break;
    }
    case CMD_PAUSE:
        if (uint8_t(at[0]) > 1) {
            fault("a pause flag of " + std::to_string(uint8_t(at[0])) + ", not 0 or 1");
            return false;
        }
        event.kind = SYNC_PAUSE;
        event.paused = at[0] != 0;
        break;
    default:
        event.kind = SYNC_SAVE;
        break;
    }
    // Reached only by a message that passed every check, with its key change already made. The
    // keys may be ahead of the events: several changes can have been applied by the time next()
    // hands out the first.
    events.push_back(event);
    pending.erase(0, size_t(1 + payload));
    return !pending.empty();
}

bool cSyncLink::next(cSyncEvent& out)
{
    if (eventsRead >= events.size()) {
        // The queue is emptied once it has been read to the end, so reading needs no erasing at
        // the front, but a caller that stops before false lets it grow.
        events.clear();
        eventsRead = 0;
        return false;
    }
    out = events[eventsRead++];
    return true;
}
