// The bundled pictures and music are what the generator makes: running it
// again gives the committed files byte for byte.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fixture.h"

namespace {

TEST(BundledData, IsWhatTheGeneratorMakes)
{
    cTempDir dir;
    std::string command = std::string(TESSARY_MAKE_DATA) + " made > made.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const char* files[] = {"music/tessary.xm", "music/chime.ogg",     "textures/checker.tga", "textures/glow.tga",
                           "textures/sky.png", "textures/emblem.png", "sync/demo.rocket", "shaders/trail.json"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        std::string made = dir.read(std::string("made/") + file);
        std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/data/" + file, std::ios::binary);
        std::string committed((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == committed) << "data/" << file << " differs: run build/tools/make_data data";
    }
}

} // namespace
