// stream.h - byte streams and the data-file lookup.
//
// cStream is the byte-stream interface that the script reader and the image
// decoders consume. Two streams implement it:
//  - cFile: a thin wrapper of a standard-library file (mode 1 "rb", 2 "wb",
//    3 "r+w"). `size` is 0 until getSize() runs.
//  - cDataFile: a whole data file held in memory. Its name is resolved under
//    "data/", in a sub-folder chosen by the extension (".tga" goes to
//    "data/textures/", ".xm" to "data/music/", ".rocket" to "data/sync/", "script.txt" stays in "data/"),
//    and the constructor prints "load[<path>]". A missing or empty file gives
//    a stream of size 0 (eof at once); so does anything that is not a regular
//    file (a directory, a FIFO, a device), which is never waited on. A name
//    not found as written is matched once more without regard to case in
//    its own folder (TEST.PNG finds test.png when no other file matches).
//
// Every operation returns 0 (read, write, seek) and none reports a failure.
// A cDataFile never touches memory outside its buffer: bytes read past the
// end come back as zeros, writes past the end are dropped, and `position`
// still advances by the full length. The buffer holds one zero byte beyond
// `size`, so text readers may rely on a terminator after the last byte.
// One thread; streams are not shared.
#pragma once
#include <cstdint>

// Where seek() counts its offset from.
enum cSeekOrigin : int {
    SEEK_FROM_START = 0,
    SEEK_FROM_HERE = 1,
    SEEK_FROM_END = 2,   // the offset counts backwards from the end
};

class cStream {
public:
    void* handle = nullptr;   // what the stream reads from
    int32_t position = 0;     // byte offset, compared with size as unsigned
    int32_t size = 0;         // length in bytes

    virtual ~cStream() = default;
    virtual int read(void* dst, int len) = 0;
    virtual int write(const void* src, int len) = 0;
    virtual int seek(int offset, int whence) = 0;   // whence: a cSeekOrigin
    virtual int tell() = 0;
    virtual int getSize() = 0;
    virtual bool eof() = 0;
};

class cFile : public cStream {
public:
    cFile(const char* path, int mode);
    ~cFile() override;
    int read(void* dst, int len) override;
    int write(const void* src, int len) override;
    int seek(int offset, int whence) override;
    int tell() override;
    int getSize() override;
    bool eof() override;
};

class cDataFile : public cStream {
public:
    explicit cDataFile(const char* name);
    // An in-memory stream over a copy of the given bytes, without any lookup
    // (for tests, fuzzing and benchmarks).
    cDataFile(const void* bytes, int length);
    ~cDataFile() override;
    cDataFile(const cDataFile&) = delete;
    cDataFile& operator=(const cDataFile&) = delete;

    int read(void* dst, int len) override;
    int write(const void* src, int len) override;
    int seek(int offset, int whence) override;
    int tell() override;
    int getSize() override;
    bool eof() override;
};

// Tells who wants to know (live reload) every data path a lookup tries,
// found or not. Set a hook; null restores the default (nobody is told).
typedef void (*tDataFileObserver)(const char* path);
void setDataFileObserver(tDataFileObserver observer);
// Tells who wants to know (the script checker) every data path a lookup did
// not find, after the console line. Set a hook; null restores the default.
void setDataFileMissingObserver(tDataFileObserver observer);
// A name not found as written is looked for once more in its folder without
// regard to case: when exactly one file matches, it is loaded (with a log
// line) and this hook is told the path asked for and the path found. Two or
// more matches count as not found. Set a hook; null restores the default.
typedef void (*tDataFileCaseObserver)(const char* asked, const char* found);
void setDataFileCaseObserver(tDataFileCaseObserver observer);

// The longest resolved data path ("data/", sub-folder and name).
constexpr int DATA_PATH_MAX = 511;

// Resolves a data-file name to its path under "data/". Returns false, and
// leaves out empty, when the path would not fit in DATA_PATH_MAX characters.
bool resolveDataPath(const char* name, char (&out)[DATA_PATH_MAX + 1]);

// Resolves a data-file name as resolveDataPath does, for a name that must
// stay inside data/: an absolute name, or one with a ".." part, is refused.
// The path is told to the data-file observer as every lookup's is. Returns
// false with `out` empty, and *refusal (when given) set to why.
bool resolveDataPathInside(const char* name, char (&out)[DATA_PATH_MAX + 1], const char** refusal = nullptr);
