// player_run.h - the built player run on scripts in a scratch folder, and
// the findings it prints.
#pragma once
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"

// Copies the bundled demo's data (scripts, pictures, music) into the folder.
inline void copyBundledData(const cTempDir& dir)
{
    std::filesystem::copy(std::string(TESSARY_SOURCE_DIR) + "/data", dir.root / "data",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// Runs the player in the folder, headless and silent unless env says else.
inline cRunResult runTessary(const cTempDir& dir, const std::vector<std::string>& args,
                             std::vector<std::string> env = {})
{
    std::vector<std::string> argv = {TESSARY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    bool audioSet = false;
    for (const std::string& e : env)
        audioSet = audioSet || e.rfind("SDL_AUDIODRIVER=", 0) == 0;
    if (!audioSet)
        env.push_back("SDL_AUDIODRIVER=dummy");
    return cProcess::run(argv, dir.root.string(), 120, env);
}

// The lines of an output that are findings: "file:line: warning: ..." or
// "file: error: ...", in the order printed.
inline std::vector<std::string> findings(const std::string& output)
{
    static const std::regex finding(R"(^[^ :]+(:\d+)?: (warning|error): .*)");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, finding))
            lines.push_back(line);
    return lines;
}

inline size_t countOf(const std::vector<std::string>& lines, const std::string& start)
{
    size_t n = 0;
    for (const std::string& line : lines)
        n += line.compare(0, start.size(), start) == 0;
    return n;
}
