// site="project.json": a shader site's export, every pass run at once with
// its inputs wired; and a table of files that are no project.
#include <filesystem>

#include "fixture.h"

namespace {

// A Buffer A that adds 1/8 to its own last frame, and an image pass that
// shows it beside a picture, both using the Common tab's function. Ids are
// the site's: a string for the buffer, a number for the picture.
const char* const PROJECT = R"([{"ver": "0.1", "info": {"id": "abcdef", "name": "two passes"},
  "renderpass": [
    {"inputs": [], "outputs": [], "code": "float eighth() { return 0.125; }\n", "name": "Common",
     "description": "", "type": "common"},
    {"inputs": [{"id": "4dXGR8", "filepath": "/media/previz/buffer00.png", "type": "buffer", "channel": 0,
                 "sampler": {"filter": "linear", "wrap": "clamp", "vflip": "true"}, "ctype": "buffer"}],
     "outputs": [{"id": "4dXGR8", "channel": 0}],
     "code": "void mainImage(out vec4 c, in vec2 p) {\n  c = texture(iChannel0, p / iResolution.xy) + vec4(eighth(), 0.0, 0.0, 0.0);\n}\n",
     "name": "Buffer A", "description": "", "type": "buffer"},
    {"inputs": [{"id": "4dXGR8", "ctype": "buffer", "channel": 1},
                {"id": 17, "src": "/media/a/green.tga", "ctype": "texture", "channel": 2},
                {"id": "x", "ctype": "keyboard", "channel": 3}],
     "outputs": [{"id": "4dfGRr", "channel": 0}],
     "code": "void mainImage(out vec4 c, in vec2 p) {\n  vec2 uv = p / iResolution.xy;\n  c = vec4(texture(iChannel1, uv).r, texture(iChannel2, uv).g * eighth() * 4.0, iChannelResolution[3].x / 1024.0, 1.0);\n}\n",
     "name": "Image", "description": "", "type": "image"}]}])";

TEST_F(ShaderTest, SiteProjectRunsEveryPassWired)
{
    host.solidTexture("green.tga", 0, 255, 0);
    // PROJECT is a list of one; dropping its first and last character removes the square brackets
    // and leaves the object, which becomes the value of "Shader".
    dir.write("data/project.json",
              std::string("{\"Shader\": ") + std::string(PROJECT).substr(1, std::string(PROJECT).size() - 2) + "}");
    cEffect* e = add({{"site", "project.json"}}, "site");
    ASSERT_EQ(e->load(), 0) << log();
    // Red grows by 0.125 * 255 = 31.9 a frame: 32, 64, 96. Green is 1.0 * 0.125 * 4 = 0.5, so 128.
    // Blue is 64 when the keyboard channel reports a width of 256, as 256 / 1024 = 0.25. Red of 32
    // in frame 1 already means that the buffer starts black and runs before the image pass reads
    // it.
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        fill(0, 0, 0);
        render(e);
        EXPECT_TRUE(near(pixel(80, 60), {32 * frame, 128, 64})) << pixel(80, 60);
    }
    EXPECT_TRUE(host.findings.empty()) << host.findings[0].text;
    // The buffer's output is a texture by name, for other effects too.
    EXPECT_EQ(host.getTexture("site.Buffer A")->gl.width, host.width);
    // The export as a list, as the site's API gives it.
    dir.write("data/list.json", PROJECT);
    // A second effect has a buffer of its own that starts black, so its first frame shows red 32,
    // not the 128 of a fourth step in the first effect's buffer.
    cEffect* list = add({{"site", "list.json"}}, "list");
    ASSERT_EQ(list->load(), 0) << log();
    fill(0, 0, 0);
    render(list);
    EXPECT_TRUE(near(pixel(80, 60), {32, 128, 64})) << pixel(80, 60);
}

