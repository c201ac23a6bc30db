// The bundled model, clip and texture, and the media tests' own files, are
// what the generator makes: running it again gives them byte for byte.
#include <cstdlib>

#include "fixture.h"

namespace {

// A file that cannot be opened reads as an empty string, not as an error, so callers have to tell
// the two apart.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(MediaData, IsWhatTheGeneratorMakes)
{
    cTempDir dir;
    std::string command = std::string(TESSARY_MAKE_DATA) + " made > made.txt && " + TESSARY_MAKE_DATA +
                          " --cases cases > cases.txt";
    // The paths are relative and read back under dir, so the command relies on cTempDir being the
    // working folder. With && a failure of either run fails the test.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* file : {"scenes/beacon.gltf", "scenes/beacon.bin", "videos/signal.mkv", "textures/panel.png", "textures/radar.png"}) {
        SCOPED_TRACE(file);
        std::string made = dir.read(std::string("made/") + file);
        // Guards the comparison below, in which two missing files would be equal.
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == fileBytes(std::string(TESSARY_SOURCE_DIR) + "/data/" + file))
            << "data/" << file << " differs: run build/tools/make_data data";
    }
    size_t compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.root / "cases")) {
        if (!entry.is_regular_file())
            continue;
        std::filesystem::path relative = std::filesystem::relative(entry.path(), dir.root / "cases");
        SCOPED_TRACE(relative.string());
        EXPECT_TRUE(fileBytes(entry.path()) == fileBytes(mediaFiles() / relative))
            << "run build/tools/make_data --cases tests/media/files";
        ++compared;
    }
    // Without a minimum the loop would also pass on an empty cases folder.
    EXPECT_GT(compared, 40u);
}

} // namespace
