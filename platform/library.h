// library.h - dynamic libraries: open one by name, look up its exports,
// close it.
//
// cLibrary(name) opens the library at once; isLoaded() tells whether that
// worked. A name without a "/" is looked for first in the folder of the
// running program (where the player's own effect libraries lie), then along
// the system's library search path; the working folder is not searched
// unless the name says so ("./fx.so"). A name with a "/" is opened as given.
// Only regular files are opened: a FIFO or device found at either place is
// refused (irregular set), never handed to the dynamic loader.
// symbol() returns an export's address or null; free() closes the library
// and is harmless to repeat. Deleting a cLibrary does not close it: its
// owner calls free() first, so that the code of objects the library made is
// never unmapped by accident. One thread.
//
// For live reload, libraries may be loaded from copies (setLibraryCopies):
// the dynamic loader keeps one library per path and may never unload one,
// so a rebuilt library at the same path would not load again. Each load
// then opens a fresh copy under a unique name, removed once opened; `path`
// still names the original file. Copies lie in $TMPDIR (or /tmp) named
// after the process; turning copies on first removes those that processes
// no longer running left (a load that crashed never removed its copy).
#pragma once
#include <string>

// Set while live reload is on; off by default.
void setLibraryCopies(bool on);
// Tells who wants to know (live reload) the file of every library opened,
// before it is read. Set a hook; null restores the default (nobody).
void setLibraryObserver(void (*observer)(const char* path));

class cLibrary {
public:
    void* handle = nullptr;
    bool irregular = false;   // the file found is no regular file: not opened
    std::string path;         // the file opened (its original), empty if none

    explicit cLibrary(const char* fileName);
    cLibrary(const cLibrary&) = delete;
    cLibrary& operator=(const cLibrary&) = delete;

    void free();
    bool isLoaded() const { return handle != nullptr; }
    void* symbol(const char* name) const;
};
