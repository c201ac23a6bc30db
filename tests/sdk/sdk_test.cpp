// The effect SDK as a plug-in author meets it: install the build into a
// fresh prefix, build the example plug-in (the installed copy of its sources)
// and modules of other builds (another interface version; the older C++
// string ABI; plain C without the SDK; one that uses every SDK call, linked
// with --no-undefined) as projects of their own against that prefix, find the
// package as CMake projects do, and play the modules in the player.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include "fx/effect.h"
#include "support/fake_host.h"
#include "support/frame_compare.h"
#include "support/gl_window.h"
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

// Three modules in one project: `probe` uses every call the SDK offers a
// plug-in and links with --no-undefined; `oldabi` is built with the older
// libstdc++ string ABI, so std::string and the types that hold one differ in
// size; `plain` is C with only the two exports, built without the SDK.
const char* const CHECKS_PROJECT = R"SRC(cmake_minimum_required(VERSION 3.18)
project(checks_fx LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(Tessary 1 REQUIRED COMPONENTS fx)
add_library(probe_fx MODULE probe.cpp)
target_link_libraries(probe_fx PRIVATE Tessary::fx)
target_link_options(probe_fx PRIVATE -Wl,--no-undefined)
add_library(oldabi_fx MODULE oldabi.cpp)
target_link_libraries(oldabi_fx PRIVATE Tessary::fx)
target_compile_definitions(oldabi_fx PRIVATE _GLIBCXX_USE_CXX11_ABI=0)
add_library(plain_fx MODULE plain.c)
)SRC";
const char* const PROBE_SOURCE = R"SRC(#include <GL/gl.h>
#include <strings.h>
#include <tessary/fx/effect.h>
#include <vector>
namespace {
// A decoder of its own: its vtable needs cFormat's members.
class cFlat : public cFormat {
public:
    int load(cStream*) override { reset(); width = 2; height = 3; bpp = 24; return 0; }
};
class cState : public cRenderState {
public:
    int begin() override { return cRenderState::begin(); }
};
class cProbe : public cEffect {
public:
    cProbe() : table("probe")
    {
        state.setBlend(FX_BLEND_ADD);
        state.setDepth(false, false);
        state.setCull(false);
        renderState = &state;
        speed = table.addFloat("speed", 1, 0, 10, "units per second");
        count = table.addInt("count", 1, 0, 9);
        on = table.addBool("on", true);
        at = table.addVec3("at", {0, 0, 0}, -1, 1);
        tint = table.addVec4("tint", {1, 1, 1, 1}, 0, 1);
        picture = table.addTexture("picture");
        eye = table.addCamera("eye");
        words = table.addText("words", "", 64);
    }
    cEffectParams* params() override { return table.table(); }
    void configure(cTag* tag) override
    {
        table.read(tag, host, name);
        fxReadParams(table.table(), tag, host);
        const char* text = nullptr;
        int32_t i = 0;
        float f = 0;
        vec3f v3{};
        vec4f v4{};
        tag->getString("words", &text);
        tag->getInt("count", &i);
        tag->getFloat("speed", &f);
        tag->getVec3("at", &v3);
        tag->getVec4("tint", &v4);
        fxLog("probe %s: words %s count %d speed %g (%s)", name, words->c_str(), int(i), double(f),
              table.about("speed"));
    }
    int load() override
    {
        fxLog("probe %s: GL_ARB_multitexture %d GL_VERSION_1_3 %d GL_NO_SUCH_EXTENSION %d glActiveTexture %s "
              "glNoSuchFunction %s", name, fxExtensionFlag("GL_ARB_multitexture"), fxExtensionFlag("GL_VERSION_1_3"),
              fxExtensionFlag("GL_NO_SUCH_EXTENSION"), fxEntryPoint("glActiveTexture") ? "found" : "missing",
              fxEntryPoint("glNoSuchFunction") ? "found" : "missing");
        cTag made;
        made.addChild("child")->addParam("a", "1");
        const cTagParam* a = made.children[0]->findParam("A");
        cGLTexture own;
        std::vector<unsigned char> texels(8 * 8 * 3, 255);
        if (own.create(8, 8, 24) == 0) {
            own.upload(texels.data());
            own.bind();
        }
        own.release();
        cTexture* created = host->createTexture(8, 8, 24, false, "probe texture");
        cCamera* camera = host->getCamera("probe camera");
        cFormat* missing = host->loadImage("no such picture.png");
        cFlat flat;
        flat.load(nullptr);
        std::set<std::string> warned;
        cLens lens = fxCameraLens(*camera, name, &warned);
        fxLog("probe %s: tag %s, texture %dx%d, camera fov %g, picture %s, own format %ux%u", name,
              a ? a->value : "-", created->gl.width, created->gl.height, double(lens.fov),
              missing ? "found" : "missing", flat.getWidth(), flat.getHeight());
        delete missing;
        getLog()->print("probe %s: the SDK 1.0 log call still writes", name);
        return 0;
    }
private:
    cState state;
    cParamTable table;
    cEffectParam *speed, *count, *on, *at, *tint, *picture, *eye;
    std::string* words;
};
} // namespace
FX_EXPORT bool hasFX(const char* type) { return type && strcasecmp(type, "probe") == 0; }
FX_EXPORT cEffect* getFX(const char* type) { return hasFX(type) ? new cProbe : nullptr; }
)SRC";
const char* const OLD_ABI_SOURCE = R"SRC(#include <tessary/fx/effect.h>
FX_EXPORT bool hasFX(const char*) { return false; }
FX_EXPORT cEffect* getFX(const char*) { return nullptr; }
)SRC";
const char* const PLAIN_SOURCE = R"SRC(#include <stddef.h>
__attribute__((visibility("default"))) _Bool hasFX(const char* type) { return type && 0; }
__attribute__((visibility("default"))) void* getFX(const char* type) { (void)type; return NULL; }
)SRC";

