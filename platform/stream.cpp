#include "platform/stream.h"
#include "platform/log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders by extension: each row is tested in order; no extension belongs to
// two rows, so at most one folder is added.
struct cFolderRow {
    const char* folder;
    const char* extensions[12];
};

const cFolderRow folderTable[] = {
    {"palettes/", {".pal", ".col"}},
    {"textures/", {".tga", ".jpg", ".png", ".bmp", ".gif"}},
    {"music/", {".it", ".xm", ".s3m", ".mod", ".mo3", ".wav", ".ogg", ".mp3", ".flac", ".opus", ".m4a"}},
    {"scenes/", {".zen", ".f3d", ".3ds", ".obj", ".gltf", ".glb", ".fbx", ".dae", ".ply"}},
    {"videos/", {".avi", ".mpg", ".wmv", ".mp4", ".mkv", ".webm", ".mov", ".mpeg", ".ogv"}},
    {"shaders/", {".glsl", ".frag", ".vert", ".fs", ".vs"}},
    {"sync/", {".rocket", ".track"}},
};

bool endsWith(const char* name, size_t nameLength, const char* extension)
{
    size_t n = std::strlen(extension);
    return nameLength >= n && strcasecmp(name + nameLength - n, extension) == 0;
}

const char* folderFor(const char* name)
{
    size_t length = std::strlen(name);
    for (const cFolderRow& row : folderTable)
        for (const char* extension : row.extensions)
            if (extension && endsWith(name, length, extension))
                return row.folder;
    return "";
}

// Offsets are kept in 32 bits as the stream fields are; arithmetic wraps
// instead of overflowing.
int32_t wrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

// Opens a regular file for reading and tells its length. Anything else (a
// directory, a FIFO, a device) gives null, like a missing file: opening does
// not wait for a FIFO's writer, and nothing is read from such a file.
FILE* openRegularFile(const char* path, long& length)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    length = info.st_size > LONG_MAX ? LONG_MAX : long(info.st_size);
    return file;
}

// The one entry of the path's folder whose name equals the path's last part
// without regard to case, as a path in that folder; empty when there is none
// or more than one (`matches` tells how many). Only that folder is read, and
// only names of its own entries are ever used.
std::string caseMatch(const char* path, int& matches)
{
    matches = 0;
    const char* slash = std::strrchr(path, '/');
    std::string folder = slash ? std::string(path, size_t(slash - path)) : std::string(".");
    const char* wanted = slash ? slash + 1 : path;
    if (!*wanted)
        return std::string();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::string();
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            strcasecmp(entry->d_name, wanted) != 0)
            continue;
        if (++matches == 1)
            found = slash ? folder + "/" + entry->d_name : std::string(entry->d_name);
    }
    closedir(dir);
    return matches == 1 ? found : std::string();
}

} // namespace

bool resolveDataPath(const char* name, char (&out)[DATA_PATH_MAX + 1])
{
    int n = std::snprintf(out, sizeof out, "data/%s%s", folderFor(name), name);
    if (n < 0 || n > DATA_PATH_MAX) {
        out[0] = 0;
        return false;
    }
    return true;
}

// cFile ---------------------------------------------------------------------

cFile::cFile(const char* path, int mode)
{
    const char* modes[] = {nullptr, "rb", "wb", "r+w"};
    if (mode >= 1 && mode <= 3)
        handle = std::fopen(path, modes[mode]);
    if (!handle)
        // Tests pin this line's text: tests/platform/stream_test.cpp, tests/scene/texture_test.cpp, tests/e2e/demo_data.h.
        std::printf("Error: file not found %s\n", path);
}

cFile::~cFile()
{
    if (handle)
        std::fclose(static_cast<FILE*>(handle));
}

int cFile::read(void* dst, int len)
{
    if (handle && len > 0) {
        size_t got = std::fread(dst, 1, size_t(len), static_cast<FILE*>(handle));
        std::memset(static_cast<char*>(dst) + got, 0, size_t(len) - got);
    } else if (len > 0) {
        std::memset(dst, 0, size_t(len));
    }
    position = wrapAdd(position, len);
    return 0;
}

int cFile::write(const void* src, int len)
{
    if (handle && len > 0)
        std::fwrite(src, 1, size_t(len), static_cast<FILE*>(handle));
    position = wrapAdd(position, len);
    return 0;
}

int cFile::seek(int offset, int whence)
{
    FILE* file = static_cast<FILE*>(handle);
    switch (whence) {
    case SEEK_FROM_START:
        position = offset;
        if (file)
            std::fseek(file, offset, SEEK_SET);
        break;
    case SEEK_FROM_HERE:
        position = wrapAdd(position, offset);
        if (file)
            std::fseek(file, offset, SEEK_CUR);
        break;
    case SEEK_FROM_END:
        position = int32_t(uint32_t(getSize()) - uint32_t(offset));
        if (file)
            std::fseek(file, -long(offset), SEEK_END);
        break;
    default:
        break;
    }
    return 0;
}

int cFile::tell()
{
    return position;
}

int cFile::getSize()
{
    FILE* file = static_cast<FILE*>(handle);
    if (!file)
        return 0;
    std::fseek(file, 0, SEEK_END);
    long length = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    // A length that the 32-bit field cannot hold counts as no data.
    size = (length < 0 || length > INT_MAX - 1) ? 0 : int32_t(length);
    return size;
}

bool cFile::eof()
{
    return uint32_t(position) >= uint32_t(size);
}

// cDataFile -----------------------------------------------------------------

