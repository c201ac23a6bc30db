// The effect SDK as a plug-in author meets it: install the build into a
// fresh prefix, build the example plug-in (the installed copy of its sources)
// and a module reporting another interface version as projects of their own
// against that prefix, and play them in the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Generous limits: the machine may be busy with other tests.
constexpr double BUILD_SECONDS = 240;
constexpr double PLAY_SECONDS = 60;

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A module that reports an interface version other than the player's.
const char* const OTHER_VERSION_PROJECT = R"(cmake_minimum_required(VERSION 3.18)
project(other_version_fx LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(Tessary REQUIRED)
add_library(other_fx MODULE other.cpp)
target_link_libraries(other_fx PRIVATE Tessary::fx)
)";
const char* const OTHER_VERSION_SOURCE = R"(#include "fx/effect.h"
FX_EXPORT bool hasFX(const char*) { return true; }
FX_EXPORT cEffect* getFX(const char*) { return nullptr; }
FX_EXPORT uint32_t fxInterfaceVersion() { return FX_INTERFACE_VERSION + 1; }
)";

class SdkInstall : public testing::Test {
protected:
    static inline fs::path root, prefix, exampleModule, otherModule;
    static inline std::string setupError;

    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/tessary-sdk-XXXXXX";
        root = mkdtemp(pattern);
        prefix = root / "prefix";
        setupError = prepare();
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs one step of the preparation; the error text names it, or is empty.
    static std::string step(const std::string& what, const std::vector<std::string>& argv)
    {
        cRunResult r = cProcess::run(argv, root.string(), BUILD_SECONDS);
        if (r.exitCode == 0)
            return std::string();
        return what + (r.timedOut ? " timed out" : " failed") + ":\n" + r.output;
    }

    // Configures and builds a CMake project against the installed prefix.
    static std::string buildProject(const fs::path& source, const fs::path& build)
    {
        std::string error = step("configure " + source.filename().string(),
                                 {TESSARY_CMAKE, "-S", source.string(), "-B", build.string(), "-G",
                                  TESSARY_CMAKE_GENERATOR, "-DCMAKE_PREFIX_PATH=" + prefix.string()});
        if (error.empty())
            error = step("build " + source.filename().string(), {TESSARY_CMAKE, "--build", build.string()});
        return error;
    }

    static std::string prepare()
    {
        std::string error =
            step("install", {TESSARY_CMAKE, "--install", TESSARY_BUILD_DIR, "--prefix", prefix.string()});
        if (!error.empty())
            return error;
        // The example is built from its installed copy, as an author would.
        fs::path example = root / "example";
        fs::copy(prefix / "share/tessary/example", example, fs::copy_options::recursive);
        error = buildProject(example, root / "example-build");
        if (!error.empty())
            return error;
        writeFile(root / "other/CMakeLists.txt", OTHER_VERSION_PROJECT);
        writeFile(root / "other/other.cpp", OTHER_VERSION_SOURCE);
        error = buildProject(root / "other", root / "other-build");
        exampleModule = root / "example-build/libexample_fx.so";
        otherModule = root / "other-build/libother_fx.so";
        return error;
    }

    void SetUp() override { ASSERT_EQ(setupError, ""); }
};

TEST_F(SdkInstall, LaysOutHeadersLibrariesPackageAndExample)
{
    const char* const files[] = {
        "include/tessary/fx/effect.h",   "include/tessary/fx/host.h",
        "include/tessary/fx/resources.h", "include/tessary/fx/format.h",
        "include/tessary/script/script.h", "include/tessary/app/log.h",
        "lib/libtessary_fx.so",          "lib/libtessary_audio.so",
        "lib/cmake/Tessary/TessaryConfig.cmake", "lib/cmake/Tessary/TessaryTargets.cmake",
        "share/tessary/example/CMakeLists.txt",  "share/tessary/example/example.cpp",
    };
    for (const char* f : files)
        EXPECT_TRUE(fs::is_regular_file(prefix / f)) << f;
    // Nothing of the host's internals is installed as a header.
    for (const auto& entry : fs::recursive_directory_iterator(prefix / "include/tessary")) {
        std::string name = entry.path().string();
        EXPECT_EQ(name.find("demo/"), std::string::npos) << name;
        EXPECT_EQ(name.find("window.h"), std::string::npos) << name;
        EXPECT_EQ(name.find("plugin.h"), std::string::npos) << name;
    }
}

TEST_F(SdkInstall, HeadersCompileAloneWithoutPlatformHeaders)
{
    fs::path include = prefix / "include/tessary";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(include)) {
        if (entry.path().extension() != ".h")
            continue;
        std::string header = fs::relative(entry.path(), include).string();
        SCOPED_TRACE(header);
        fs::path source = root / "headers" / (std::to_string(checked) + ".cpp");
        fs::path deps = source;
        deps.replace_extension(".d");
        writeFile(source, "#include \"" + header + "\"\n");
        cRunResult r = cProcess::run({"c++", "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I",
                                      include.string(), "-MD", "-MF", deps.string(), source.string()},
                                     root.string(), BUILD_SECONDS);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Every file the header pulls in is the SDK's own or the C++ library's.
        std::string dependencies = readFile(deps);
        for (const char* banned : {"SDL", "/GL/", "/EGL/", "/GLES", "/X11/", "glad", "glew", "window.h", "winapi.h",
                                   TESSARY_SOURCE_DIR})
            EXPECT_EQ(dependencies.find(banned), std::string::npos) << banned << " in\n" << dependencies;
        checked += 1;
    }
    EXPECT_GE(checked, 8);
}

