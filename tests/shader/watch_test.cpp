// A shader saved under --watch goes to the shader effect's own reload: the
// demo is not rebuilt, a good save draws at once, a broken one is told on
// the console while the last good program keeps drawing.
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

// rgb is GLSL source, three floats with commas between them, pasted in as it stands.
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
    // Declared after dir and so destroyed before it: when an ASSERT returns early, the player is
    // killed while its folder still exists.
    cProcess player({TESSARY_BINARY, "--watch", "--mute", "s.txt"}, dir.root.string(),
                    {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    ASSERT_TRUE(player.started());
    auto log = [&](const std::string& mark) { return xplayer::messagesAfter(dir.root / "log.txt", mark); };
    // Polls until the centre of the newest capture has the colour, written 0xRRGGBB, and gives
    // false when the limit runs out.
    auto shows = [&](long rgb) {
        return xplayer::waitUntil(20, [&] { return newestCentre(dir.root / "shots") == rgb; });
    };
    // Red must be seen before the first save, so that the green below can come from nothing but a
    // reload.
    ASSERT_TRUE(shows(0xFF0000)) << player.output();

    save(dir.root / "data/shaders/live.glsl", colour("0.0, 1.0, 0.0"));
    ASSERT_TRUE(shows(0x00FF00)) << player.output();
    EXPECT_EQ(log("effect sh: live.glsl changed").size(), 1u);

    // Sound GLSL without an entry point; the blue it returns would show up if it were ever drawn.
    save(dir.root / "data/shaders/live.glsl", "vec4 shade() { return vec4(0.0, 0.0, 1.0, 1.0); }\n");
    ASSERT_TRUE(xplayer::waitUntil(20, [&] {
        return player.output().find("defines neither mainImage nor main") != std::string::npos;
    })) << player.output();
    EXPECT_NE(player.output().find("data/shaders/live.glsl"), std::string::npos) << player.output();
    EXPECT_EQ(newestCentre(dir.root / "shots"), 0x00FF00) << "the last good program draws on";
    // Checked after both saves, so neither the good nor the broken one may have caused the script
    // to be read again.
    EXPECT_TRUE(log("reload: s.txt read again").empty()) << "the demo was rebuilt";
    EXPECT_EQ(player.output().find("tessary: reloaded"), std::string::npos) << player.output();
    // The script would run on to its exit event at time 60; nothing after this reads from the
    // player.
    player.kill();
}

}   // namespace
