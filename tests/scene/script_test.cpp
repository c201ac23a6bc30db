// The scene commands through a real demo's dispatcher, and scene objects
// reached from a plug-in (tests/scene/modules) through the host interface.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "demo/fixture.h"
#include "image/image_fixtures.h"
#include "scene/resources.h"

namespace {

// Runs demo scripts through fDemo::apply and checks the scene objects, console text and log lines
// they leave behind. SetUp opens the plug-in library and keeps the address of its record list,
// through which the plug-in test sees what the effect was given; the list belongs to the library,
// so the handle stays open until TearDown. A test writes the texture files it needs, applies a
// script and reads demo.resources, and the tests with keyed cameras then step the demo with
// update.
class SceneScript : public cDemoTest {
protected:
    void* sceneModule = nullptr;
    std::vector<std::string>* sceneRecord = nullptr;

    void SetUp() override
    {
        cDemoTest::SetUp();
        // Opening a library that is already loaded gives the same copy, so this list is also the
        // one filled when a script loads the plug-in.
        sceneModule = dlopen((programFolder() + "fxscene.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(sceneModule, nullptr) << dlerror();
        auto get = reinterpret_cast<std::vector<std::string>* (*)()>(dlsym(sceneModule, "fxSceneRecord"));
        ASSERT_NE(get, nullptr);
        sceneRecord = get();
        // The library can stay loaded from one test to the next, and its old lines with it.
        sceneRecord->clear();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when the handle may still be null.
        if (sceneModule)
            dlclose(sceneModule);
        cDemoTest::TearDown();
    }

    // Runs the demo tag's commands on the demo (which stays open for a look).
    std::string applyScript(fDemo& demo, const std::string& body)
    {
        cTag* tag = read("<demo width=\"64\" height=\"64\">" + body + "</demo>");
        // Capture starts after the parse, so the returned text holds only what apply prints. If
        // the parse gives no tag, the demo is left alone.
        testing::internal::CaptureStdout();
        if (tag)
            demo.apply(tag);
        return testing::internal::GetCapturedStdout();
    }

    void writeTexture(const char* name)
    {
        TgaLayout layout;
        layout.width = 16;
        layout.height = 16;
        Bytes tga = makeTGA(layout, noise(16 * 16 * 3, 5));
        // Building the string from a range keeps zero bytes, which would end a C string early.
        dir.write(std::string("data/textures/") + name, std::string(tga.begin(), tga.end()));
    }
};

TEST_F(SceneScript, CameraCommands)
{
    fDemo demo;
    std::string out = applyScript(demo,
                                  "<camera mode=\"create\" name=\"cam\" fov=\"60\"/>"
                                  "<camera mode=\"CREATE\" name=\"CAM\" fov=\"70\" znear=\"1\"/>"
                                  "<Camera Mode=\"KeyFrame\" Name=\"Cam\">"
                                  "<KEY t=\"0\" pos=\"0,0,0\"/><KEY t=\"100\" pos=\"10,20,30\" fov=\"80\"/>"
                                  "<note t=\"50\"/></Camera>"
                                  "<camera mode=\"keyframe\"><key/></camera>");
    cResources* r = demo.resources;
    ASSERT_EQ(r->cameras.size(), 2u);
    cCamera* first = r->cameras[0];
    EXPECT_STREQ(first->name, "cam");
    EXPECT_EQ(first->fov, 70);   // the second create's params went to the first camera
    EXPECT_EQ(first->znear, 1);
    // The tag has three children, but the note is not a key.
    EXPECT_EQ(first->keyCount, 2);
    EXPECT_FLOAT_EQ(first->keyTimeMax, 100);
    // The second create did add a camera, but it kept the default fov of 50 because the parameters
    // went to the first camera of that name.
    EXPECT_EQ(r->cameras[1]->fov, 50);
    EXPECT_EQ(r->cameras[1]->keyCount, 0);
    EXPECT_NE(out.find("## add key FOV 80.000000\n"), std::string::npos) << out;
    EXPECT_EQ(logWith({"camera tag"}),
              std::vector<std::string>{"ERROR: camera tag in mode \"keyframe\" without a name, ignored"});

    // The frame moves the cameras with the playback step.
    for (int i = 0; i < 50; i++)
        demo.update(1);
    EXPECT_FLOAT_EQ(first->pathTime, 50);
    // Time 50 is halfway to the key at 100, so y is halfway from 0 to 20.
    EXPECT_NEAR(first->pos.y, 10, 1e-4);
    EXPECT_EQ(r->cameras[1]->pathTime, 0);   // no keys: it stays
}

TEST_F(SceneScript, TextureCommands)
{
    writeTexture("wall.tga");
    fDemo demo;
    std::string out = applyScript(demo,
                                  "<texture mode=\"load\" filename=\"wall.tga\" name=\"ignored\"/>"
                                  "<TEXTURE MODE=\"LOAD\" FILENAME=\"Wall.TGA\"/>"
                                  "<texture mode=\"load\" filename=\"missing.tga\"/>"
                                  "<texture mode=\"create\" name=\"buffer\" width=\"128\" height=\"64\" bpp=\"32\"/>"
                                  "<texture mode=\"create\" name=\"deep\" width=\"64\" height=\"64\" bpp=\"16\"/>"
                                  "<texture mode=\"create\" name=\"odd\" width=\"640\" height=\"64\" bpp=\"24\"/>"
                                  "<texture mode=\"create\" width=\"64\" height=\"64\" bpp=\"24\"/>"
                                  "<texture name=\"nomode\" width=\"64\" height=\"64\" bpp=\"24\"/>");
    cResources* r = demo.resources;
    std::vector<std::string> names;
    for (cTexture* t : r->textures)
        names.push_back(t->name);
    // Eight tags leave four textures. The second load finds the first one, 16 bits is turned down
    // before anything is registered, and the tags without a name or without a mode add nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"wall.tga", "missing.tga", "buffer", "odd"}));
    EXPECT_EQ(r->textures[0]->gl.width, 16);
    EXPECT_NE(r->textures[1]->gl.id, 0u);   // the placeholder
    EXPECT_EQ(r->textures[1]->gl.width, 8);
    EXPECT_EQ(r->textures[2]->gl.bytesPerPixel, 4);
    // The width of 640 gets past the tag's own checks and is refused by the texture's create, so
    // the object stays registered without a GL texture.
    EXPECT_EQ(r->textures[3]->gl.id, 0u);
    // The file is read once; the refused size prints its line.
    EXPECT_EQ(out.find("load[data/textures/wall.tga]"), out.rfind("load[data/textures/wall.tga]"));
    EXPECT_NE(out.find("Error: bad texture dimensions (w640), not power of 2\n"), std::string::npos) << out;
    EXPECT_EQ(logWith({"texture tag"}),
              std::vector<std::string>{"ERROR: texture tag in mode \"create\" without a name, ignored"});
}

TEST_F(SceneScript, SurfacesAndTheDrawOrder)
{
    fDemo demo;
    std::string out = applyScript(demo,
                                  "<surface mode=\"create\" name=\"Glow\" width=\"256\" height=\"256\"/>"
                                  "<surface mode=\"create\" name=\"glow\" width=\"0\" height=\"256\"/>"
                                  "<draworder surface=\"GLOW\" surface=\"main\" surface=\"Fresh\"/>");
    cResources* r = demo.resources;
    ASSERT_EQ(r->surfaces.size(), 2u);
    EXPECT_STREQ(r->surfaces[0]->name, "Glow");   // found in other letter case
    EXPECT_STREQ(r->surfaces[1]->name, "Fresh");  // made by the draw order
    // All three entries count, though \"main\" adds nothing to the surface list.
    EXPECT_EQ(demo.drawCount, 3u);
    EXPECT_TRUE(r->textures.empty());
    EXPECT_NE(out.find("weeeeeee surface!!\n"), std::string::npos);
    EXPECT_TRUE(logWith({"DrawOrder"}).empty());
}

TEST_F(SceneScript, APluginReachesTexturesAndCamerasThroughTheHost)
{
    writeTexture("wall.tga");
    fDemo demo;
    applyScript(demo,
                "<loadplugin file=\"fxscene.so\"/><add type=\"sceneuser\" name=\"user\"/>"
                "<texture mode=\"load\" filename=\"wall.tga\"/>"
                "<camera mode=\"keyframe\" name=\"Dolly\" znear=\"2\"><key t=\"0\"/><key t=\"100\" pos=\"10,0,0\"/>"
                "</camera>"
                "<user tex=\"WALL.TGA\" cam=\"fresh\" make=\"target,64,32,32,1\"/>"
                "<user tex=\"nothing.png\" cam=\"DOLLY\"/>"
                "<draworder effect=\"user\"/>");
    cResources* r = demo.resources;
    ASSERT_EQ(r->textures.size(), 3u);
    ASSERT_EQ(r->cameras.size(), 2u);
    // The plug-in records addresses as text, so the same %p form here shows that it was handed the
    // registry's own objects and not copies.
    char wall[32], dolly[32], target[32], placeholder[32], fresh[32];
    std::snprintf(wall, sizeof wall, "%p", static_cast<void*>(r->textures[0]));
    std::snprintf(target, sizeof target, "%p", static_cast<void*>(r->textures[1]));
    std::snprintf(placeholder, sizeof placeholder, "%p", static_cast<void*>(r->textures[2]));
    std::snprintf(dolly, sizeof dolly, "%p", static_cast<void*>(r->cameras[0]));
    std::snprintf(fresh, sizeof fresh, "%p", static_cast<void*>(r->cameras[1]));
    // The texture made by the plug-in is of the surface kind but sits in the texture list.
    EXPECT_NE(dynamic_cast<cSurface*>(r->textures[1]), nullptr);
    EXPECT_EQ(*sceneRecord,
              (std::vector<std::string>{
                  std::string("texture wall.tga ") + wall + " id=set 16x16 bytes=3 bound=yes",
                  std::string("camera fresh ") + fresh + " fov=50 keys=0 znear=0.1",
                  std::string("made target ") + target + " id=set 64x32 bytes=4 bound=yes",
                  std::string("texture nothing.png ") + placeholder + " id=set 8x8 bytes=3 bound=yes",
                  std::string("camera Dolly ") + dolly + " fov=50 keys=2 znear=2",
              }));

    // The cameras move before the effects update, every frame.
    sceneRecord->clear();
    // The key at 100 has x = 10, so steps of 50 must show the effect x = 5 and then 10. If the
    // effects updated before the cameras, they would see 0 and then 5.
    for (int i = 0; i < 2; i++)
        demo.update(50);
    EXPECT_EQ(*sceneRecord, (std::vector<std::string>{"update 50 frame=50 pos=5,0,0 fov=50",
                                                      "update 50 frame=100 pos=10,0,0 fov=50"}));
}

} // namespace
