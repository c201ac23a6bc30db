// The @keyboard channel: the shader sites' 256 x 3 texture of keys (held,
// pressed this frame, toggled), from the keys of the player's window.
#include <chrono>
#include <thread>

#include "captures.h"
#include "fixture.h"

namespace {

// Headless, nothing is pressed: the texture is there, of its size, and zero.
TEST_F(ShaderTest, KeyboardChannelIsTheSitesTextureOfKeys)
{
    // The whole texture is folded into one pixel: blue is the largest of its 768 texels, so a
    // single key set in one of the three rows would show. Red and green carry the size, scaled to
    // fit 0 to 1: 256 / 1000 * 255 is about 65, and 3 / 10 * 255 is 76.5, hence 77.
    shaderFile("keys.glsl",
               "void mainImage(out vec4 c, in vec2 p) {\n"
               "  float any = 0.0;\n"
               "  for (int k = 0; k < 256; ++k) for (int row = 0; row < 3; ++row)\n"
               "    any = max(any, texelFetch(iChannel2, ivec2(k, row), 0).x);\n"
               "  c = vec4(iChannelResolution[2].x / 1000.0, iChannelResolution[2].y / 10.0, any, 1.0);\n}\n");
    cEffect* e = add({{"fragment", "keys.glsl"}, {"channel2", "@keyboard"}});
    ASSERT_EQ(e->load(), 0) << log();
    render(e);
    // The pixel is read after a second frame, so state kept from the first must be zero as well.
    render(e);
    EXPECT_TRUE(near(pixel(80, 60), {65, 77, 0})) << pixel(80, 60);
    EXPECT_TRUE(host.findings.empty()) << host.findings[0].text;
}

// In a window, A held shows red, A toggled blue, Space held green.
class KeyboardInWindow : public XPlayerTest {};

// Each step starts from the keys and toggles the one before it left, so the order matters.
TEST_F(KeyboardInWindow, HeldAndToggledFollowThePlayersKeys)
{
    xplayer::writeFile(
        folder / "data/shaders/keys.glsl",
        "float key(int code, int row) { return texelFetch(iChannel0, ivec2(code, row), 0).x; }\n"
        "void mainImage(out vec4 c, in vec2 p) { c = vec4(key(65, 0), key(32, 0), key(65, 2), 1.0); }\n");
    startPlayer("tessary-keyboard",
                "<demo name=\"tessary-keyboard\" width=\"64\" height=\"48\"><loadplugin file=\"libfx_basic.so\"/>"
                "<loadplugin file=\"libfx_shader.so\"/><add type=\"shader\" name=\"sh\"/>"
                "<sh fragment=\"keys.glsl\" channel0=\"@keyboard\"/><add type=\"capture\" name=\"cap\"/>"
                "<cap folder=\"shots\" active=\"1\" every=\"2\"/><draworder effect=\"sh\" effect=\"cap\"/>"
                "<event time=\"60\"><exit/></event><load/><run/></demo>",
                "effect sh: shader keys.glsl ready");
    // Polls the newest capture until its centre is `rgb` (0xRRGGBB), since a key shows only in a
    // later frame.
    auto shows = [&](long rgb) {
        return xplayer::waitUntil(xplayer::EVENT_SECONDS, [&] { return newestCentre(folder / "shots") == rgb; });
    };
    // Black first proves that captures arrive and no key is down; without it the later colours
    // would mean little.
    ASSERT_TRUE(shows(0x000000)) << newestCentre(folder / "shots");
    xdotool({"keydown", "a"});
    EXPECT_TRUE(shows(0xFF00FF)) << "held and toggled: " << std::hex << newestCentre(folder / "shots");
    xdotool({"keydown", "space"});
    EXPECT_TRUE(shows(0xFFFFFF)) << std::hex << newestCentre(folder / "shots");
    // Space's toggle stays set, but the shader reads only its held row, so green goes out.
    xdotool({"keyup", "space"});
    xdotool({"keyup", "a"});
    EXPECT_TRUE(shows(0x0000FF)) << "toggled on: " << std::hex << newestCentre(folder / "shots");
    // A second full press flips the toggle back, and blue goes out.
    xdotool({"key", "a"});
    EXPECT_TRUE(shows(0x000000)) << "toggled off: " << std::hex << newestCentre(folder / "shots");
    xdotool({"key", "Escape"});
    expectPlayerEnds();
}

}   // namespace
