// sync_messages.h - for tests that play a sync editor's part: a listening
// socket on a free local port, and the bytes an editor sends (every integer
// 32 bits big-endian, a float as its bits).
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

// A socket listening on 127.0.0.1 at a port the system picks.
inline int syncListen(uint16_t* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(fd, 4);
    socklen_t length = sizeof at;
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    *port = ntohs(at.sin_port);
    return fd;
}

inline std::string syncU32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string syncSetKey(uint32_t track, uint32_t row, float value, uint8_t curve)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return std::string(1, '\0') + syncU32(track) + syncU32(row) + syncU32(bits) + std::string(1, char(curve));
}
inline std::string syncDeleteKey(uint32_t track, uint32_t row)
{
    return std::string(1, '\1') + syncU32(track) + syncU32(row);
}
inline std::string syncGetTrack(const std::string& name)
{
    return std::string(1, '\2') + syncU32(uint32_t(name.size())) + name;
}
inline std::string syncSetRow(uint32_t row)
{
    return std::string(1, '\3') + syncU32(row);
}
inline std::string syncPause(uint8_t flag)
{
    return std::string(1, '\4') + std::string(1, char(flag));
}
