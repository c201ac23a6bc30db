// The shader effect in the player: a shader saved under --watch goes to
// the effect's own reload (the demo is not rebuilt, a good save draws at
// once, a broken one is told on the console while the last good program
// keeps drawing), and renders of a range or over jobs draw what a whole
// render draws.
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#include <filesystem>
#include <memory>
#include <string>

#include "captures.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/xplayer.h"

namespace {

std::string colour(const char* rgb)
{
    return std::string("void mainImage(out vec4 c, in vec2 p) { c = vec4(") + rgb + ", 1.0); }\n";
}

TEST(ShaderWatch, ASavedShaderReloadsInTheEffectAndTheDemoGoesOn)
{
    cTempDir dir;
    dir.write("data/shaders/live.glsl", colour("1.0, 0.0, 0.0"));
    dir.write("data/s.txt", "<demo width=\"64\" height=\"48\"><loadplugin file=\"libfx_basic.so\"/>"
                            "<loadplugin file=\"libfx_shader.so\"/><add type=\"shader\" name=\"sh\"/>"
                            "<sh fragment=\"live.glsl\"/><add type=\"capture\" name=\"cap\"/>"
                            "<cap folder=\"shots\" active=\"1\" every=\"5\"/><draworder effect=\"sh\" effect=\"cap\"/>"
                            "<event time=\"60\"><exit/></event><load/><run/></demo>");
    cProcess player({TESSARY_BINARY, "--watch", "--mute", "s.txt"}, dir.root.string(),
                    {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(player.started());
    auto log = [&](const std::string& mark) { return xplayer::messagesAfter(dir.root / "log.txt", mark); };
    auto shows = [&](long rgb) {
        return xplayer::waitUntil(20, [&] { return newestCentre(dir.root / "shots") == rgb; });
    };
    ASSERT_TRUE(shows(0xFF0000)) << player.output();

    save(dir.root / "data/shaders/live.glsl", colour("0.0, 1.0, 0.0"));
    ASSERT_TRUE(shows(0x00FF00)) << player.output();
    EXPECT_EQ(log("effect sh: live.glsl changed").size(), 1u);

    save(dir.root / "data/shaders/live.glsl", "vec4 shade() { return vec4(0.0, 0.0, 1.0, 1.0); }\n");
    ASSERT_TRUE(xplayer::waitUntil(20, [&] {
        return player.output().find("defines neither mainImage nor main") != std::string::npos;
    })) << player.output();
    EXPECT_NE(player.output().find("data/shaders/live.glsl"), std::string::npos) << player.output();
    EXPECT_EQ(newestCentre(dir.root / "shots"), 0x00FF00) << "the last good program draws on";
    EXPECT_TRUE(log("reload: s.txt read again").empty()) << "the demo was rebuilt";
    EXPECT_EQ(player.output().find("tessary: reloaded"), std::string::npos) << player.output();
    player.kill();
}

}   // namespace

namespace {

// A render of a range, and one split over jobs, draw the frames a whole
// render draws: iFrame and @previous count from the demo's start.
TEST(ShaderRender, RangesAndJobsDrawWhatAWholeRenderDraws)
{
    cTempDir dir;
    dir.write("data/shaders/count.glsl",
              "void mainImage(out vec4 c, in vec2 p) {\n"
              "  vec3 last = texture(iChannel0, p / iResolution.xy).rgb;\n"
              "  c = vec4(last.r + 0.03125, float(iFrame) / 255.0, last.b + iTimeDelta, 1.0);\n}\n");
    dir.write("data/s.txt", "<demo width=\"32\" height=\"24\"><loadplugin file=\"libfx_shader.so\"/>"
                            "<add type=\"shader\" name=\"sh\"/><sh fragment=\"count.glsl\" channel0=\"@previous\"/>"
                            "<draworder effect=\"sh\"/><event time=\"1\"><exit/></event><load/><run/></demo>");
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    auto render = [&](const std::string& folder, const std::vector<std::string>& options) {
        std::vector<std::string> argv = {TESSARY_BINARY,       "--quiet",    "--render",
                                         folder + "/%03d.png", "--to-frame", "20"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("s.txt");
        cRunResult r = cProcess::run(argv, dir.root.string(), 120, env);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    };
    render("whole", {});
    render("range", {"--from-frame", "12"});
    render("jobs", {"--jobs", "3"});
    for (const char* frame : {"012.png", "019.png"}) {
        SCOPED_TRACE(frame);
        cImage whole = loadPNG(dir.root / "whole" / frame);
        ASSERT_FALSE(whole.rgb.empty());
        EXPECT_NEAR(whole.rgb[0], (std::string(frame) == "012.png" ? 13 : 20) * 255 / 32.0, 1)
            << "the feedback's count";
        EXPECT_EQ(loadPNG(dir.root / "range" / frame).rgb, whole.rgb);
        EXPECT_EQ(loadPNG(dir.root / "jobs" / frame).rgb, whole.rgb);
    }
}

}   // namespace