TEST_F(SdkInstall, PluginNeedsTheSharedSdkLibrary)
{
    // No static copy of the log or the tag lookups: the module needs the
    // shared library and defines none of its symbols.
    cRunResult needed = cProcess::run({"readelf", "-d", exampleModule.string()}, root.string(), BUILD_SECONDS);
    ASSERT_EQ(needed.exitCode, 0) << needed.output;
    EXPECT_NE(needed.output.find("Shared library: [libtessary_fx.so]"), std::string::npos) << needed.output;

    cRunResult defined =
        cProcess::run({"nm", "-D", "--defined-only", exampleModule.string()}, root.string(), BUILD_SECONDS);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    for (const char* exported : {" T hasFX\n", " T getFX\n", " T fxInterfaceVersion\n"})
        EXPECT_NE(defined.output.find(exported), std::string::npos) << exported << defined.output;
    for (const char* shared : {"getLog", "_ZN4cLog", "_ZNK4cTag", "_ZN4cTag", "fxReadParams", "12cRenderState5begin"})
        EXPECT_EQ(defined.output.find(shared), std::string::npos) << shared << defined.output;

    // The installed player finds its libraries beside it.
    cRunResult ldd = cProcess::run({"ldd", (prefix / "bin/tessary").string()}, root.string(), BUILD_SECONDS);
    const std::string mark = "libtessary_fx.so => ";
    size_t at = ldd.output.find(mark);
    ASSERT_NE(at, std::string::npos) << ldd.output;
    at += mark.size();
    fs::path found = ldd.output.substr(at, ldd.output.find(' ', at) - at);
    EXPECT_EQ(fs::weakly_canonical(found), fs::canonical(prefix / "lib/libtessary_fx.so")) << ldd.output;
}

TEST_F(SdkInstall, ExamplePlaysInThePlayer)
{
    // A script as an author writes it: the module beside the script's folder,
    // named by a "./" path (a bare name is looked for beside the player).
    const std::string script = R"(<demo name="sdk" width="320" height="240" lockfps="1">
  <loadplugin file="./libother_fx.so"/>
  <loadplugin file="./libexample_fx.so"/>
  <add type="spinner" name="sq"/>
  <sq color="1,0.5,0,1" speed="90" size="0.25" clear="1"/>
  <draworder effect="sq"/>
  <load/>
  <event time="0.1"><exit/></event>
  <run/>
</demo>
)";
    const std::vector<std::string> listing = {
        "effect:spinner params:4\n",
        "param00 name:color type:vec4f\n",
        "param01 name:speed type:float\n",
        "param02 name:size type:float\n",
        "param03 name:clear type:boolean\n",
        "spinner sq: color 1.00,0.50,0.00,1.00 speed 90.0 size 0.25 clear 1",
    };
    const std::string refused = "ERROR loadlibrary: ./libother_fx.so was built for effect interface version 2, "
                                "this player has version 1";
    // With lockfps 1 every frame advances the clock by 0.01 s.
    const std::string firstFrame = "spinner sq: first frame at 0.01 s in 320x240";

    struct {
        const char* what;
        std::string player;
    } players[] = {
        {"the built player", TESSARY_BINARY},
        {"the installed player", (prefix / "bin/tessary").string()},
    };
    for (const auto& p : players) {
        SCOPED_TRACE(p.what);
        fs::path play = root / "play";
        fs::remove_all(play);
        writeFile(play / "data/script.txt", script);
        fs::copy_file(exampleModule, play / "libexample_fx.so");
        fs::copy_file(otherModule, play / "libother_fx.so");

        cRunResult r = cProcess::run({p.player}, play.string(), PLAY_SECONDS,
                                     {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> log = logMessages(readFile(play / "log.txt"));
        auto at = [&](const std::string& message) {
            return std::find(log.begin(), log.end(), message) - log.begin();
        };
        auto count = [&](const std::string& message) { return std::count(log.begin(), log.end(), message); };

        EXPECT_EQ(count(refused), 1);
        EXPECT_EQ(count("loadlibrary: ./libother_fx.so"), 0);
        EXPECT_EQ(count("loadlibrary: ./libexample_fx.so"), 1);
        auto listed = std::search(log.begin(), log.end(), listing.begin(), listing.end());
        EXPECT_NE(listed, log.end()) << "the add listing and the configure line, in order";
        EXPECT_LT(at(refused), at("loadlibrary: ./libexample_fx.so"));
        EXPECT_LT(at("loadlibrary: ./libexample_fx.so"), listed - log.begin());
        // The effect's own line from draw reached the player's log: one log.
        EXPECT_EQ(count(firstFrame), 1);
        EXPECT_LT(at("Loading effect  0:[sq][spinner]"), at(firstFrame));
        EXPECT_LT(at(firstFrame), std::ptrdiff_t(log.size()));
    }
}

} // namespace
