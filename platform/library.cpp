#include "platform/library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

cLibrary::cLibrary(const char* fileName)
{
    if (!fileName || !*fileName)
        return;
    // The dynamic loader reads a FIFO or a device as if it were a file and
    // can block there for ever: only regular files are opened.
    if (!std::strchr(fileName, '/')) {
        std::string beside = programFolder() + fileName;
        if (presentButIrregular(beside.c_str()))
            irregular = true;
        else
            handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else if (presentButIrregular(fileName)) {
        irregular = true;
    }
    if (!handle && !irregular)
        handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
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