class SdkInstall : public testing::Test {
protected:
    static inline fs::path root, prefix, exampleModule, otherModule, checksBuild;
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

    // The install every test starts from.
    static std::string prepare()
    {
        exampleModule = root / "example-build/libexample_fx.so";
        otherModule = root / "other-build/libother_fx.so";
        checksBuild = root / "checks-build";
        return step("install", {TESSARY_CMAKE, "--install", TESSARY_BUILD_DIR, "--prefix", prefix.string()});
    }

    // The example and the module of another interface version, built by the
    // tests that use them, once (ctest runs each test in a process of its own).
    static std::string buildExampleAndOther()
    {
        static const std::string error = buildExampleAndOtherNow();
        return error;
    }
    static std::string buildExampleAndOtherNow()
    {
        // The example is built from its installed copy, as an author would.
        fs::path example = root / "example";
        fs::copy(prefix / "share/tessary/example", example, fs::copy_options::recursive);
        std::string error = buildProject(example, root / "example-build");
        if (!error.empty())
            return error;
        writeFile(root / "other/CMakeLists.txt", OTHER_VERSION_PROJECT);
        writeFile(root / "other/other.cpp", OTHER_VERSION_SOURCE);
        return buildProject(root / "other", root / "other-build");
    }

    static std::string buildChecks()
    {
        static const std::string error = buildChecksNow();
        return error;
    }
    static std::string buildChecksNow()
    {
        writeFile(root / "checks/CMakeLists.txt", CHECKS_PROJECT);
        writeFile(root / "checks/probe.cpp", PROBE_SOURCE);
        writeFile(root / "checks/oldabi.cpp", OLD_ABI_SOURCE);
        writeFile(root / "checks/plain.c", PLAIN_SOURCE);
        return buildProject(root / "checks", checksBuild);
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
        "include/tessary/fx/tag.h",      "include/tessary/fx/log.h",
        "include/tessary/fx/params.h",   "include/tessary/fx/extensions.h",
        "lib/cmake/Tessary/TessaryConfigVersion.cmake", "lib/tessary/libfx_basic.so",
    };
    for (const char* f : files)
        EXPECT_TRUE(fs::is_regular_file(prefix / f)) << f;
    // The include folder holds one name, so <tessary/...> is all a plug-in's
    // include path gains.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(prefix / "include"))
        top.push_back(entry.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"tessary"});
    // The bundled demo, file for file.
    int data = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TESSARY_SOURCE_DIR) / "data")) {
        if (!entry.is_regular_file())
            continue;
        fs::path installed = prefix / "share/tessary/data" / fs::relative(entry.path(), fs::path(TESSARY_SOURCE_DIR) / "data");
        EXPECT_EQ(readFile(installed), readFile(entry.path())) << installed;
        data += 1;
    }
    EXPECT_GE(data, 8);
    // Nothing of the host's internals is installed as a header.
    for (const auto& entry : fs::recursive_directory_iterator(prefix / "include/tessary")) {
        std::string name = entry.path().string();
        EXPECT_EQ(name.find("demo/"), std::string::npos) << name;
        EXPECT_EQ(name.find("window.h"), std::string::npos) << name;
        EXPECT_EQ(name.find("plugin.h"), std::string::npos) << name;
        // Nor the host's part of the shared headers: the script reader and
        // its budgets, the log's settings, the camera's host-side operations.
        if (!entry.is_regular_file())
            continue;
        std::string text = readFile(entry.path());
        for (const char* hostOnly : {"TESSARY_HOST", "readChildren", "readParams", "SCRIPT_TREE_BUDGET", "setEnabled",
                                     "setOutputs", "lineCount", "addKey", "void update(float step);"})
            EXPECT_EQ(text.find(hostOnly), std::string::npos) << hostOnly << " in " << name;
    }
}

