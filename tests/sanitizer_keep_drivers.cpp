// Sanitizer builds only (linked into the SDK library, so into every program
// and test): keeps the GL drivers loaded for the life of the process. SDL
// loads them for a window and unloads them again; LeakSanitizer cannot look
// into a library that is gone, so the memory a driver still held would read
// as leaked, from frames without names that no suppression can match.
// Likewise the model reader's library, which the media effect library brings
// and takes away again: it has thread-local storage, and the C library leaves
// a stale entry of it in a thread's dynamic-TLS list after the unload, where
// LeakSanitizer's scan at exit faults.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void keepDriversLoaded()
{
    const char* drivers[] = {"libEGL_mesa.so.0", "libGLX_mesa.so.0", TESSARY_DRIVER_DIR "/swrast_dri.so",
                             "libassimp.so.5"};
    for (const char* driver : drivers)
        dlopen(driver, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);   // a driver that is not there is no matter
}

} // namespace
