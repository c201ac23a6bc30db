// The editor connection's socket.
#include "sync/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool resolveEditor(const std::string& text, cEditorAddress* out, std::string* error)
{
    std::string host = "127.0.0.1";
    std::string port = std::to_string(1338);
    // The last colon splits host and port, so "[::1]:1400" gives the host "[::1]" and the port
    // 1400. ":1400" keeps the default host, and an empty text keeps both defaults.
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        if (colon > 0)
            host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else if (!text.empty()) {
        host = text;
    }
    char* end = nullptr;
    long number = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end || number < 1 || number > 65535) {
        *error = "'" + text + "' has no port from 1 to 65535";
        return false;
    }
    // The brackets around an IPv6 address belong to the text form; getaddrinfo wants the address
    // without them.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int code = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (code != 0 || !found) {
        *error = "'" + host + "' is not a host: " + gai_strerror(code);
        return false;
    }
    // The first result is the one used. It is copied out because freeaddrinfo() releases the list
    // it lives in.
    std::memcpy(&out->address, found->ai_addr, found->ai_addrlen);
    out->length = socklen_t(found->ai_addrlen);
    out->text = host + ":" + port;
    freeaddrinfo(found);
    return true;
}

bool cSyncSocket::open(const cEditorAddress& address)
{
    // Drops an earlier connection together with its unsent bytes, so send() for the new connection
    // must come after open().
    close();
    fd = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int one = 1;
    // Turns off the gathering of small writes, which could otherwise delay messages of a few bytes
    // such as a row change.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
    // EINPROGRESS is the normal answer of a non-blocking connect; pump() later learns how it
    // ended.
    if (result != 0 && errno != EINPROGRESS) {
        close();
        return false;
    }
    current = result == 0 ? OPEN : CONNECTING;
    return true;
}

void cSyncSocket::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    current = CLOSED;
    out.clear();
}

bool cSyncSocket::pump(std::string& in, std::string* why)
{
    // The reason is a finished string before close() runs, so closing cannot change the errno it
    // was made from.
    auto fail = [&](const std::string& reason) {
        if (why)
            *why = reason;
        close();
        return false;
    };
    if (current == CLOSED)
        return fail("not connected");
    if (current == CONNECTING) {
        // A timeout of 0 asks without waiting. The socket becomes writable when the connect has
        // ended, well or badly, and SO_ERROR tells which.
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 0) <= 0)
            return true;   // still on its way
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return fail(std::strerror(error));
        current = OPEN;
    }
    while (!out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the process by default. The socket may take just a part, and the rest
        // stays in out for the next call.
        ssize_t sent = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            return fail(std::strerror(errno));
        }
        out.erase(0, size_t(sent));
    }
    char buffer[4096];
    size_t total = 0;
    // The limit keeps an editor that sends without pause from holding the caller in this loop;
    // what is left waits in the socket for the next call.
    while (total < 65536) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        // A read of 0 bytes means the other side has closed. Bytes read earlier in this call are
        // already in the caller's buffer.
        if (got == 0)
            return fail("the editor closed the connection");
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EINTR)
                continue;
            return fail(std::strerror(errno));
        }
        in.append(buffer, size_t(got));
        total += size_t(got);
    }
    return true;
}
