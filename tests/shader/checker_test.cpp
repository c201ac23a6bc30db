// The shader checker: shaders that hang or exhaust the GL's compiler are
// refused in the checker's process with the reason, compile errors come back
// at the files' lines, and the effect keeps its last good program. Short
// limits come through the seams, so nothing here waits out a real limit.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "checker.h"
#include "fixture.h"

namespace {

// Each case's limits: a hang is met by a short time limit, memory by a small
// memory limit under a time limit it never reaches, however loaded the
// machine.
constexpr double TEST_SECONDS = 3.0;
constexpr double MEMORY_CASE_SECONDS = 60.0;
constexpr uint64_t TEST_MEMORY = uint64_t(256) << 20;
// A hang is refused in whichever stage the time runs out (the first frame,
// unless a loaded machine takes that long to compile it).
constexpr const char* TIME_REFUSAL = "3 s";

const char* const VERTEX = "#version 120\nattribute vec4 fxPosition; void main() { gl_Position = fxPosition; }\n";

// A loop that never ends. Mesa's software GL gives up any loop after 65535
// rounds, so each round here does a thousand sines: the 16 x 16 frame would
// take some 40 s, far past the test's limit.
const char* const ENDLESS = "#version 120\nuniform float t;\n#define S x = sin(x * 1.0001 + 0.3);\n"
                            "#define S10 S S S S S S S S S S\n#define S100 S10 S10 S10 S10 S10 S10 S10 S10 S10 S10\n"
                            "void main() {\n  float x = t;\n"
                            "  while (true) { S100 S100 S100 S100 S100 S100 S100 S100 S100 S100 if (x > 2.0) break; }\n"
                            "  gl_FragColor = vec4(x);\n}\n";

// 61 nested #defines, each twice the one before: 2^60 copies of "x+".
std::string nestedDefines()
{
    std::string s = "#version 120\n#define A0 x+\n";
    for (int i = 1; i <= 60; ++i)
        s += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
    return s + "void main() { float x = 1.0; gl_FragColor = vec4(A60 1.0); }\n";
}

const char* const HUGE_ARRAY =
    "#version 130\nuniform int i;\nvoid main() { float a[100000000]; a[i] = 1.0; gl_FragColor = vec4(a[i / 2]); }\n";

const char* const GOOD = "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";

class CheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setShaderCheckProgram(TESSARY_SHADER_CHECKER);
        setShaderCheckLimits(TEST_SECONDS, TEST_MEMORY);
    }
    void TearDown() override
    {
        setShaderCheckLimits(0, 0);
        setShaderCheckProgram("");
    }
};

