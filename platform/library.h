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
#pragma once

class cLibrary {
public:
    void* handle = nullptr;
    bool irregular = false;   // the file found is no regular file: not opened

    explicit cLibrary(const char* fileName);
    cLibrary(const cLibrary&) = delete;
    cLibrary& operator=(const cLibrary&) = delete;

    void free();
    bool isLoaded() const { return handle != nullptr; }
    void* symbol(const char* name) const;
};
