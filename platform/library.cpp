#include "platform/library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <link.h>

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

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

// The copy last made of each library and what the original was like then:
// while the original is unchanged its copy is opened again (the loader
// matches the name of a library it still holds, even once the file is
// gone), so a reload that changed no library maps nothing new.
struct cCopy {
    std::string path;
    struct stat original;
};

std::map<std::string, cCopy>& copiesMade()
{
    static std::map<std::string, cCopy> made;
    return made;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

const char COPY_PREFIX[] = "tessary-library-";

std::string copyFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder == '/' ? folder : "/tmp";
}

// Removes the copies of processes that are gone: tessary-library-<pid>-XXXXXX
// files of this user whose process no longer runs.
void removeStaleCopies()
{
    std::string folder = copyFolder();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, COPY_PREFIX, sizeof COPY_PREFIX - 1) != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name + sizeof COPY_PREFIX - 1, &end, 10);
        if (pid <= 0 || *end != '-' || std::strlen(end) != 7)
            continue;
        std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        stale.push_back(path);
    }
    closedir(dir);
    for (const auto& path : stale)
        unlink(path.c_str());
}

// Copies a file to a new unique name; empty when that fails.
std::string copyOf(const std::string& file)
{
    std::string name = copyFolder() + "/" + COPY_PREFIX + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back(0);
    int out = mkstemp(pattern.data());
    if (out < 0)
        return std::string();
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
    if (!copied) {
        unlink(pattern.data());
        return std::string();
    }
    return pattern.data();
}

// Opens a library, from a copy when copies are on (and the file is there).
void* openLibrary(const std::string& file)
{
    if (observer)
        observer(file.c_str());
    struct stat now;
    if (!copies || stat(file.c_str(), &now) != 0)
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto known = copiesMade().find(file);
    if (known != copiesMade().end() && sameFile(known->second.original, now))
        if (void* again = dlopen(known->second.path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return again;
    std::string copy = copyOf(file);
    if (copy.empty())
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader keeps its mapping; the name is no longer needed.
    unlink(copy.c_str());
    if (!handle)
        return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    copiesMade()[file] = cCopy{copy, now};
    return handle;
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

void setLibraryCopies(bool on)
{
    if (on && !copies)
        removeStaleCopies();
    copies = on;
}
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
