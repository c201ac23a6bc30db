// Fuzz target: the script reader on arbitrary file contents.
//
// The input is written as data/fuzz.txt, and data/inc.txt names the same
// file so that include paths are reached; then fuzz.txt is loaded.
// Everything happens in a private scratch folder (in memory where the system
// has /dev/shm) made the working directory once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "script/script.h"

namespace {

// In memory where the system offers it: every run writes the file anew.
char scratch[] = "/dev/shm/tessary-fuzz-script-XXXXXX";
char scratchOnDisk[] = "/tmp/tessary-fuzz-script-XXXXXX";
char* scratchFolder = nullptr;
int input = -1;   // data/fuzz.txt, kept open

void removeScratchFolder()
{
    std::remove("data/fuzz.txt");
    std::remove("data/inc.txt");
    rmdir("data");
    if (chdir("/") == 0 && scratchFolder)
        rmdir(scratchFolder);
}

bool enterScratchFolder()
{
    scratchFolder = mkdtemp(scratch);
    if (!scratchFolder)
        scratchFolder = mkdtemp(scratchOnDisk);
    if (!scratchFolder || chdir(scratchFolder) != 0 || mkdir("data", 0700) != 0)
        return false;
    std::atexit(removeScratchFolder);
    // The included file is the input itself.
    input = open("data/fuzz.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || symlink("fuzz.txt", "data/inc.txt") != 0)
        return false;
    // Quiet the lookup's "load[...]" lines.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
}

void writeInput(const uint8_t* data, size_t size)
{
    if (ftruncate(input, 0) != 0 || (size && pwrite(input, data, size, 0) != ssize_t(size)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = enterScratchFolder();
    if (!ready)
        std::abort();
    writeInput(data, size);

    cScript script;
    if (script.load("fuzz.txt") != 0) {
        const char* error = getScriptError();
        if (std::strlen(error) > SCRIPT_ERROR_MAX)
            std::abort();
    }
    // Walk the tree with the lookups so that their conversions run too.
    std::vector<const cTag*> pending{&script};
    while (!pending.empty()) {
        const cTag* tag = pending.back();
        pending.pop_back();
        if (std::strlen(tag->name) > TAG_NAME_MAX)
            std::abort();
        for (const auto& param : tag->params) {
            int32_t i;
            float f;
            vec4f v;
            tag->getInt(param->name, &i);
            tag->getFloat(param->name, &f);
            tag->getVec4(param->name, &v);
        }
        for (const auto& child : tag->children)
            pending.push_back(child.get());
    }
    return 0;
}