TEST_F(ShaderTest, FilesThatAreNoProjectAreRefused)
{
    // Builds n buffer passes with output ids 0 to n - 1 and one image pass after them, so
    // passes(8) makes nine. n must be at least 1: with 0 the list would open with a comma and not
    // be JSON.
    auto passes = [](int n) {
        std::string s = R"({"Shader": {"renderpass": [)";
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") +
                 R"({"type": "buffer", "code": "void mainImage(out vec4 c, in vec2 p) {}", "outputs": [{"id": ")" +
                 std::to_string(i) + R"("}]})";
        return s + R"(, {"type": "image", "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }"}]}})";
    };
    // told is a piece of the expected message. The large file is 4194304 + 1 spaces, one byte over
    // the limit; blanks are no JSON either, so its message shows that the size is judged first.
    // Byte 3 of "{} {}" is where the second object opens.
    const struct {
        const char* label;
        std::string text;   // empty: no file
        const char* told;
    } cases[] = {
        {"no file", "", "couldn't find data/project.json"},
        {"over 4 MB", std::string((size_t(4) << 20) + 1, ' '), "more than the 4 MB a project may have"},
        {"cut short", std::string(PROJECT).substr(0, 300), "not JSON: "},
        {"not JSON at all", "<demo/>", "not JSON: no value here at byte 0"},
        {"text after it", "{} {}", "not JSON: text after the document at byte 3"},
        {"nested too deep", std::string(100, '[') + std::string(100, ']'), "not JSON: nesting too deep"},
        {"a broken escape", R"({"a": "\q"})", "not JSON: a broken string"},
        {"a lone surrogate", R"({"a": "\udc00"})", "not JSON: a broken string"},
        {"a control character in a string", "{\"a\": \"\x01\"}", "not JSON: a broken string"},
        {"a number too large", R"({"a": 1e999})", "not JSON: a broken number"},
        {"a missing colon", R"({"a" 1})", "':' should follow a member name"},
        {"no renderpass", R"({"Shader": {"info": {}}})", "no renderpass list"},
        {"an empty renderpass", R"({"Shader": {"renderpass": []}})", "no renderpass list"},
        {"a pass that is no object", R"({"Shader": {"renderpass": [3]}})", "renderpass 0 is not an object"},
        {"a pass without code", R"({"Shader": {"renderpass": [{"type": "image"}]}})", "renderpass 0 has no code"},
        {"a pass of no known type", R"({"Shader": {"renderpass": [{"type": "sky", "code": ""}]}})",
         "renderpass 0 is of type \"sky\""},
        {"a channel out of range",
         R"({"Shader": {"renderpass": [{"type": "image", "code": "", "inputs": [{"channel": 7, "ctype": "keyboard"}]}]}})",
         "has an input whose channel is not 0 to 3"},
        {"no image pass", R"({"Shader": {"renderpass": [{"type": "common", "code": "float f;"}]}})",
         "the project has no image pass"},
        {"nine passes", passes(8), "the project has 9 passes; at most 8 are run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears away the file of the case before; with an empty text nothing is written in its
        // place, and the load meets no file.
        std::filesystem::remove(dir.root / "data/project.json");
        if (!c.text.empty())
            dir.write("data/project.json", c.text);
        // Without this, a message left from an earlier case with the same text could satisfy the
        // checks below.
        host.findings.clear();
        cEffect* e = add({{"site", "project.json"}});
        expectRefused(e, c.told);
        for (const cFinding& f : host.told(c.told))
            EXPECT_EQ(f.text.find("site=\"project.json\": "), 0u);
    }
    // A name that leaves data/, though the file is there.
    dir.write("outside.json", passes(1));
    // The file just written is a good project, a buffer and an image, so a refusal must come from
    // its path and not its contents.
    host.findings.clear();
    expectRefused(add({{"site", "../outside.json"}}), "site=\"../outside.json\": ");
    EXPECT_EQ(host.told("climbs out of data/").size(), 1u) << host.findings[0].text;
    // Inputs it cannot take are warnings; the rest is drawn.
    dir.write("data/odd.json", R"({"Shader": {"renderpass": [{"type": "image", "inputs": [
        {"id": 1, "src": "/media/a/..", "ctype": "texture", "channel": 0}, {"id": 2, "ctype": "mic", "channel": 1}],
      "code": "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }"}, {"type": "sound", "name": "Sound", "code": ""}]}})");
    // The texture's src ends in "..", which names no picture. Each oddity must be told exactly
    // once, and load() must still return 0.
    host.findings.clear();
    cEffect* odd = add({{"site", "odd.json"}});
    EXPECT_EQ(odd->load(), 0) << log();
    EXPECT_EQ(host.told("texture input channel0 of the image pass is not taken").size(), 1u) << host.findings[0].text;
    EXPECT_EQ(host.told("mic input channel1").size(), 1u);
    EXPECT_EQ(host.told("the sound pass \"Sound\" is not run").size(), 1u);
    for (const cFinding& f : host.findings)
        EXPECT_EQ(f.kind, FX_WARNING) << f.text;
    // Eight passes are run.
    dir.write("data/project.json", passes(7));
    // Seven buffers and the image make 8, the largest count accepted; the table above has 9
    // refused.
    cEffect* e = add({{"site", "project.json"}});
    EXPECT_EQ(e->load(), 0) << log();
    render(e);
    EXPECT_TRUE(near(pixel(80, 60), {255, 255, 255})) << pixel(80, 60);
}

