/*
 * Turns a data file's name into a stream, and counts the bytes that the media effects hold
 * together. Both open functions resolve the name first, then compare the size with the caller's
 * budget, and answer a refusal with null and a reason in *error. Opening reserves nothing: the
 * shared totals are a separate check, made when a caller takes a cMediaReservation. Reservations
 * on different threads add to and subtract from the same two counters under one mutex, and moving
 * a reservation hands its bytes on without touching the counters.
 */
#include "media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

std::string overBudget(uint64_t size, uint64_t budget)
{
    return "is " + std::to_string(size) + " bytes, over the budget of " + std::to_string(budget);
}

// A data file read where the stream stands, straight from the file: bytes
// past the end read as zeros, as a cDataFile's do.
class cWindowStream : public cStream {
public:
    // Takes over fd, which the destructor closes; copying is deleted so that it is closed once.
    // The length must fit in 31 bits, which openMediaWindow checks.
    cWindowStream(int fd, int32_t length) : fd(fd) { size = length; }
    ~cWindowStream() override { ::close(fd); }
    cWindowStream(const cWindowStream&) = delete;
    cWindowStream& operator=(const cWindowStream&) = delete;

    // Returns 0 even when the file runs out. With size 100 and position 90, a read of 20 gives 10
    // bytes of the file, 10 zeros, and position 110.
    int read(void* dst, int len) override
    {
        if (len <= 0)
            return 0;
        char* to = static_cast<char*>(dst);
        size_t got = 0;
        // Unsigned, so a negative position left by a seek becomes a huge one past the end: the
        // loop is skipped and the read gives zeros.
        uint32_t at = uint32_t(position);
        while (at < uint32_t(size) && got < size_t(len)) {
            size_t want = std::min<size_t>(size_t(len) - got, uint32_t(size) - at);
            // pread takes its offset as an argument, so the descriptor's own file offset plays no
            // part.
            ssize_t n = ::pread(fd, to + got, want, off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;   // the file shrank: the rest reads as zeros
            got += size_t(n);
            at += uint32_t(n);
        }
        std::memset(to + got, 0, size_t(len) - got);
        position = int32_t(uint32_t(position) + uint32_t(len));
        return 0;
    }
    int write(const void*, int len) override
    {
        position = int32_t(uint32_t(position) + uint32_t(len));
        return 0;
    }
    int seek(int offset, int whence) override
    {
        switch (whence) {
        case SEEK_FROM_START:
            position = offset;
            break;
        case SEEK_FROM_HERE:
            position = int32_t(uint32_t(position) + uint32_t(offset));
            break;
        case SEEK_FROM_END:
            // The offset counts back from the end: 10 in a file of 100 bytes gives position 90.
            position = int32_t(uint32_t(size) - uint32_t(offset));
            break;
        default:
            break;
        }
        return 0;
    }
    int tell() override { return position; }
    int getSize() override { return size; }
    bool eof() override { return uint32_t(position) >= uint32_t(size); }

private:
    int fd;
};

}   // namespace

std::string mediaNameRefusal(const std::string& name)
{
    char path[DATA_PATH_MAX + 1];
    const char* why = nullptr;
    // The lookup takes a C string and would judge only the part before the zero byte.
    if (name.size() != std::strlen(name.c_str()))
        return "has a zero byte in its name";
    return resolveDataPathInside(name.c_str(), path, &why) ? std::string() : std::string(why);
}

std::unique_ptr<cStream> openMediaFile(const std::string& name, uint64_t budget, std::string* error, bool quiet)
{
    char path[DATA_PATH_MAX + 1];
    const char* why = nullptr;
    if (!resolveDataPathInside(name.c_str(), path, &why)) {
        *error = why;
        return nullptr;
    }
    // The size before reading: a file over the budget is never loaded.
    struct stat info;
    bool found = stat(path, &info) == 0;
    // Returns before cDataFile is made, whose lookup would print its lines. Without `quiet` a
    // missing file goes on to it and is refused by its size below.
    if (!found && quiet) {
        *error = "was not found";
        return nullptr;
    }
    if (found && S_ISREG(info.st_mode) && uint64_t(info.st_size) > budget) {
        *error = overBudget(uint64_t(info.st_size), budget);
        return nullptr;
    }
    auto file = std::make_unique<cDataFile>(name.c_str());
    if (file->getSize() <= 0) {
        *error = "was not found or is empty";
        return nullptr;
    }
    // It may have grown between the look and the read.
    if (uint64_t(file->getSize()) > budget) {
        *error = overBudget(uint64_t(file->getSize()), budget);
        return nullptr;
    }
    return file;
}

std::unique_ptr<cStream> openMediaWindow(const std::string& name, uint64_t budget, std::string* error)
{
    char path[DATA_PATH_MAX + 1];
    const char* why = nullptr;
    if (!resolveDataPathInside(name.c_str(), path, &why)) {
        *error = why;
        return nullptr;
    }
    // As every data file's lookup prints them.
    std::printf("load[%s]\n", path);
    // Nothing but a regular file, and no wait for a FIFO's writer.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    // Looks at the opened descriptor, not the path, so the checks hold for the very file that will
    // be read, even if the name is given to another meanwhile.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        std::printf("Error: file not found %s\n", path);
        *error = "was not found or is empty";
        return nullptr;
    }
    uint64_t size = uint64_t(info.st_size);
    // The stream's size and position are 32-bit signed, hence the second limit. The message names
    // the lower one: 3 GiB under a budget of 4 GiB is reported as over 2147483646.
    if (size == 0 || size > budget || size > uint64_t(INT_MAX - 1)) {
        ::close(fd);
        *error = size == 0 ? "was not found or is empty" : overBudget(size, std::min<uint64_t>(budget, INT_MAX - 1));
        return nullptr;
    }
    return std::make_unique<cWindowStream>(fd, int32_t(size));
}