TEST_F(SdkInstall, HeadersCompileAloneWithoutPlatformHeaders)
{
    // Each header alone, in the public form <tessary/fx/effect.h> with only
    // include/ on the path, and in SDK 1.0's form "fx/effect.h" with
    // include/tessary/ on it, which still works in this version.
    fs::path include = prefix / "include/tessary";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(include)) {
        if (entry.path().extension() != ".h")
            continue;
        std::string header = fs::relative(entry.path(), include).string();
        const struct {
            std::string line;
            fs::path path;
        } forms[] = {
            {"#include <tessary/" + header + ">", prefix / "include"},
            {"#include \"" + header + "\"", include},
        };
        for (const auto& form : forms) {
            SCOPED_TRACE(form.line);
            fs::path source = root / "headers" / (std::to_string(checked) + ".cpp");
            fs::path deps = source;
            deps.replace_extension(".d");
            writeFile(source, form.line + "\n");
            cRunResult r = cProcess::run({"c++", "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I",
                                          form.path.string(), "-MD", "-MF", deps.string(), source.string()},
                                         root.string(), BUILD_SECONDS);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            // Every file the header pulls in is the SDK's own or the C++ library's.
            std::string dependencies = readFile(deps);
            for (const char* banned : {"SDL", "/GL/", "/EGL/", "/GLES", "/X11/", "glad", "glew", "window.h",
                                       "winapi.h", TESSARY_SOURCE_DIR})
                EXPECT_EQ(dependencies.find(banned), std::string::npos) << banned << " in\n" << dependencies;
            checked += 1;
        }
    }
    EXPECT_GE(checked, 16);
}

