/* keep_system_libraries.c - preloaded into the sanitizer build's player for
 * its leak check. dlclose of a system library (one under /lib or /usr/lib:
 * the GL and EGL drivers, D-Bus, which SDL and Mesa unload at shut-down) is
 * skipped, so the library stays mapped until the process ends: memory it
 * keeps stays reachable, and a leak it really has is reported with its name,
 * which the suppressions file can match. Without this such leaks show as
 * "<unknown module>" and cannot be told apart from ours. Every other module
 * (our effect libraries) is closed for real, so memory one keeps past its
 * unload is reported as the leak it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int isSystemLibrary(const char* path)
{
    return path && (strncmp(path, "/lib/", 5) == 0 || strncmp(path, "/lib64/", 7) == 0 ||
                    strncmp(path, "/usr/lib/", 9) == 0 || strncmp(path, "/usr/lib64/", 11) == 0);
}

int dlclose(void* handle)
{
    static int (*realClose)(void*);
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && isSystemLibrary(map->l_name))
        return 0;
    if (!realClose)
        realClose = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    return realClose ? realClose(handle) : -1;
}
