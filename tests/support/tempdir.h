// tempdir.h - a scratch working folder for tests that read or write files.
//
// cTempDir makes a fresh folder under /tmp, makes it the working directory
// (data files resolve relative to it, log.txt lands in it) and creates data/.
// On destruction it restores the previous working directory and removes the
// folder with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class cTempDir {
public:
    cTempDir()
    {
        char pattern[] = "/tmp/tessary-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            std::abort();
        root = made;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
        std::filesystem::create_directories(root / "data");
    }
    ~cTempDir()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    cTempDir(const cTempDir&) = delete;
    cTempDir& operator=(const cTempDir&) = delete;

    // Writes a file relative to the scratch folder, creating its folders.
    void write(const std::string& relative, const std::string& bytes) const
    {
        std::filesystem::path p = root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string read(const std::string& relative) const
    {
        std::ifstream in(root / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(root / relative); }

    std::filesystem::path root;

private:
    std::filesystem::path previous;
};