TEST_F(CheckerTest, EachOutcomeWithItsReason)
{
    const struct {
        const char* label;
        std::string fragment;
        double seconds;
        eShaderCheck outcome;
        const char* said;   // in the reason, or in the log
    } cases[] = {
        {"a good shader", GOOD, TEST_SECONDS, SHADER_CHECK_PASSED, ""},
        {"an endless loop", ENDLESS, TEST_SECONDS, SHADER_CHECK_REFUSED, TIME_REFUSAL},
        {"a good one after the checker was killed", GOOD, TEST_SECONDS, SHADER_CHECK_PASSED, ""},
        {"61 nested #defines", nestedDefines(), MEMORY_CASE_SECONDS, SHADER_CHECK_REFUSED,
         "takes more than 256 MB to compile"},
        {"an array of 100 million floats", HUGE_ARRAY, MEMORY_CASE_SECONDS, SHADER_CHECK_REFUSED,
         "takes more than 256 MB"},
        {"a syntax error on line 2", "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n", TEST_SECONDS,
         SHADER_CHECK_FRAGMENT, "0:2"},
        {"a function never defined", "#version 120\nvoid f();\nvoid main() { f(); gl_FragColor = vec4(1.0); }\n",
         TEST_SECONDS, SHADER_CHECK_LINK, "f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setShaderCheckLimits(c.seconds, TEST_MEMORY);
        cShaderCheckResult r = checkShader(VERTEX, c.fragment);
        EXPECT_EQ(r.outcome, c.outcome) << r.reason << r.log;
        const std::string& text = c.outcome == SHADER_CHECK_REFUSED ? r.reason : r.log;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
    }
    setShaderCheckLimits(TEST_SECONDS, TEST_MEMORY);
    // The vertex stage is checked too.
    cShaderCheckResult r = checkShader("#version 120\nvoid main() { gl_Position = nothing; }\n", GOOD);
    EXPECT_EQ(r.outcome, SHADER_CHECK_VERTEX) << r.reason;
}

TEST_F(CheckerTest, NoCheckerMeansNothingIsBuilt)
{
    const struct {
        const char* label;
        std::string program;
        const char* said;
    } cases[] = {
        {"missing", "/nonexistent/tessary-shader-check", "could not be started"},
        {"not the checker", "/bin/true", "did not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        setShaderCheckProgram(c.program);
        cShaderCheckResult r = checkShader(VERTEX, GOOD);
        EXPECT_EQ(r.outcome, SHADER_CHECK_UNCHECKED);
        EXPECT_NE(r.reason.find(c.said), std::string::npos) << r.reason;
    }
}

// A host that keeps what effects report.
class cReportingHost : public cShaderHost {
public:
    std::vector<std::string> findings;   // "file:line: text", or "text" at the tag
    void tell(int kind, const cTag*, const char* file, uint32_t line, const char* text) override
    {
        std::string at = file && *file ? std::string(file) + ":" + std::to_string(line) + ": " : "";
        findings.push_back(std::string(kind == FX_ERROR ? "error " : "warning ") + at + text);
    }
    bool holds(const std::string& text) const
    {
        for (const std::string& f : findings)
            if (f.find(text) != std::string::npos)
                return true;
        return false;
    }
};

using tLimits = void (*)(double, double);

class CheckedShaderTest : public ShaderTest {
protected:
    cReportingHost reports;
    tLimits limits = nullptr;

    void SetUp() override
    {
        ShaderTest::SetUp();
        static void* module = dlopen(TESSARY_SHADER_MODULE, RTLD_NOW | RTLD_LOCAL);
        limits = module ? reinterpret_cast<tLimits>(dlsym(module, "shaderCheckLimits")) : nullptr;
        ASSERT_NE(limits, nullptr);
        limits(TEST_SECONDS, double(TEST_MEMORY));
    }
    void TearDown() override
    {
        if (limits)
            limits(0, 0);
        ShaderTest::TearDown();
    }
    cEffect* addReporting(const std::string& file)
    {
        cEffect* e = add({{"fragment", file.c_str()}});
        if (e)
            e->host = &reports;
        return e;
    }
};

// A refused shader is one line naming the file and why, also reported; and
// nothing is built from it.
TEST_F(CheckedShaderTest, RefusedShaderIsNamedAndNothingDrawn)
{
    const struct {
        const char* label;
        std::string text;
        double seconds;
        const char* said;
    } cases[] = {
        {"an endless loop", ENDLESS, TEST_SECONDS, TIME_REFUSAL},
        {"61 nested #defines", nestedDefines(), MEMORY_CASE_SECONDS, "takes more than 256 MB to compile; not used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        limits(c.seconds, double(TEST_MEMORY));
        shaderFile("hang.glsl", c.text);
        cEffect* e = addReporting("hang.glsl");
        ASSERT_NE(e, nullptr);
        // One line naming the file and why, and the same reported at the file.
        const std::string line = "ERROR shader fx: hang.glsl: ";
        const int before = logCount(line);
        EXPECT_NE(e->load(), 0);
        EXPECT_EQ(logCount(line), before + 1) << log();
        const std::string all = log();
        const size_t at = all.rfind(line);
        const std::string said =
            at == std::string::npos ? "" : all.substr(at + line.size(), all.find('\n', at) - at - line.size());
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("; not used"), std::string::npos) << said;
        EXPECT_TRUE(reports.holds("error data/shaders/hang.glsl:0: " + said.substr(0, said.find_last_not_of("\r") + 1)))
            << ::testing::PrintToString(reports.findings);
        fill(0, 0, 0);
        render(e);
        std::vector<uint8_t> pixelsDrawn = pixels(0, 0, host.width, host.height);
        EXPECT_EQ(*std::max_element(pixelsDrawn.begin(), pixelsDrawn.end()), 0) << "something was drawn";
    }
}

// A change to a shader that the checker refuses keeps the last good program
// drawing; compile errors are reported at the file's own line.
TEST_F(CheckedShaderTest, RefusedChangeKeepsTheLastGoodProgram)
{
    namespace fs = std::filesystem;
    const fs::path file = dir.root / "data/shaders/live.glsl";
    auto edit = [&](const std::string& text) {
        fs::file_time_type was = fs::last_write_time(file);
        shaderFile("live.glsl", text);
        fs::last_write_time(file, was + std::chrono::seconds(2));
    };
    const float second = 100.0f;   // the effect looks again once the demo's clock has moved a second
    shaderFile("live.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    cEffect* e = addReporting("live.glsl");
    ASSERT_EQ(e->load(), 0) << log();
    render(e);
    EXPECT_TRUE(near(pixel(80, 60), {255, 0, 0})) << pixel(80, 60);

    limits(MEMORY_CASE_SECONDS, double(TEST_MEMORY));
    edit(nestedDefines());
    fill(0, 0, 0);
    render(e, second);
    EXPECT_TRUE(near(pixel(80, 60), {255, 0, 0})) << pixel(80, 60) << ": the last good program";
    EXPECT_EQ(logCount("live.glsl: takes more than 256 MB to compile"), 1) << log();

    edit("void mainImage(out vec4 c, in vec2 p) {\n  c = vec4(0.0, 1.0, 0.0, 1.0) nonsense;\n}\n");
    render(e, second);
    EXPECT_TRUE(near(pixel(80, 60), {255, 0, 0})) << pixel(80, 60) << ": the last good program";
    EXPECT_EQ(logCount("ERROR shader fx: live.glsl:2: "), 1) << log();
    EXPECT_TRUE(reports.holds("error data/shaders/live.glsl:2: ")) << ::testing::PrintToString(reports.findings);
}

}   // namespace
