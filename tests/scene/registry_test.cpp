// The registry: lookups, separate name spaces, update, clear and its order,
// and the surface tag.
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "scene/resources.h"
#include "scene_support.h"

namespace {

// Drives a cResources registry inside a GL fixture and checks how it finds, makes, updates and
// frees cameras, surfaces and textures. A get call returns the first object of its kind whose name
// matches in any letter case and makes one when none does, while createCamera and surfaceTag add
// without looking. The clear test stores objects whose destructors write to one shared list, so
// that list is emptied before they are made and read after clear.
class Registry : public GLTest {};

std::vector<std::string> deleted;

// The override on the destructor compiles only if the base destructor is virtual, which is also
// what lets clear reach this destructor through a base pointer.
template <class Base>
class cRecorded : public Base {
public:
    explicit cRecorded(const char* label) : label(label) {}
    ~cRecorded() override { deleted.push_back(label); }
    const char* label;
};

TEST_F(Registry, LookupsIgnoreCaseAndEachKindHasItsOwnNames)
{
    cResources resources;
    cCamera* camera = resources.getCamera("Orbit");
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->name, "Orbit");
    // A new camera's values.
    EXPECT_EQ(camera->fov, 50);
    EXPECT_EQ(camera->znear, 0.1f);
    EXPECT_EQ(camera->zfar, 400);
    EXPECT_EQ(camera->lookat.x, 0);
    EXPECT_EQ(camera->lookat.z, 0);
    EXPECT_EQ(camera->viewport.z, 1);
    EXPECT_EQ(camera->viewport.w, 1);
    EXPECT_EQ(camera->direction, 1);
    EXPECT_EQ(camera->loopEnd, 1000);
    EXPECT_EQ(camera->keyTimeMax, 0.001f);
    EXPECT_EQ(camera->speed, 1);
    EXPECT_EQ(camera->keyCount, 0);
    EXPECT_EQ(resources.getCamera("oRBIT"), camera);
    EXPECT_EQ(resources.cameras.size(), 1u);

    cSurface* surface = resources.getSurface("orbit");
    cTexture* texture = nullptr;
    // A texture lookup that finds no such name tries a file and prints about it; printed catches
    // those lines.
    printed([&] { texture = resources.getTexture("ORBIT"); });
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(texture, nullptr);
    // The cast gives both pointers one type, since a surface is itself a texture.
    EXPECT_NE(static_cast<cTexture*>(surface), texture);
    EXPECT_EQ(resources.getSurface("Orbit"), surface);
    EXPECT_EQ(resources.getTexture("orbit"), texture);
    EXPECT_EQ(resources.getCamera("ORBIT"), camera);
    EXPECT_EQ(surface->gl.id, 0u);   // a declared surface has no GL texture

    // Creating never looks: a second camera of one name is never found, but
    // it still moves with the others.
    cCamera* second = resources.createCamera("orbit");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, camera);
    EXPECT_EQ(resources.getCamera("orbit"), camera);
    EXPECT_EQ(resources.cameras.size(), 2u);
    auto key = makeTag("key", {{"t", "100"}});
    // A camera without keys does not advance, so both get keys before the update. The last key
    // lies at 100, so a step of 10 stays inside the path.
    for (cCamera* c : {camera, second}) {
        c->addKey(nullptr);
        c->addKey(key.get());
    }
    resources.update(10);
    EXPECT_FLOAT_EQ(camera->pathTime, 10);
    EXPECT_FLOAT_EQ(second->pathTime, 10);

    // Names longer than the buffer: cut in the object, compared whole.
    std::string longName(40, 'c');
    cCamera* wide = resources.getCamera(longName.c_str());
    EXPECT_EQ(std::string(wide->name), longName.substr(0, 31));
    EXPECT_EQ(resources.getCamera(longName.c_str()), wide);
    // The 31-character name equals the text kept in the object, yet it must not find it: the match
    // is against the full 40 characters first asked for.
    EXPECT_NE(resources.getCamera(longName.substr(0, 31).c_str()), wide);
}

TEST_F(Registry, ClearDeletesTexturesThenCamerasThenSurfaces)
{
    cResources resources;
    resources.update(1);   // nothing to move
    resources.clear();     // nothing to delete

    deleted.clear();
    // The kinds are pushed in mixed order, so the expected list can only come from clear itself:
    // by kind first, then by position. The registry owns these objects once they are pushed.
    resources.surfaces.push_back(new cRecorded<cSurface>("surface"));
    resources.cameras.push_back(new cRecorded<cCamera>("camera 1"));
    resources.textures.push_back(new cRecorded<cTexture>("texture 1"));
    resources.cameras.push_back(new cRecorded<cCamera>("camera 2"));
    resources.textures.push_back(new cRecorded<cTexture>("texture 2"));
    resources.clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"texture 1", "texture 2", "camera 1", "camera 2", "surface"}));
    // The emptied lists keep room for more than was stored in them.
    EXPECT_GE(resources.surfaces.capacity(), 8u);
    EXPECT_GE(resources.cameras.capacity(), 32u);

    // After a clear a lookup makes a fresh object.
    cCamera* fresh = resources.getCamera("camera 1");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->keyCount, 0);
    EXPECT_EQ(resources.cameras.size(), 1u);
}

TEST_F(Registry, SurfaceTag)
{
    cLogCapture log;
    cResources resources;
    // The rows run in order on one registry. Only a create without a name returns -1; a wrong mode
    // or a size that is not positive is passed over with 0.
    struct {
        const char* what;
        cParamList params;
        int result;
        bool made;
    } cases[] = {
        {"create", {{"mode", "create"}, {"name", "glow"}, {"width", "256"}, {"height", "256"}}, 0, true},
        {"mode in other case, same name again", {{"MODE", "Create"}, {"Name", "GLOW"}, {"width", "8"}, {"height", "8"}},
         0, true},
        {"no mode", {{"name", "a"}, {"width", "8"}, {"height", "8"}}, 0, false},
        {"other mode", {{"mode", "load"}, {"name", "a"}, {"width", "8"}, {"height", "8"}}, 0, false},
        {"width 0", {{"mode", "create"}, {"name", "a"}, {"width", "0"}, {"height", "8"}}, 0, false},
        {"negative height", {{"mode", "create"}, {"name", "a"}, {"width", "8"}, {"height", "-8"}}, 0, false},
        {"height missing", {{"mode", "create"}, {"name", "a"}, {"width", "8"}}, 0, false},
        {"no name", {{"mode", "create"}, {"width", "8"}, {"height", "8"}}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tag = makeTag("surface", c.params);
        size_t before = resources.surfaces.size();
        EXPECT_EQ(surfaceTag(&resources, tag.get()), c.result);
        EXPECT_EQ(resources.surfaces.size(), before + (c.made ? 1 : 0));
    }
    // Rows one and two each added a surface, although their names differ only in letter case; a
    // lookup then gives the earlier one.
    ASSERT_EQ(resources.surfaces.size(), 2u);
    EXPECT_STREQ(resources.surfaces[0]->name, "glow");
    EXPECT_STREQ(resources.surfaces[1]->name, "GLOW");
    EXPECT_EQ(resources.getSurface("Glow"), resources.surfaces[0]);
    EXPECT_EQ(resources.surfaces[0]->gl.id, 0u);
    EXPECT_TRUE(resources.textures.empty());
    EXPECT_NE(log.text().find("ERROR: surface tag in mode \"create\" without a name, ignored"), std::string::npos);
}

} // namespace
