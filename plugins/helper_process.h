// helper_process.h - what the effect libraries' helper programs (the model
// reader, the shader checker) and the libraries that start them share: whole
// messages over their socket, and where the program lies.
//
// Header-only, so that each library and program takes its own copy and no
// symbol is shared between modules.
#pragma once
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace helper {

// Sends all n bytes (no SIGPIPE when the other side is gone); false on any
// failure.
inline bool sendAll(int fd, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t sent = send(fd, p, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        p += sent;
        n -= size_t(sent);
    }
    return true;
}

// Receives exactly n bytes, waiting as long as it takes; false when the
// socket ends or fails first.
inline bool receiveAll(int fd, void* data, size_t n)
{
    char* p = static_cast<char*>(data);
    while (n > 0) {
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= size_t(got);
    }
    return true;
}

inline std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The helper program `name`: beside the library that holds `anchor` (any
// function of it), else (a library loaded from a copy) beside the player or
// where the player's effect libraries are installed (`libdir`/tessary beside
// its folder). Empty when there is none.
inline std::string findProgram(const void* anchor, const char* name, const char* libdir)
{
    std::vector<std::string> folders;
    Dl_info info{};
    if (dladdr(anchor, &info) && info.dli_fname)
        folders.push_back(folderOf(info.dli_fname));
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        folders.push_back(folderOf(self));
        folders.push_back(folderOf(self) + "/../" + libdir + "/tessary");
    }
    for (const std::string& folder : folders) {
        std::string program = folder + "/" + name;
        if (access(program.c_str(), X_OK) == 0)
            return program;
    }
    return "";
}

}   // namespace helper