TEST_F(SdkInstall, HostOnlyOperationsAreNotThereForPlugins)
{
    // What only the player may call does not compile in a plug-in; the
    // first row, which does, shows that the rest fail for the reason named.
    const struct {
        const char* what;
        const char* code;
        bool compiles;
    } cases[] = {
        {"reading what effects read", "void f(cCamera* c, cTag* t) { int32_t i; t->getInt(\"a\", &i); "
                                      "fxLog(\"%g %d\", double(c->fov), i); getLog()->print(\"old\"); }", true},
        {"the camera's path update", "void f(cCamera* c) { c->update(1); }", false},
        {"adding a camera key", "void f(cCamera* c, cTag* t) { c->addKey(t); }", false},
        {"the script reader", "void f(cTag* t) { t->readChildren(nullptr); }", false},
        {"the script reader's params", "void f(cTag* t) { t->readParams(\"\", 0); }", false},
        {"the log's settings", "void f() { getLog()->setEnabled(true); }", false},
        {"the log's fields", "void f() { getLog()->outputs = 0; }", false},
        {"a log of one's own", "cLog own;", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path source = root / "host-only" / (std::to_string(n++) + ".cpp");
        writeFile(source, std::string("#include <tessary/fx/effect.h>\n") + c.code + "\n");
        cRunResult r = cProcess::run({"c++", "-std=c++17", "-fsyntax-only", "-I", (prefix / "include").string(),
                                      source.string()},
                                     root.string(), BUILD_SECONDS);
        EXPECT_EQ(r.exitCode == 0, c.compiles) << r.output;
    }
}

TEST_F(SdkInstall, PackageHasAVersionAndItsComponents)
{
    // find_package as a plug-in project writes it; the major version is the
    // effect interface version.
    const std::string version = std::to_string(FX_INTERFACE_VERSION) + ".";
    const struct {
        const char* call;
        bool found;
        std::string output;
    } cases[] = {
        {"find_package(Tessary 1 REQUIRED)", true, "version=" + version},
        {"find_package(Tessary REQUIRED)", true, "version=" + version},
        {"find_package(Tessary 1.0 REQUIRED COMPONENTS fx audio)", true, "version=" + version},
        {"find_package(Tessary 1 OPTIONAL_COMPONENTS nonsense)", true, "nonsense=FALSE"},
        {"find_package(Tessary 2 REQUIRED)", false, "version: " + version},
        {"find_package(Tessary 0.9 REQUIRED)", false, "version: " + version},
        {"find_package(Tessary 1 REQUIRED COMPONENTS fx nonsense)", false, "no component \"nonsense\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        fs::path project = root / "package" / std::to_string(n++);
        writeFile(project / "CMakeLists.txt",
                  std::string("cmake_minimum_required(VERSION 3.18)\nproject(probe LANGUAGES C)\n") + c.call +
                      "\nmessage(STATUS \"version=${Tessary_VERSION} nonsense=${Tessary_nonsense_FOUND}\")\n");
        cRunResult r = cProcess::run({TESSARY_CMAKE, "-S", project.string(), "-B", (project / "build").string(),
                                      "-DCMAKE_PREFIX_PATH=" + prefix.string()},
                                     root.string(), BUILD_SECONDS);
        EXPECT_EQ(r.exitCode == 0, c.found) << r.output;
        EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    }
}

TEST_F(SdkInstall, PluginNeedsTheSharedSdkLibrary)
{
    ASSERT_EQ(buildExampleAndOther(), "");
    // No static copy of the log or the tag lookups: the module needs the
    // shared library and defines none of its symbols.
    cRunResult needed = cProcess::run({"readelf", "-d", exampleModule.string()}, root.string(), BUILD_SECONDS);
    ASSERT_EQ(needed.exitCode, 0) << needed.output;
    EXPECT_NE(needed.output.find("Shared library: [libtessary_fx.so]"), std::string::npos) << needed.output;

    cRunResult defined =
        cProcess::run({"nm", "-D", "--defined-only", exampleModule.string()}, root.string(), BUILD_SECONDS);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    for (const char* exported : {" T hasFX\n", " T getFX\n", " T fxInterfaceVersion\n", " W fxModuleBuild\n"})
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
    ASSERT_EQ(buildExampleAndOther(), "");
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

TEST_F(SdkInstall, ModulesAreCheckedAsTheyLoad)
{
    ASSERT_EQ(buildChecks(), "");
    // The player reads each module's build record: one built with another
    // C++ string ABI is refused with a line naming what differs; one with no
    // record (plain C, only the two exports) loads with a line saying its
    // build could not be checked; the probe, which uses every SDK call and
    // links with --no-undefined, loads and runs.
    const std::string script = R"(<demo name="checks" width="160" height="120" lockfps="1">
  <loadplugin file="./liboldabi_fx.so"/>
  <loadplugin file="./libplain_fx.so"/>
  <loadplugin file="./libprobe_fx.so"/>
  <add type="probe" name="pr"/>
  <pr words="hello" count="3" speed="2.5"/>
  <draworder effect="pr"/>
  <load/>
  <event time="0.05"><exit/></event>
  <run/>
</demo>
)";
    const std::string refused = "ERROR loadlibrary: ./liboldabi_fx.so was built with other shared types than this "
                                "player: ";
    const std::string unchecked =
        "WARNING loadlibrary: ./libplain_fx.so has no build record (fxModuleBuild): its build could not be checked";
    const std::vector<std::string> probe = {
        "loadlibrary: ./libprobe_fx.so",
        "effect:probe params:8\n",
        "param00 name:speed type:float\n",
        "param01 name:count type:integer\n",
        "param02 name:on type:boolean\n",
        "param03 name:at type:vec3f\n",
        "param04 name:tint type:vec4f\n",
        "param05 name:picture type:texture\n",
        "param06 name:eye type:camera\n",
        "param07 name:words type:text\n",
        "probe pr: words hello count 3 speed 2.5 (units per second)",
    };
    const std::vector<std::string> loaded = {
        "probe pr: GL_ARB_multitexture 1 GL_VERSION_1_3 1 GL_NO_SUCH_EXTENSION -1 glActiveTexture found "
        "glNoSuchFunction missing",
        "probe pr: tag 1, texture 8x8, camera fov 50, picture missing, own format 2x3",
        "probe pr: the SDK 1.0 log call still writes",
    };

    struct {
        const char* what;
        std::string player;
    } players[] = {
        {"the built player", TESSARY_BINARY},
        {"the installed player", (prefix / "bin/tessary").string()},
    };
    for (const auto& p : players) {
        SCOPED_TRACE(p.what);
        fs::path play = root / "play-checks";
        fs::remove_all(play);
        writeFile(play / "data/script.txt", script);
        for (const char* module : {"liboldabi_fx.so", "libplain_fx.so", "libprobe_fx.so"})
            fs::copy_file(checksBuild / module, play / module);

        cRunResult r = cProcess::run({p.player}, play.string(), PLAY_SECONDS,
                                     {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> log = logMessages(readFile(play / "log.txt"));
        auto count = [&](const std::string& message) { return std::count(log.begin(), log.end(), message); };
        auto starting = [&](const std::string& prefix) {
            return std::find_if(log.begin(), log.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
        };

        auto line = starting(refused);
        ASSERT_NE(line, log.end());
        for (const char* named : {"cTexture ", "cCamera ", "C++ library libstdc++ old ABI (this player: libstdc++ "
                                                          "C++11 ABI)"})
            EXPECT_NE(line->find(named), std::string::npos) << named << " in " << *line;
        EXPECT_EQ(count("loadlibrary: ./liboldabi_fx.so"), 0);

        EXPECT_EQ(count("loadlibrary: ./libplain_fx.so"), 1);
        EXPECT_EQ(count(unchecked), 1);
        EXPECT_EQ(starting("WARNING loadlibrary: ./libprobe_fx.so"), log.end());

        EXPECT_NE(std::search(log.begin(), log.end(), probe.begin(), probe.end()), log.end())
            << "the probe's load, listing and configure line, in order";
        EXPECT_NE(std::search(log.begin(), log.end(), loaded.begin(), loaded.end()), log.end())
            << "the probe's load lines, in order";
    }
}

TEST_F(SdkInstall, InstalledPlayerPlaysTheInstalledDemo)
{
    // As the README says: the installed player on the installed demo, its
    // effect libraries found by the bare names the demo gives them. A copy of
    // share/tessary, so the log lands in the scratch folder; the last second.
    fs::path demo = root / "demo";
    fs::copy(prefix / "share/tessary", demo, fs::copy_options::recursive);
    cRunResult r = cProcess::run({(prefix / "bin/tessary").string(), "-C", demo.string(), "--start", "53"},
                                 root.string(), PLAY_SECONDS, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> log = logMessages(readFile(demo / "log.txt"));
    for (const char* library : {"libfx_basic.so", "libfx_shader.so", "libfx_media.so"})
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("loadlibrary: ") + library), 1) << library;
    // The model comes through the installed reader program.
    for (const std::string& message : log)
        EXPECT_EQ(message.find("cannot be read"), std::string::npos) << message;
    for (const std::string& message : log)
        EXPECT_NE(message.rfind("ERROR loadlibrary:", 0), 0u) << message;
    for (const std::string& message : log)
        EXPECT_NE(message.rfind("could not find effect:", 0), 0u) << message;
}

TEST_F(SdkInstall, ConfiguresWithoutTestsForAnInstall)
{
    // The README's SDK steps configure with -DTESSARY_BUILD_TESTS=OFF: what
    // an install needs, and no test or benchmark to build first. CMake's file
    // API lists the targets the configuration made.
    fs::path build = root / "no-tests";
    writeFile(build / ".cmake/api/v1/query/codemodel-v2", "");
    cRunResult r = cProcess::run({TESSARY_CMAKE, "-S", TESSARY_SOURCE_DIR, "-B", build.string(), "-G",
                                  TESSARY_CMAKE_GENERATOR, "-DTESSARY_BUILD_TESTS=OFF"},
                                 root.string(), BUILD_SECONDS);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> replies;
    for (const auto& entry : fs::directory_iterator(build / ".cmake/api/v1/reply"))
        replies.push_back(entry.path().filename().string());
    const struct {
        const char* target;
        bool present;
    } targets[] = {
        {"tessary", true}, {"tessary_fx", true}, {"tessary_audio", true}, {"fx_basic", true},
        {"test_sdk", false}, {"test_demo", false}, {"bench_plugins_demo", false}, {"fxrecord", false},
    };
    for (const auto& t : targets) {
        std::string file = std::string("target-") + t.target + "-";
        bool present = std::any_of(replies.begin(), replies.end(),
                                   [&](const std::string& name) { return name.rfind(file, 0) == 0; });
        EXPECT_EQ(present, t.present) << t.target;
    }
}

TEST_F(SdkInstall, ExampleClearsColourAndDepthAsItPromises)
{
    // clear="1" clears the window's depth too, although the example's render
    // state turns depth writes off: a 3D effect drawn after it starts from a
    // clean depth buffer. The example built from the install, driven the way
    // the render pass drives it.
    ASSERT_EQ(buildExampleAndOther(), "");
    cGLTestWindow<> window(64, 64);
    ASSERT_TRUE(window.ok()) << window.error;
    void* module = dlopen(exampleModule.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto getFX = reinterpret_cast<tGetFX>(dlsym(module, "getFX"));
    ASSERT_NE(getFX, nullptr);
    cFakeHost host;
    host.width = host.height = 64;
    std::unique_ptr<cEffect> spinner(getFX("spinner"));
    ASSERT_NE(spinner, nullptr);
    spinner->host = &host;
    std::snprintf(spinner->name, sizeof spinner->name, "sq");
    cTag tag;
    tag.addParam("clear", "1");
    tag.addParam("size", "0.1");
    spinner->configure(&tag);

    // What an earlier effect left: colour and depth not at their clear values.
    glViewport(0, 0, 64, 64);
    glClearColor(1, 1, 1, 1);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);

    spinner->update(1);
    spinner->renderState->begin();
    spinner->draw();
    if (spinner->renderState->pushed)
        glPopAttrib();

    float depth = 0;
    uint8_t colour[4] = {};
    glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, colour);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    EXPECT_EQ(int(colour[0]) + colour[1] + colour[2], 0);
    // The attributes the render state pushed are back: depth writes on.
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    spinner.reset();
}

// The example, as an author's module, lists its effect with its params.
TEST_F(SdkInstall, ExampleIsListedWithItsParams)
{
    ASSERT_EQ(buildExampleAndOther(), "");
    fs::path list = root / "list";
    fs::create_directories(list);
    fs::copy_file(exampleModule, list / "libexample_fx.so", fs::copy_options::overwrite_existing);
    cRunResult r = cProcess::run({TESSARY_BINARY, "--list-effects", "./libexample_fx.so"}, list.string(), PLAY_SECONDS);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line :
         {"## Effects of ./libexample_fx.so\n", "### `spinner`\n", "| `speed` | float | degrees per second |\n",
          "| `color` | vec4f | red, green, blue, alpha, each 0 to 1 |\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
}

// A texture that a load left bound and enabled does not tint what a plug-in
// draws: the example's orange square stays orange after a red texture.
TEST_F(SdkInstall, ExampleDrawsItsOwnColourAfterATextureWasLoaded)
{
    ASSERT_EQ(buildExampleAndOther(), "");
    fs::path play = root / "texturing";
    fs::remove_all(play);
    std::string red = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x08\0\x08\0\x18\0", 18);
    for (int i = 0; i < 64; ++i)
        red += std::string("\0\0\xff", 3);   // blue, green, red
    writeFile(play / "data/textures/red.tga", red);
    writeFile(play / "data/t.txt", R"(<demo width="64" height="64">
<loadplugin file="./libexample_fx.so"/>
<texture mode="load" filename="red.tga"/>
<add type="spinner" name="sq"/>
<sq color="1,0.5,0,1" speed="0" size="0.5" clear="1"/>
<draworder effect="sq"/>
<load/>
<event time="0.04"><exit/></event>
<run/>
</demo>
)");
    fs::copy_file(exampleModule, play / "libexample_fx.so");
    cRunResult r = cProcess::run({TESSARY_BINARY, "--render", "out/", "t.txt"}, play.string(), PLAY_SECONDS);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    cImage frame = loadPNG(play / "out/frame00000.png");
    ASSERT_EQ(frame.width, 64) << r.output;
    const uint8_t* centre = &frame.rgb[(32 * 64 + 32) * 3];
    EXPECT_EQ(int(centre[0]), 255);
    EXPECT_NEAR(int(centre[1]), 128, 2);
    EXPECT_EQ(int(centre[2]), 0);
}

} // namespace
