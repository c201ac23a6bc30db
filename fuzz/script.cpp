// Fuzz target: the script reader on arbitrary file contents.
//
// The input is written as data/fuzz.txt and, so that include paths are
// reached, also as data/inc.txt; then fuzz.txt is loaded. Everything happens
// in a private scratch folder made the working directory once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "script/script.h"

namespace {

char scratch[] = "/tmp/tessary-fuzz-script-XXXXXX";

void removeScratchFolder()
{
    std::remove("data/fuzz.txt");
    std::remove("data/inc.txt");
    rmdir("data");
    if (chdir("/") == 0)
        rmdir(scratch);
}

bool enterScratchFolder()
{
    if (!mkdtemp(scratch) || chdir(scratch) != 0 || mkdir("data", 0700) != 0)
        return false;
    std::atexit(removeScratchFolder);
    // Quiet the lookup's "load[...]" lines.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
}

void writeFile(const char* path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = enterScratchFolder();
    if (!ready)
        std::abort();
    writeFile("data/fuzz.txt", data, size);
    writeFile("data/inc.txt", data, size);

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
