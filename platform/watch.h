// watch.h - files to watch for changes (live reload).
//
// add() names a file; changed() is asked once a frame and answers true once
// after a change to any of them has been quiet for the settle time (editors
// save in several steps: write, rename, touch), so a burst of saves gives
// one answer. A file that is created, replaced (also by a folder or a FIFO),
// written, moved away or deleted counts as changed. clear() forgets every
// file. inotify watches the files' folders; where it cannot be had, the
// files' status (size, time, inode, kind) is compared at each ask instead.
// One thread; nothing here blocks.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>

class cWatch {
public:
    explicit cWatch(uint32_t settleMs = 100);
    ~cWatch();
    cWatch(const cWatch&) = delete;
    cWatch& operator=(const cWatch&) = delete;

    // What a file was like when it was read; a change is a difference.
    struct cState {
        bool exists = false;
        uint64_t size = 0, inode = 0, mode = 0;
        int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator!=(const cState& o) const;
    };
    static cState stateOf(const std::string& path);

    // Watches a file as it is now, or as it was when it was read.
    void add(const std::string& path);
    void add(const std::string& path, const cState& seen);
    void clear();
    bool changed();
    size_t size() const { return files.size(); }
    bool usesInotify() const { return inotifyFd >= 0; }

private:
    uint32_t settleMs;
    int inotifyFd = -1;
    std::map<std::string, cState> files;        // absolute path -> last state
    std::map<int, std::string> folders;         // watch descriptor -> folder
    std::set<std::string> watchedFolders;
    bool pending = false;                       // a change waits to settle
    uint32_t lastChange = 0;                    // tick of the latest change

    bool drainEvents();
    bool pollStates();
};
