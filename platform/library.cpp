#include "platform/library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The folder of the running program, with its trailing "/", or empty.
std::string programFolder()
{
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    path[length] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return std::string();
    slash[1] = 0;
    return path;
}

// Whether a path names something that is there but is no regular file.
bool presentButIrregular(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

bool copies = false;
void (*observer)(const char* path) = nullptr;

// Opens a library, from a fresh copy when copies are on (and the file is
// there to copy).
void* openLibrary(const std::string& file)
{
    if (observer)
        observer(file.c_str());
    if (!copies || access(file.c_str(), R_OK) != 0)
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    char pattern[] = "/tmp/tessary-library-XXXXXX";
    int out = mkstemp(pattern);
    if (out < 0)
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    bool copied = false;
    if (FILE* in = std::fopen(file.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        copied = true;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            if (write(out, buffer, n) != ssize_t(n))
                copied = false;
        std::fclose(in);
    }
    close(out);
    void* handle = copied ? dlopen(pattern, RTLD_NOW | RTLD_LOCAL) : nullptr;
    // The loader keeps its mapping; the name is no longer needed.
    unlink(pattern);
    return copied ? handle : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The file the loader found for a name it searched for itself.
std::string loadedPath(void* handle, const char* fallback)
{
    struct link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        return map->l_name;
    return fallback;
}

} // namespace

void setLibraryCopies(bool on) { copies = on; }
void setLibraryObserver(void (*hook)(const char* path)) { observer = hook; }

cLibrary::cLibrary(const char* fileName)
{
    if (!fileName || !*fileName)
        return;
    // The dynamic loader reads a FIFO or a device as if it were a file and
    // can block there for ever: only regular files are opened.
    if (!std::strchr(fileName, '/')) {
        std::string beside = programFolder() + fileName;
        if (presentButIrregular(beside.c_str())) {
            irregular = true;
        } else if (access(beside.c_str(), F_OK) == 0) {
            handle = openLibrary(beside);
            if (handle)
                path = beside;
        }
    } else if (presentButIrregular(fileName)) {
        irregular = true;
    }
    if (!handle && !irregular) {
        if (std::strchr(fileName, '/')) {
            handle = openLibrary(fileName);
            if (handle)
                path = fileName;
        } else {
            handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
            if (handle)
                path = loadedPath(handle, fileName);
        }
    }
}

void cLibrary::free()
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

void* cLibrary::symbol(const char* name) const
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}
