// fixture.h - shared pieces of the media tests: the test files (made by
// `make_data --cases tests/media/files`) laid out as a demo's data folder,
// the media effect library opened with dlopen as the player opens it, and
// the plug-in tests' GL window, fake host and helpers (plugins/fixture.h,
// whose module is the basic effect library: an `image` effect shows a
// video's texture by name).
#pragma once
#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plugins/fixture.h"

inline const std::filesystem::path& mediaFiles()
{
    static const std::filesystem::path files = std::filesystem::path(TESSARY_TEST_DIR) / "media" / "files";
    return files;
}

// The test files as data/scenes/ and data/videos/ of the working folder.
inline void layMediaFiles()
{
    namespace fs = std::filesystem;
    fs::create_directories("data");
    if (!fs::exists("data/scenes"))
        fs::create_directory_symlink(mediaFiles() / "models", "data/scenes");
    if (!fs::exists("data/videos"))
        fs::create_directory_symlink(mediaFiles() / "videos", "data/videos");
}

// The rows of a folder's expected.txt: a file name and what it gives, one a
// line; '#' starts a comment line.
inline std::vector<std::pair<std::string, std::string>> expectedRows(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::ifstream in(mediaFiles() / folder / "expected.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, outcome;
        fields >> file;
        std::getline(fields >> std::ws, outcome);
        rows.emplace_back(file, outcome);
    }
    return rows;
}

struct cMediaModule {
    void* handle = nullptr;
    tGetFX getFX = nullptr;

    static cMediaModule& get()
    {
        static cMediaModule module;
        if (!module.handle) {
            module.handle = dlopen(TESSARY_MEDIA_MODULE, RTLD_NOW | RTLD_LOCAL);
            if (module.handle)
                module.getFX = reinterpret_cast<tGetFX>(dlsym(module.handle, "getFX"));
        }
        return module;
    }
};

// Effect tests with the test files in the data folder; add() makes basic
// effects, addMedia() media ones, both driven as the render pass drives them.
class MediaEffectTest : public EffectTest {
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        ASSERT_NE(cMediaModule::get().handle, nullptr) << dlerror();
        layMediaFiles();
        host.offline = true;   // loads are waited for, as a render waits; live play is tested on its own
    }

    cEffect* addMedia(const char* type, const std::vector<std::pair<const char*, const char*>>& params = {})
    {
        return make(cMediaModule::get().getFX, type, params);
    }

    // The texel at the middle of a texture, read back from GL.
    static cRGB texel(const cTexture* t)
    {
        std::vector<uint8_t> back(size_t(t->gl.width) * size_t(t->gl.height) * 4);
        glBindTexture(GL_TEXTURE_2D, t->gl.id);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        size_t at = (size_t(t->gl.height / 2) * size_t(t->gl.width) + size_t(t->gl.width / 2)) * 4;
        return {back[at], back[at + 1], back[at + 2]};
    }

    cTexture* texture(const char* name)
    {
        for (auto& t : host.textures)
            if (strcasecmp(t->name, name) == 0)
                return t.get();
        return nullptr;
    }
};

// The frame number a test clip's colour tells: red (i % 16) * 16 + 8,
// green (i / 16) * 16 + 8, blue 200 (-1 when the colour is not of a frame).
inline int frameOf(const cRGB& c)
{
    if (std::abs(c.b - 200) > 12)
        return -1;
    return int(std::lround((c.r - 8) / 16.0)) + 16 * int(std::lround((c.g - 8) / 16.0));
}
