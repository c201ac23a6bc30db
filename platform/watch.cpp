/*
 * Finds out whether watched files have changed and reports it once things are quiet. Files are
 * kept by absolute path with their last known status, and each file's folder gets one inotify
 * watch where inotify is available. changed() drains the inotify events, compares every file's
 * status, and restarts the quiet period on any activity.
 */
#include "platform/watch.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/clock.h"

namespace {

// Joins text only: ".." and symbolic links stay as written, so two spellings of one file are two
// entries.
std::string absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return path;
    return std::string(here) + "/" + path;
}

// "/srv/data/a.txt" gives "/srv/data"; "/a.txt" gives "/".
std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool cWatch::cState::operator!=(const cState& o) const
{
    return exists != o.exists || size != o.size || inode != o.inode || mode != o.mode || mtimeNs != o.mtimeNs ||
           ctimeNs != o.ctimeNs;
}

cWatch::cState cWatch::stateOf(const std::string& path)
{
    cState state;
    struct stat info;
    // A missing file keeps the default state, so two looks at a missing file compare equal.
    if (stat(path.c_str(), &info) != 0)
        return state;
    state.exists = true;
    state.size = uint64_t(info.st_size);
    state.inode = uint64_t(info.st_ino);
    state.mode = uint64_t(info.st_mode);
    state.mtimeNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.ctimeNs = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return state;
}

cWatch::cWatch(uint32_t settle) : settleMs(settle)
{
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

cWatch::~cWatch()
{
    if (inotifyFd >= 0)
        close(inotifyFd);
}

void cWatch::add(const std::string& path)
{
    add(path, stateOf(absolute(path)));
}

// A caller that passes the state from when it read the file loses no change made between reading
// and adding: the next changed() sees the difference.
void cWatch::add(const std::string& path, const cState& seen)
{
    std::string full = absolute(path);
    // A second add keeps the first state, so a change not yet noticed is not forgotten.
    if (files.count(full))
        return;
    files[full] = seen;
    std::string folder = folderOf(full);
    if (inotifyFd >= 0 && !watchedFolders.count(folder)) {
        int wd = inotify_add_watch(inotifyFd, folder.c_str(),
                                   IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
        if (wd >= 0) {
            folders[wd] = folder;
            watchedFolders.insert(folder);
        }
    }
}

void cWatch::clear()
{
    if (inotifyFd >= 0) {
        for (const auto& f : folders)
            inotify_rm_watch(inotifyFd, f.first);
    }
    folders.clear();
    watchedFolders.clear();
    files.clear();
    pending = false;
}

// Reads what inotify has; true when an event names a watched file.
bool cWatch::drainEvents()
{
    bool hit = false;
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(inotifyFd, buffer, sizeof buffer);
        // The descriptor does not block, so read fails once no event is left.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // Records vary in length: the header is followed by len bytes of name.
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost, so any file may have changed.
                hit = true;
                continue;
            }
            auto folder = folders.find(event->wd);
            if (folder == folders.end())
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                hit = true;
                continue;
            }
            if (event->len && files.count(folder->second + "/" + event->name))
                hit = true;
        }
    }
    return hit;
}

// Compares every file's status with the last; true when one differs.
bool cWatch::pollStates()
{
    bool differs = false;
    // No early exit: every stored state must be brought up to date, or one burst would count again
    // at the next ask.
    for (auto& file : files) {
        cState now = stateOf(file.first);
        if (now != file.second) {
            file.second = now;
            differs = true;
        }
    }
    return differs;
}

bool cWatch::changed()
{
    uint32_t now = getTickCount();
    bool activity = inotifyFd >= 0 ? drainEvents() : false;
    // The status tells whether an event changed anything; without inotify it
    // is the only source.
    if (pollStates() || (activity && inotifyFd >= 0))
        activity = true;
    if (activity) {
        pending = true;
        lastChange = now;
        return false;
    }
    // With 100 ms to settle, changes at 1000 and 1060 give true at the first ask from 1160 on. The
    // unsigned difference survives a counter wrap.
    if (pending && uint32_t(now - lastChange) >= settleMs) {
        pending = false;
        return true;
    }
    return false;
}
