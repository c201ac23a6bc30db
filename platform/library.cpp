#include "platform/library.h"

#include <dlfcn.h>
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

} // namespace

cLibrary::cLibrary(const char* fileName)
{
    if (!fileName || !*fileName)
        return;
    if (!std::strchr(fileName, '/')) {
        std::string beside = programFolder() + fileName;
        handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle)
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
