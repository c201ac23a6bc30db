// tessary --list-effects: the committed reference is what the player prints,
// and the effects of a library come with their declared params.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diag/player_run.h"

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// After a change to the vocabulary or to an effect's params:
//   build/tessary --list-effects > docs/reference.md
TEST(Reference, TheCommittedReferenceIsWhatThePlayerPrints)
{
    cTempDir dir;
    cRunResult run = runTessary(dir, {"--list-effects"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string committed = readFile(std::string(TESSARY_SOURCE_DIR) + "/docs/reference.md");
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(run.output, committed) << "docs/reference.md differs from tessary --list-effects";
    EXPECT_FALSE(dir.exists("log.txt"));
}

TEST(Reference, ALibraryListsItsEffectsAndTheirParams)
{
    cTempDir dir;
    cRunResult run = runTessary(dir, {"--list-effects", "libfx_basic.so"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("## Effects of libfx_basic.so\n", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("## Commands"), std::string::npos);
    // Type codes as the SDK names them, and "text" for the library's code 7.
    for (const char* row : {"| `texture` | texture | ", "| `camera` | camera | ", "| `color` | vec4f | ",
                            "| `pos` | vec3f | ", "| `p` | integer | ", "| `gradient` | boolean | ",
                            "| `fade` | float | ", "| `text` | text | "})
        EXPECT_NE(run.output.find(row), std::string::npos) << row;
}

// Every bundled library is in the reference, and lists on its own, each
// param with a line on it.
TEST(Reference, EveryBundledLibraryListsItsEffects)
{
    const struct {
        const char* library;
        std::vector<std::string> rows;
    } libraries[] = {
        {"libfx_basic.so", {"### `musicplay`", "| `volume` | float | a factor on its loudness, 0 to 4 |"}},
        {"libfx_shader.so",
         {"### `shader`", "iResolution (vec3, the viewport in pixels, 1)", "@previous (this effect's own output",
          "| `fragment` | text | the fragment shader: a GLSL file under data/shaders/ |", "| `u_*` | text | u_NAME: ",
          "| `channel0` | text | iChannel0: "}},
        {"libfx_media.so",
         {"### `model`", "### `video`", "| `rotation` | vec3f | its turn around x, y, z, in degrees |",
          "| `start` | float | the demo time, in seconds, where the clip's time 0 falls |"}},
    };
    cTempDir dir;
    cRunResult whole = runTessary(dir, {"--list-effects"});
    ASSERT_EQ(whole.exitCode, 0) << whole.output;
    for (const auto& l : libraries) {
        SCOPED_TRACE(l.library);
        cRunResult run = runTessary(dir, {"--list-effects", l.library});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(whole.output.find("\n" + run.output), std::string::npos) << "the whole reference holds it";
        for (const std::string& row : l.rows)
            EXPECT_NE(run.output.find(row), std::string::npos) << row;
        // No param goes without its line.
        EXPECT_EQ(run.output.find(" |  |\n"), std::string::npos) << run.output;
    }
}

TEST(Reference, LibrariesThatCannotBeListedAreNamed)
{
    cTempDir dir;
    // A module of the tests, which offers effects but does not list them.
    std::filesystem::copy_file(std::string(TESSARY_BUILD_DIR) + "/tests/fxrecord.so", dir.root / "fxrecord.so");
    struct {
        const char* library;
        const char* message;
    } cases[] = {
        {"libfx_nothere.so", "tessary: effect library libfx_nothere.so cannot be loaded: "},
        {"./fxrecord.so", "tessary: effect library ./fxrecord.so lists no effect types (it has no fxEffectTypes "
                          "export)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        cRunResult run = runTessary(dir, {"--list-effects", c.library});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
    }
}

} // namespace
