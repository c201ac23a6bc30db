// socket.h - a TCP connection that never makes its caller wait.
//
// open() starts a non-blocking connect to a numeric address (resolved once,
// beforehand, by resolveEditor); pump() finishes it when it is done, sends
// what is queued as far as the socket takes it and reads what has arrived
// (up to 64 KB a call). A connection refused, reset or closed reports
// through state(); the caller closes and opens again when it likes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>

// Where the editor listens: "HOST:PORT", "HOST" or ":PORT" (127.0.0.1 and
// 1338 stand in for what is left out); a host name is looked up here, once.
// False with `error` set when the text is no address.
struct cEditorAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string text;   // as given, for the log
};
bool resolveEditor(const std::string& text, cEditorAddress* out, std::string* error);

class cSyncSocket {
public:
    enum eState {
        CLOSED,
        CONNECTING,
        OPEN
    };
    ~cSyncSocket() { close(); }

    bool open(const cEditorAddress& address);
    void close();
    // Moves bytes both ways; what arrived is appended to `in`. False once
    // the connection failed or the editor closed it (the state is CLOSED and
    // `why` says it).
    bool pump(std::string& in, std::string* why);
    void send(const std::string& bytes) { out += bytes; }
    eState state() const { return current; }

private:
    int fd = -1;
    eState current = CLOSED;
    std::string out;
};
