// The source folders include one another without a circle, so that each can
// be built and understood on top of those below it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const FOLDERS[] = {"app", "script", "demo", "fx", "scene", "platform", "image", "sync"};

// folder -> the other folders its sources include, with one file that does.
std::map<std::string, std::map<std::string, std::string>> folderIncludes()
{
    std::map<std::string, std::map<std::string, std::string>> graph;
    const std::set<std::string> known(std::begin(FOLDERS), std::end(FOLDERS));
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    for (const char* folder : FOLDERS) {
        graph[folder];
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(TESSARY_SOURCE_DIR) / folder)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp")
                continue;
            // The example plug-in is a project of its own, outside the host.
            if (entry.path().string().find("/fx/example/") != std::string::npos)
                continue;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch m;
            while (std::getline(in, line))
                if (std::regex_search(line, m, include) && m[1] != folder && known.count(m[1]))
                    graph[folder].emplace(m[1], entry.path().lexically_relative(TESSARY_SOURCE_DIR).string());
        }
    }
    return graph;
}

TEST(Layout, TheFoldersIncludeEachOtherWithoutACircle)
{
    auto graph = folderIncludes();
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string circle;
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        state[folder] = 1;
        path.push_back(folder);
        for (const auto& [next, file] : graph[folder]) {
            if (!circle.empty())
                break;
            if (state[next] == 1) {
                for (const auto& step : path)
                    circle += step + " -> ";
                circle += next + " (" + file + ")";
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[folder] = 2;
    };
    for (const char* folder : FOLDERS)
        if (state[folder] == 0 && circle.empty())
            visit(folder);
    EXPECT_EQ(circle, "");
}

} // namespace
