/*
 * Opens data files under a byte budget and tells whether a name lands in a given folder of data/.
 * Both functions judge the path that resolveDataPath gives, not the name as written. Failure is
 * null or false, and openMediaFile also sets *error to a phrase that continues a sentence begun
 * with the file's name.
 */
#include "media_file.h"

#include <sys/stat.h>

#include <cstring>

std::unique_ptr<cStream> openMediaFile(const std::string& name, uint64_t budget, std::string* error, bool quiet)
{
    char path[DATA_PATH_MAX + 1];
    if (!resolveDataPath(name.c_str(), path)) {
        *error = "has a path that is too long";
        return nullptr;
    }
    // The size before reading: a file over the budget is never loaded.
    struct stat info;
    bool found = stat(path, &info) == 0;
    if (!found && quiet) {
        *error = "was not found";
        return nullptr;
    }
    // A file of exactly budget bytes passes; anything but a regular file is left to cDataFile.
    if (found && S_ISREG(info.st_mode) && uint64_t(info.st_size) > budget) {
        *error = "is " + std::to_string(uint64_t(info.st_size)) + " bytes, over the budget of " +
                 std::to_string(budget);
        return nullptr;
    }
    auto file = std::make_unique<cDataFile>(name.c_str());
    if (file->getSize() <= 0) {
        *error = "was not found or is empty";
        return nullptr;
    }
    // It may have grown between the look and the read.
    if (uint64_t(file->getSize()) > budget) {
        *error = "is " + std::to_string(uint64_t(file->getSize())) + " bytes, over the budget of " +
                 std::to_string(budget);
        return nullptr;
    }
    return file;
}

bool dataNameIn(const std::string& name, const char* folder, std::string* lookupName)
{
    std::string want = std::string("data/") + folder;
    char path[DATA_PATH_MAX + 1];
    if (!resolveDataPath(name.c_str(), path))
        return false;
    // The folder's closing slash matters: "data/scenes/" does not match data/scenes2/x.
    if (std::strncmp(path, want.c_str(), want.size()) == 0) {
        *lookupName = name;
        return true;
    }
    // The second try is checked as well, since the prefixed name may be too long or resolve
    // elsewhere.
    std::string prefixed = folder + name;
    if (!resolveDataPath(prefixed.c_str(), path) || std::strncmp(path, want.c_str(), want.size()) != 0)
        return false;
    *lookupName = prefixed;
    return true;
}
