// What the shader effect tells the demo maker through the host's findings
// channel (beside its log lines): missing and refused files, u_* params the
// shader cannot take, unknown channels; and thousands of u_* params.
#include <filesystem>

#include "fixture.h"

namespace {

const char* const PLAIN = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";

// Each mistake: the finding's kind, where it stands (the tag, or a line of
// a file) and words of its text; the shader draws or not as the mistake
// allows.
TEST_F(ShaderTest, MistakesAreToldAtTheTagThatMadeThem)
{
    const std::string big = std::string(PLAIN) + "// " + std::string(2 << 20, 'x');
    const struct {
        const char* label;
        std::string fragment;   // written as f.glsl unless empty
        tParams params;
        int kind;
        const char* file;   // the finding's file, empty: at the tag
        const char* text;
        bool loads;
    } cases[] = {
        {"a missing file",
         "",
         {{"fragment", "nothere.glsl"}},
         FX_ERROR,
         "",
         "fragment: couldn't find data/shaders/nothere.glsl",
         false},
        {"a file over the budget", big, {}, FX_ERROR, "", "more than the 1 MB a shader may have", false},
        {"a missing vertex file",
         PLAIN,
         {{"vertex", "none.vert"}},
         FX_ERROR,
         "",
         "vertex: couldn't find data/shaders/none.vert",
         false},
        {"no mainImage or main",
         "vec4 shade() { return vec4(1.0); }\n",
         {},
         FX_ERROR,
         "data/shaders/f.glsl",
         "defines neither mainImage nor main",
         false},
        {"an unknown channel",
         PLAIN,
         {{"channel1", "@musik"}},
         FX_ERROR,
         "",
         "channel1: unknown channel @musik",
         false},
        {"@music without music", PLAIN, {{"channel0", "@music"}}, FX_WARNING, "", "@music needs the music file", true},
        {"a value that is no number",
         "uniform float u_speed;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(u_speed); }\n",
         {{"u_speed", "fast"}},
         FX_WARNING,
         "",
         "param u_speed=\"fast\" is not a list of 1 to 4 numbers",
         true},
        {"a number with text after it",
         "uniform vec2 u_at;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(u_at, 0.0, 1.0); }\n",
         {{"u_at", "1,2px"}},
         FX_WARNING,
         "",
         "param u_at=\"1,2px\" is not a list",
         true},
        {"a param the shader does not declare",
         PLAIN,
         {{"u_glow", "0.5"}},
         FX_WARNING,
         "",
         "param u_glow: f.glsl declares no uniform u_glow",
         true},
        {"fewer numbers than the uniform takes",
         "uniform vec3 u_tint;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(u_tint, 1.0); }\n",
         {{"u_tint", "1,0.5"}},
         FX_WARNING,
         "",
         "param u_tint gives 2 numbers for a shader uniform of 3",
         true},
        {"a uniform of another type",
         "uniform int u_n;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(float(u_n)); }\n",
         {{"u_n", "3"}},
         FX_WARNING,
         "",
         "param u_n: the shader's uniform is not a float",
         true},
        {"five numbers",
         "uniform vec4 u_v;\nvoid mainImage(out vec4 c, in vec2 p) { c = u_v; }\n",
         {{"u_v", "1,2,3,4,5"}},
         FX_WARNING,
         "",
         "param u_v has 5 numbers",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(dir.root / "data/shaders");
        host.findings.clear();
        if (!c.fragment.empty())
            shaderFile("f.glsl", c.fragment);
        tParams params = c.params;
        if (std::string(params.empty() ? "" : params[0].first) != "fragment")
            params.insert(params.begin(), {"fragment", "f.glsl"});
        cEffect* e = add(params);
        EXPECT_EQ(e->load() == 0, c.loads) << log();
        render(e);
        std::vector<cFinding> told = host.told(c.text);
        ASSERT_EQ(told.size(), 1u) << (host.findings.empty() ? "nothing told" : host.findings[0].text);
        EXPECT_EQ(told[0].kind, c.kind);
        EXPECT_EQ(told[0].tag, lastTag);
        EXPECT_EQ(told[0].file, c.file);
        EXPECT_EQ(told[0].line, 0u);
        for (const cFinding& f : host.findings)
            EXPECT_EQ(f.kind == FX_ERROR, c.kind == FX_ERROR) << "also told: " << f.text;
    }
    // A good shader with fitting params tells nothing.
    host.findings.clear();
    shaderFile("f.glsl", "uniform vec3 u_tint;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(u_tint, 1.0); }\n");
    cEffect* good = add({{"fragment", "f.glsl"}, {"u_tint", "1, 0.5 ,0.25"}});
    ASSERT_EQ(good->load(), 0);
    render(good);
    EXPECT_TRUE(host.findings.empty()) << host.findings[0].text;
    EXPECT_TRUE(near(pixel(80, 60), {255, 128, 64})) << pixel(80, 60);
}

// A later tag's param is told at that tag; the file's fault at the tag that
// named the file.
TEST_F(ShaderTest, FindingsStandAtTheTagThatGaveTheParam)
{
    cEffect* e = add({{"fragment", "gone.glsl"}});
    const cTag* named = lastTag;
    EXPECT_NE(e->load(), 0);
    shaderFile("here.glsl", "uniform float u_speed;\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(u_speed); }\n");
    configure(e, {{"u_speed", "slow"}});
    const cTag* later = lastTag;
    configure(e, {{"fragment", "here.glsl"}});
    render(e);
    ASSERT_EQ(host.told("couldn't find data/shaders/gone.glsl").size(), 1u);
    EXPECT_EQ(host.told("couldn't find data/shaders/gone.glsl")[0].tag, named);
    ASSERT_EQ(host.told("u_speed=\"slow\"").size(), 1u);
    EXPECT_EQ(host.told("u_speed=\"slow\"")[0].tag, later);
    EXPECT_TRUE(logHas("effect fx: shader here.glsl ready")) << log();
}

// Thousands of u_* params: each lands on its uniform, and the ones the
// shader lacks are told one by one up to a limit, then counted.
TEST_F(ShaderTest, ThousandsOfParamsBindAndUndeclaredOnesAreCounted)
{
    const int declared = 1000, extra = 2000;
    const int named = 20;   // told one by one, then counted
    std::string source = ENCODE_GLSL;
    for (int i = 0; i < declared; ++i)
        source += "uniform float u_" + std::to_string(i) + ";\n";
    source += "void mainImage(out vec4 c, in vec2 p) {\n  float sum = 0.0;\n";
    for (int i = 0; i < declared; ++i)
        source += "  sum += u_" + std::to_string(i) + ";\n";
    source += "  float v = p.x < 1.0 ? u_0 : p.x < 2.0 ? u_500 : p.x < 3.0 ? u_999 : sum / 1000.0;\n"
              "  c = vec4(encode(v), 0.0, 1.0);\n}\n";
    shaderFile("many.glsl", source);
    std::vector<std::string> names, values;
    for (int i = 0; i < declared + extra; ++i) {
        names.push_back("u_" + std::to_string(i));
        values.push_back(std::to_string(double(i % 1000) / 1000.0));
    }
    tParams params = {{"fragment", "many.glsl"}};
    for (size_t i = 0; i < names.size(); ++i)
        params.push_back({names[i].c_str(), values[i].c_str()});
    cEffect* e = add(params);
    ASSERT_EQ(e->load(), 0) << log();
    render(e);
    EXPECT_NEAR(decode(pixel(0, 0)), 0.0, 2e-4);
    EXPECT_NEAR(decode(pixel(1, 0)), 0.5, 2e-4);
    EXPECT_NEAR(decode(pixel(2, 0)), 0.999, 2e-4);
    EXPECT_NEAR(decode(pixel(3, 0)), 0.4995, 2e-4);
    EXPECT_EQ(host.told("declares no uniform").size(), size_t(named));
    ASSERT_EQ(host.told("more u_* params").size(), 1u);
    EXPECT_EQ(host.told("more u_* params")[0].text.find(std::to_string(extra - named) + " more"), 0u);
}

}   // namespace
