// What the registry allocates: a create run again by the same tag (a seek
// replays every past event each frame, a key trigger runs on every press)
// gets its object back, and the texels of the textures stay within a budget.
#include <string>
#include <vector>

#include "demo/fixture.h"
#include "gl_fixture.h"
#include "image/image_fixtures.h"
#include "scene/resources.h"
#include "scene_support.h"

namespace {

class RegistryOrigin : public GLTest {};

TEST_F(RegistryOrigin, ACreateFromTheSameTagGetsItsObjectBack)
{
    cResources r;
    auto tag = makeTag("texture", {});
    auto other = makeTag("texture", {});
    cTexture* first = nullptr;
    printed([&] { first = r.createTexture(64, 64, 32, false, "buf", tag.get()); });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->gl.id, 0u);

    struct {
        const char* what;
        const cTag* origin;
        int width, height, bpp;
        bool surface;
        const char* name;
        bool same;
    } cases[] = {
        {"the same tag again", tag.get(), 64, 64, 32, false, "buf", true},
        {"another size", tag.get(), 64, 32, 32, false, "buf", false},
        {"another depth", tag.get(), 64, 64, 24, false, "buf", false},
        {"the name in other case", tag.get(), 64, 64, 32, false, "BUF", false},
        {"surface kind", tag.get(), 64, 64, 32, true, "buf", false},
        {"another tag", other.get(), 64, 64, 32, false, "buf", false},
        {"no tag (an effect)", nullptr, 64, 64, 32, false, "buf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t before = r.textures.size();
        cTexture* t = nullptr;
        printed([&] { t = r.createTexture(c.width, c.height, c.bpp, c.surface, c.name, c.origin); });
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t == first, c.same);
        EXPECT_EQ(r.textures.size(), before + (c.same ? 0 : 1));
        EXPECT_EQ(r.getTexture("buf"), first);   // the first made stays the one found
    }

    // A refused size is remembered too: its line is printed once.
    std::string lines = printed([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.createTexture(640, 64, 24, false, "odd", other.get())->gl.id, 0u);
    });
    EXPECT_EQ(lines, "Error: bad texture dimensions (w640), not power of 2\n");

    cSurface* surface = r.createSurface("stage", tag.get());
    cCamera* camera = r.createCamera("cam", tag.get());
    EXPECT_EQ(r.createSurface("stage", tag.get()), surface);
    EXPECT_EQ(r.createCamera("cam", tag.get()), camera);
    EXPECT_NE(r.createSurface("stage", other.get()), surface);
    EXPECT_NE(r.createCamera("cam", nullptr), camera);
    EXPECT_NE(r.createCamera("dolly", tag.get()), camera);   // one tag, another name
    EXPECT_EQ(r.surfaces.size(), 2u);
    EXPECT_EQ(r.cameras.size(), 3u);

    // After a clear the same tag makes fresh objects.
    r.clear();
    EXPECT_EQ(r.texelBytes(), 0u);
    cCamera* fresh = r.createCamera("cam", tag.get());
    EXPECT_EQ(r.cameras.size(), 1u);
    EXPECT_EQ(r.createCamera("cam", tag.get()), fresh);
}

