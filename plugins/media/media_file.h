// media_file.h - the data files the media readers read, and what all the
// media effects hold together.
//
// Files: the player's data-file lookup (the folder by extension under data/,
// nothing but regular files) with a size budget that is checked before
// anything is read, so a file over it is never loaded into memory. Names
// that leave data/ (absolute, or with a ".." part) are refused.
//
// openMediaFile(name, budget, error) gives the whole file as a stream, or
// null with *error set to a short reason for the log ("was not found or is
// empty", "is N bytes, over the budget of M"). The lookup prints its own
// "load[...]" line (and its "file not found" line) on standard output as
// every data file does, unless `quiet` is set and there is no file at all (a
// file a model may name, looked for by its reader).
//
// openMediaWindow(name, budget, error) is the same lookup, with the same
// lines, over a file that stays on disk: reads go to the file at the
// stream's position, so a clip costs what its reader asks for at a time, not
// its length. The stream may be read from another thread than the one that
// opened it (one at a time).
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/stream.h"

std::unique_ptr<cStream> openMediaFile(const std::string& name, uint64_t budget, std::string* error,
                                       bool quiet = false);
std::unique_ptr<cStream> openMediaWindow(const std::string& name, uint64_t budget, std::string* error);

// Why a data name may not be looked up (it leaves data/, or is too long); an
// empty text when it may.
std::string mediaNameRefusal(const std::string& name);

// What a data file was when looked at: whether it was there, its length and
// its time of change. Equal stamps: the file has not changed.
struct cFileStamp {
    bool found = false;
    uint64_t size = 0;
    int64_t changed = 0;   // nanoseconds
    uint64_t device = 0, inode = 0;
    bool operator==(const cFileStamp& o) const
    {
        return found == o.found && size == o.size && changed == o.changed && device == o.device && inode == o.inode;
    }
    bool operator!=(const cFileStamp& o) const { return !(*this == o); }
};
// The stamp of the data file of that name (not found for a refused name).
cFileStamp stampDataFile(const std::string& name);

// Whether a data name resolves into the given folder of data/ (for example
// "scenes/"), and the name to ask the lookup for so that it does: the name
// itself when its extension already picks that folder, else the folder put
// in front. False for a name that would land elsewhere or is too long.
bool dataNameIn(const std::string& name, const char* folder, std::string* lookupName);

// --- totals ---------------------------------------------------------------------
// All the media effects together hold at most MEDIA_FILE_BYTES of what they
// read from files (a model's scene, a clip's read window) and at most
// MEDIA_PICTURE_BYTES of decoded pictures (a clip's frames, ready and in its
// decoder). Whatever would hold more is refused. A reservation gives its
// bytes back when it goes.
constexpr uint64_t MEDIA_FILE_BYTES = 1ull << 30;
constexpr uint64_t MEDIA_PICTURE_BYTES = 4ull << 30;

class cMediaReservation {
public:
    cMediaReservation() = default;
    ~cMediaReservation() { release(); }
    cMediaReservation(cMediaReservation&& o) noexcept;
    cMediaReservation& operator=(cMediaReservation&& o) noexcept;
    cMediaReservation(const cMediaReservation&) = delete;
    cMediaReservation& operator=(const cMediaReservation&) = delete;

    // Takes the bytes, or leaves the reservation empty and sets *why (for
    // the log: "would hold N bytes ..., past the media effects' total of M").
    bool take(uint64_t fileBytes, uint64_t pictureBytes, std::string* why);
    void release();

private:
    uint64_t file = 0, picture = 0;
};

// What is held in all now (for tests and the log).
void mediaHeld(uint64_t* fileBytes, uint64_t* pictureBytes);
// Test seam: other totals; 0, 0 restores the defaults.
void setMediaTotals(uint64_t fileBytes, uint64_t pictureBytes);

// Test seam: a function the threads that read models and open clips call
// before each read or open (to hold them back); null restores the default,
// nothing.
void setMediaLoadHook(void (*hook)());
void callMediaLoadHook();

// The library's counters and test seams as the loaded module has them (the
// readers are linked into the module, so a test program that links them too
// has copies of its own): found with dlsym(module, "fxMediaSeams").
struct cMediaSeams {
    uint64_t (*modelReads)();   // models asked of the reader
    uint64_t (*videoOpens)();   // decoders opened
    void (*setLoadHook)(void (*hook)());
    void (*setTotals)(uint64_t fileBytes, uint64_t pictureBytes);
    void (*held)(uint64_t* fileBytes, uint64_t* pictureBytes);
};