namespace {
tDataFileObserver dataFileObserver = nullptr;
tDataFileObserver missingObserver = nullptr;
tDataFileCaseObserver caseObserver = nullptr;
}

void setDataFileObserver(tDataFileObserver observer) { dataFileObserver = observer; }
void setDataFileMissingObserver(tDataFileObserver observer) { missingObserver = observer; }
void setDataFileCaseObserver(tDataFileCaseObserver observer)
{
    caseObserver = observer;
}

bool resolveDataPathInside(const char* name, char (&out)[DATA_PATH_MAX + 1], const char** refusal)
{
    const char* why = nullptr;
    if (!name || !*name) {
        why = "has no name";
    } else if (name[0] == '/') {
        why = "is an absolute name: data files are named from data/";
    } else {
        // Any ".." part, wherever it stands: "a/../b" as well as "../b".
        for (const char* part = name; *part;) {
            const char* slash = std::strchr(part, '/');
            size_t length = slash ? size_t(slash - part) : std::strlen(part);
            if (length == 2 && part[0] == '.' && part[1] == '.') {
                why = "climbs out of data/ with \"..\"";
                break;
            }
            part += slash ? length + 1 : length;
        }
    }
    if (!why && !resolveDataPath(name, out))
        why = "has a path that is too long";
    if (why) {
        out[0] = 0;
        if (refusal)
            *refusal = why;
        return false;
    }
    if (dataFileObserver)
        dataFileObserver(out);
    return true;
}

cDataFile::cDataFile(const char* name)
{
    char path[DATA_PATH_MAX + 1];
    if (!name || !resolveDataPath(name, path)) {
        // Tests pin this line's text: tests/platform/stream_test.cpp.
        std::printf("Error: data path too long, file not loaded %s\n", name ? name : "(null)");
        return;
    }
    // Tests pin this line's text: tests/platform/stream_test.cpp, tests/scene/texture_test.cpp and others.
    std::printf("load[%s]\n", path);
    if (dataFileObserver)
        dataFileObserver(path);
    long length = 0;
    errno = 0;
    FILE* file = openRegularFile(path, length);
    if (!file && errno == ENOENT) {
        // A name written in another case than the file's (TEST.PNG for
        // test.png) is found when it can mean only one file of its folder.
        int matches = 0;
        std::string other = caseMatch(path, matches);
        if (!other.empty()) {
            if (dataFileObserver)
                dataFileObserver(other.c_str());
            file = openRegularFile(other.c_str(), length);
            if (file) {
                getLog()->print("load: %s found as %s, a name that differs only in case", path, other.c_str());
                if (caseObserver)
                    caseObserver(path, other.c_str());
            }
        } else if (matches > 1) {
            getLog()->print("load: %s not found; %d files of its folder differ from it only in case", path, matches);
        }
    }
    if (!file) {
        // Tests pin this line's text: tests/platform/stream_test.cpp, tests/scene/texture_test.cpp, tests/e2e/demo_data.h.
        std::printf("Error: file not found %s\n", path);
        if (missingObserver)
            missingObserver(path);
        return;
    }
    // A length that the 32-bit field cannot hold counts as no data.
    if (length > 0 && length <= INT_MAX - 1) {
        // One zero byte beyond the data, so that text readers find a terminator.
        char* buffer = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
        if (buffer) {
            // A file that shrinks meanwhile leaves zeros in place of its end.
            size_t got = std::fread(buffer, 1, size_t(length), file);
            (void)got;
            handle = buffer;
            size = int32_t(length);
        }
    }
    std::fclose(file);
}

cDataFile::cDataFile(const void* bytes, int length)
{
    if (length > 0) {
        char* buffer = static_cast<char*>(std::calloc(size_t(length) + 1, 1));
        if (!buffer)
            return;
        std::memcpy(buffer, bytes, size_t(length));
        handle = buffer;
        size = length;
    }
}

cDataFile::~cDataFile()
{
    std::free(handle);
}

int cDataFile::read(void* dst, int len)
{
    if (len > 0) {
        // Copy what the buffer holds at the position; the rest reads as zeros.
        uint32_t at = uint32_t(position);
        uint32_t total = uint32_t(size);
        size_t have = (handle && at < total) ? total - at : 0;
        size_t n = have < size_t(len) ? have : size_t(len);
        if (n)
            std::memcpy(dst, static_cast<const char*>(handle) + at, n);
        std::memset(static_cast<char*>(dst) + n, 0, size_t(len) - n);
    }
    position = wrapAdd(position, len);
    return 0;
}

int cDataFile::write(const void* src, int len)
{
    if (len > 0) {
        uint32_t at = uint32_t(position);
        uint32_t total = uint32_t(size);
        size_t room = (handle && at < total) ? total - at : 0;
        size_t n = room < size_t(len) ? room : size_t(len);
        if (n)
            std::memcpy(static_cast<char*>(handle) + at, src, n);
    }
    position = wrapAdd(position, len);
    return 0;
}

int cDataFile::seek(int offset, int whence)
{
    switch (whence) {
    case SEEK_FROM_START: position = offset; break;
    case SEEK_FROM_HERE: position = wrapAdd(position, offset); break;
    case SEEK_FROM_END: position = int32_t(uint32_t(size) - uint32_t(offset)); break;
    default: break;
    }
    return 0;
}

int cDataFile::tell()
{
    return position;
}

int cDataFile::getSize()
{
    return size;
}

bool cDataFile::eof()
{
    return uint32_t(position) >= uint32_t(size);
}
