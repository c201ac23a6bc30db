// demo_data.h - the bundled demo's files in a test's scratch folder: its
// scripts copied into data/ (a test writes its own top script beside them),
// its pictures, music, shaders, model and clip linked from the source tree.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

inline void layBundledData(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const fs::path source = fs::path(TESSARY_SOURCE_DIR) / "data";
    fs::create_directories(folder / "data");
    for (const char* file : {"demo.txt", "script.txt", "render.txt"})
        fs::copy_file(source / file, folder / "data" / file, fs::copy_options::overwrite_existing);
    for (const char* sub : {"textures", "music", "shaders", "scenes", "videos", "sync"})
        fs::create_directory_symlink(source / sub, folder / "data" / sub);
}

// The messages of a log that tell of a fault in the script or a file: an
// error of the player, the reader or the music, a bad effect param, an
// effect or file not found. A clean run of the bundled demo has none.
inline std::vector<std::string> faultMessages(const std::string& log)
{
    std::vector<std::string> faults;
    for (const std::string& m : logMessages(log)) {
        bool fault = m.compare(0, 5, "ERROR") == 0 || m.compare(0, 9, "XML Error") == 0 ||
                     m.find(": param ") != std::string::npos || m.find("could not find") != std::string::npos ||
                     m.find("cannot") != std::string::npos || m.find("not found") != std::string::npos;
        if (fault)
            faults.push_back(m);
    }
    return faults;
}

// The lines of the player's standard output that report a fault (the file
// lookup, the texture checks, the image loaders and the reader print there).
inline std::vector<std::string> faultLines(const std::string& output)
{
    std::vector<std::string> faults;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (line.find("rror") != std::string::npos || line.find("Warning") != std::string::npos ||
            line.find("ILLEGAL") != std::string::npos)
            faults.push_back(line);
        start = end + 1;
    }
    return faults;
}