// The site's sampler settings reach the channels: filter nearest or
// linear, wrap repeat or clamp, over a picture of a red and a blue texel.
TEST_F(ShaderTest, SiteSamplerSettingsApplyToTheirChannels)
{
    cTexture* two = host.solidTexture("two.tga", 0, 0, 0);
    const uint8_t texels[] = {255, 0, 0, 0, 0, 255};
    glBindTexture(GL_TEXTURE_2D, two->gl.id);
    // The row is packed, 2 texels * 3 bytes = 6; the default alignment of 4 would count it as 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    // The upload went straight to GL, so the texture object's own size is set by hand to match.
    two->gl.width = 2;
    two->gl.height = 1;
    // Both channels show the same picture in one pass, so settings kept per texture and not per
    // channel would spoil one half. Left and right differ by channel; u is 0.45 where p.y is below
    // 60 and 1.2 from there up.
    dir.write("data/samplers.json", R"({"Shader": {"renderpass": [{"type": "image", "name": "Image", "inputs": [
        {"id": 1, "src": "/media/a/two.tga", "ctype": "texture", "channel": 0,
         "sampler": {"filter": "nearest", "wrap": "repeat", "vflip": "true"}},
        {"id": 2, "src": "/media/a/two.tga", "ctype": "texture", "channel": 1,
         "sampler": {"filter": "linear", "wrap": "clamp", "vflip": "true"}}],
      "code": "void mainImage(out vec4 c, in vec2 p) {\n  float u = p.y < 60.0 ? 0.45 : 1.2;\n  c = p.x < 80.0 ? texture(iChannel0, vec2(u, 0.5)) : texture(iChannel1, vec2(u, 0.5));\n}\n"}]}})");
    cEffect* e = add({{"site", "samplers.json"}});
    ASSERT_EQ(e->load(), 0) << log();
    fill(0, 0, 0);
    render(e);
    // 0.45 * 2 texels = 0.9, still inside the first texel, hence pure red.
    EXPECT_TRUE(near(pixel(40, 30), {255, 0, 0})) << "nearest: " << pixel(40, 30);
    // 0.45 * 2 - 0.5 = 0.4 of the way from the red centre to the blue: 0.6 * 255 = 153 red and 0.4
    // * 255 = 102 blue.
    EXPECT_TRUE(near(pixel(120, 30), {153, 0, 102})) << "linear: " << pixel(120, 30);
    // Repeating takes u from 1.2 to 0.2, back in the red texel; clamping would give blue.
    EXPECT_TRUE(near(pixel(40, 90), {255, 0, 0})) << "repeat: " << pixel(40, 90);
    // Clamping holds u at the right edge, in the blue texel; repeating would give mostly red.
    EXPECT_TRUE(near(pixel(120, 90), {0, 0, 255})) << "clamp: " << pixel(120, 90);
}

}   // namespace