TEST_F(RegistryOrigin, TexelsStayWithinTheBudget)
{
    cLogCapture log;
    cResources r;
    EXPECT_EQ(REGISTRY_TEXEL_BUDGET, uint64_t(1) << 30);
    r.setTexelBudget(3 * 64 * 64 * 4 + 200);
    struct {
        const char* what;
        int width, height, bpp;
        const char* name;
        bool made;
    } cases[] = {
        {"first", 64, 64, 32, "a", true},
        {"second", 64, 64, 32, "b", true},
        {"a refused size costs nothing", 4096, 64, 32, "huge", false},
        {"third", 64, 64, 32, "c", true},
        {"past the budget", 64, 64, 32, "d", false},
        {"the 8 x 8 placeholder still fits", 8, 8, 24, "e", true},
        {"a smaller one past it", 8, 16, 24, "f", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cTexture* t = nullptr;
        printed([&] { t = r.createTexture(c.width, c.height, c.bpp, false, c.name); });
        ASSERT_NE(t, nullptr);   // refused textures stay registered, with no GL texture
        EXPECT_EQ(t->gl.id != 0, c.made);
        EXPECT_EQ(r.getTexture(c.name), t);
    }
    EXPECT_EQ(r.texelBytes(), uint64_t(3 * 64 * 64 * 4 + 8 * 8 * 3));

    // A picture past the budget is registered under its file name, empty.
    TgaLayout layout;
    layout.width = 16;
    layout.height = 16;
    Bytes tga = makeTGA(layout, noise(16 * 16 * 3, 5));
    dir->write("data/textures/wall.tga", std::string(tga.begin(), tga.end()));
    cTexture* wall = nullptr;
    printed([&] { wall = r.getTexture("wall.tga"); });
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->gl.id, 0u);

    std::string text = log.text();
    for (const char* line : {"ERROR: texture [d] 64x64 at 32 bits refused", "ERROR: texture [f] 8x16 at 24 bits refused",
                             "ERROR: texture [wall.tga] 16x16 at 24 bits refused"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("[huge]"), std::string::npos);

    // Clearing gives the budget back.
    r.clear();
    cTexture* again = nullptr;
    printed([&] { again = r.createTexture(64, 64, 32, false, "d"); });
    EXPECT_NE(again->gl.id, 0u);
}

// Through a real demo: what scrubbing and key presses do to the registry.
class RegistryInADemo : public cDemoTest {
protected:
    std::unique_ptr<fDemo> demo;

    void TearDown() override
    {
        demo.reset();   // before the script its events point into
        cDemoTest::TearDown();
    }
    std::string start(const std::string& body)
    {
        read(demoWith(body));
        demo.reset(new fDemo);
        return capturedStdout([&] { demo->apply(script->children[0].get()); });
    }
    template <class F>
    static std::string capturedStdout(F&& f)
    {
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }
    void frame(float speed)
    {
        demo->speed = speed;
        demo->frameStartTime = demo->time;
        demo->update(1.0f);
    }
};

TEST_F(RegistryInADemo, ScrubbingAndKeyTriggersAddNoObjects)
{
    std::string out = start(
        "<texture mode=\"create\" name=\"buffer\" width=\"256\" height=\"256\" bpp=\"32\"/>"
        "<event time=\"0\">"
        "<texture mode=\"create\" name=\"Buffer\" width=\"256\" height=\"256\" bpp=\"32\"/>"
        "<texture mode=\"create\" name=\"odd\" width=\"640\" height=\"64\" bpp=\"24\"/>"
        "<surface mode=\"create\" name=\"stage\" width=\"256\" height=\"256\"/>"
        "<camera mode=\"create\" name=\"cam\" fov=\"60\"/>"
        "</event>"
        "<event key=\"t\"><texture mode=\"create\" name=\"pressed\" width=\"64\" height=\"64\" bpp=\"24\"/></event>");
    cResources* r = demo->resources;
    ASSERT_EQ(r->textures.size(), 1u);
    out += capturedStdout([&] {
        frame(1.0f);   // the event at 0 runs
        for (int i = 0; i < 3; ++i) {
            demo->key('T', true);
            demo->key('T', false);
        }
    });
    ASSERT_EQ(r->textures.size(), 4u);   // two of one name: distinct tags still make two
    ASSERT_EQ(r->surfaces.size(), 1u);
    ASSERT_EQ(r->cameras.size(), 1u);
    cTexture* buffer = r->textures[0];
    uint64_t held = r->texelBytes();
    EXPECT_EQ(held, uint64_t(2 * 256 * 256 * 4 + 64 * 64 * 3));

    // A hundred seconds of fast-forward and back: every frame replays the event.
    out += capturedStdout([&] {
        for (int i = 0; i < 100; ++i)
            frame(100.0f);
        for (int i = 0; i < 100; ++i)
            frame(-100.0f);
    });
    EXPECT_EQ(r->textures.size(), 4u);
    EXPECT_EQ(r->surfaces.size(), 1u);
    EXPECT_EQ(r->cameras.size(), 1u);
    EXPECT_EQ(r->texelBytes(), held);
    EXPECT_EQ(r->getTexture("BUFFER"), buffer);
    EXPECT_EQ(r->getCamera("cam")->fov, 60);
    // The refused size says so once, not once a frame.
    const std::string refused = "Error: bad texture dimensions (w640), not power of 2\n";
    EXPECT_EQ(out.find(refused), out.rfind(refused)) << out.substr(0, 2000);
}

TEST_F(RegistryInADemo, ManyLargeTexturesStopAtTheBudget)
{
    // Two hundred texture tags of 256 x 256 at 32 bits against a budget of four.
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "<texture mode=\"create\" name=\"t" + std::to_string(i) +
                "\" width=\"256\" height=\"256\" bpp=\"32\"/>";
    read(demoWith(body));
    demo.reset(new fDemo);
    demo->resources->setTexelBudget(4 * 256 * 256 * 4);
    demo->apply(script->children[0].get());
    cResources* r = demo->resources;
    ASSERT_EQ(r->textures.size(), 200u);
    int made = 0;
    for (cTexture* t : r->textures)
        made += t->gl.id != 0;
    EXPECT_EQ(made, 4);
    EXPECT_EQ(r->texelBytes(), uint64_t(4 * 256 * 256 * 4));
    std::vector<std::string> lines = logWith({"refused: textures may hold"});
    ASSERT_EQ(lines.size(), 196u);
    EXPECT_EQ(lines[0].rfind("ERROR: texture [t4] 256x256 at 32 bits refused", 0), 0u) << lines[0];
}

} // namespace