// Any failure gives the default stamp. Two such stamps are equal, so a file that stays missing
// counts as unchanged.
cFileStamp stampDataFile(const std::string& name)
{
    cFileStamp stamp;
    char path[DATA_PATH_MAX + 1];
    struct stat info;
    if (!mediaNameRefusal(name).empty() || !resolveDataPath(name.c_str(), path) || stat(path, &info) != 0)
        return stamp;
    stamp.found = true;
    stamp.size = uint64_t(info.st_size);
    stamp.changed = int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec);
    stamp.device = uint64_t(info.st_dev);
    stamp.inode = uint64_t(info.st_ino);
    return stamp;
}

bool dataNameIn(const std::string& name, const char* folder, std::string* lookupName)
{
    // The folder must end in a slash, or "scenes" would also match a path under data/scenes2/.
    std::string want = std::string("data/") + folder;
    char path[DATA_PATH_MAX + 1];
    if (!resolveDataPath(name.c_str(), path))
        return false;
    if (std::strncmp(path, want.c_str(), want.size()) == 0) {
        *lookupName = name;
        return true;
    }
    std::string prefixed = folder + name;
    // The prefixed name is resolved and compared again, since only the resulting path shows where
    // it lands. On false, *lookupName is left alone.
    if (!resolveDataPath(prefixed.c_str(), path) || std::strncmp(path, want.c_str(), want.size()) != 0)
        return false;
    *lookupName = prefixed;
    return true;
}

// --- totals ---------------------------------------------------------------------

namespace {

std::mutex totalsLock;
uint64_t heldFile = 0, heldPicture = 0;
uint64_t totalFile = MEDIA_FILE_BYTES, totalPicture = MEDIA_PICTURE_BYTES;

}   // namespace

cMediaReservation::cMediaReservation(cMediaReservation&& o) noexcept : file(o.file), picture(o.picture)
{
    o.file = o.picture = 0;
}

cMediaReservation& cMediaReservation::operator=(cMediaReservation&& o) noexcept
{
    // Assigning to itself would otherwise release the bytes and leave the reservation empty.
    if (this != &o) {
        release();
        file = o.file;
        picture = o.picture;
        o.file = o.picture = 0;
    }
    return *this;
}

bool cMediaReservation::take(uint64_t fileBytes, uint64_t pictureBytes, std::string* why)
{
    // Before the lock, because release() locks the same non-recursive mutex. What was held before
    // is given back even if the new request is refused.
    release();
    std::lock_guard<std::mutex> lock(totalsLock);
    // Compares with the room left, so that no sum can overflow. With a total of 100 and 90 held,
    // 20 is refused; with the total lowered to 50, the room is 0, not a wrapped number.
    if (fileBytes > totalFile - std::min(totalFile, heldFile)) {
        *why = "would hold " + std::to_string(fileBytes) + " bytes of its file, past the media effects' total of " +
               std::to_string(totalFile) + " (" + std::to_string(heldFile) + " held)";
        return false;
    }
    if (pictureBytes > totalPicture - std::min(totalPicture, heldPicture)) {
        *why = "would hold " + std::to_string(pictureBytes) +
               " bytes of decoded pictures, past the media effects' total of " + std::to_string(totalPicture) + " (" +
               std::to_string(heldPicture) + " held)";
        return false;
    }
    // Both checks have passed by now, so a refusal for pictures never leaves file bytes counted.
    heldFile += fileBytes;
    heldPicture += pictureBytes;
    file = fileBytes;
    picture = pictureBytes;
    return true;
}

void cMediaReservation::release()
{
    if (!file && !picture)
        return;
    std::lock_guard<std::mutex> lock(totalsLock);
    heldFile -= std::min(heldFile, file);
    heldPicture -= std::min(heldPicture, picture);
    file = picture = 0;
}

void mediaHeld(uint64_t* fileBytes, uint64_t* pictureBytes)
{
    std::lock_guard<std::mutex> lock(totalsLock);
    *fileBytes = heldFile;
    *pictureBytes = heldPicture;
}

void setMediaTotals(uint64_t fileBytes, uint64_t pictureBytes)
{
    std::lock_guard<std::mutex> lock(totalsLock);
    // Only two zeros together restore the defaults; 0 and 500 set a file total of 0, which refuses
    // any file bytes.
    bool defaults = fileBytes == 0 && pictureBytes == 0;
    totalFile = defaults ? MEDIA_FILE_BYTES : fileBytes;
    totalPicture = defaults ? MEDIA_PICTURE_BYTES : pictureBytes;
}

namespace {
std::atomic<void (*)()> loadHook{nullptr};
}

void setMediaLoadHook(void (*hook)())
{
    loadHook = hook;
}

void callMediaLoadHook()
{
    // Reads the atomic once into a local, so the hook cannot become null between the test and the
    // call.
    if (void (*hook)() = loadHook)
        hook();
}
