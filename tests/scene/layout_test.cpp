// The scene objects' field layout that effects read directly. cTexture and
// cCamera are polymorphic, so offsets are measured on objects rather than
// with offsetof; everything after the vtable pointer is 32-bit fields.
#include <gtest/gtest.h>

#include <cstddef>

#include "fx/resources.h"

namespace {

// Measures where a member sits by subtracting addresses within one live object. The test below
// compares these distances with fixed offsets past the vtable pointer, while the plain structs are
// checked at compile time. Both arguments are taken by reference, so the member must belong to
// that same object; a copy would give a meaningless distance.
template <class T, class M>
size_t offsetIn(const T& object, const M& member)
{
    // The char casts make the difference count bytes. Array members such as name and keys arrive
    // as whole arrays, so this is the address of their first element.
    return size_t(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object));
}

TEST(SceneLayout, FieldsEffectsReadKeepTheirPlaces)
{
    const size_t p = sizeof(void*);   // the vtable pointer

    // The total size matters too: gl is embedded at p + 40, so its 16 bytes end at p + 56, the
    // bound used for fullName below.
    static_assert(offsetof(cGLTexture, id) == 0 && offsetof(cGLTexture, width) == 4 &&
                      offsetof(cGLTexture, height) == 8 && offsetof(cGLTexture, bytesPerPixel) == 12 &&
                      sizeof(cGLTexture) == 16,
                  "cGLTexture: four 32-bit fields");
    static_assert(offsetof(cCameraKey, t) == 0 && offsetof(cCameraKey, pos) == 4 && offsetof(cCameraKey, rot) == 16 &&
                      offsetof(cCameraKey, lookat) == 28 && offsetof(cCameraKey, viewport) == 40 &&
                      offsetof(cCameraKey, fov) == 56 && sizeof(cCameraKey) == 60,
                  "cCameraKey: fifteen floats");

    cTexture texture;
    EXPECT_EQ(offsetIn(texture, texture.reserved), p);
    EXPECT_EQ(offsetIn(texture, texture.name), p + 8);
    EXPECT_EQ(sizeof texture.name, 32u);
    EXPECT_EQ(offsetIn(texture, texture.gl), p + 40);
    // A lower bound, since alignment may put padding before fullName.
    EXPECT_GE(offsetIn(texture, texture.fullName), p + 56);   // host-side, after what effects read
    cSurface surface;
    EXPECT_EQ(offsetIn(surface, surface.gl), p + 40);

    cCamera camera;
    struct {
        const char* what;
        size_t offset, want;
    } fields[] = {
        {"reserved", offsetIn(camera, camera.reserved), p},
        {"name", offsetIn(camera, camera.name), p + 8},
        {"fov", offsetIn(camera, camera.fov), p + 40},
        {"znear", offsetIn(camera, camera.znear), p + 44},
        {"zfar", offsetIn(camera, camera.zfar), p + 48},
        {"pos", offsetIn(camera, camera.pos), p + 52},
        {"rot", offsetIn(camera, camera.rot), p + 64},
        {"lookat", offsetIn(camera, camera.lookat), p + 76},
        {"viewport", offsetIn(camera, camera.viewport), p + 88},
        {"direction", offsetIn(camera, camera.direction), p + 104},
        {"pathTime", offsetIn(camera, camera.pathTime), p + 108},
        {"loopMode", offsetIn(camera, camera.loopMode), p + 112},
        {"loopStart", offsetIn(camera, camera.loopStart), p + 116},
        {"loopEnd", offsetIn(camera, camera.loopEnd), p + 120},
        {"keyTimeMax", offsetIn(camera, camera.keyTimeMax), p + 124},
        {"frame", offsetIn(camera, camera.frame), p + 128},
        {"speed", offsetIn(camera, camera.speed), p + 132},
        {"segment", offsetIn(camera, camera.segment), p + 136},
        {"keyCount", offsetIn(camera, camera.keyCount), p + 140},
        {"keys", offsetIn(camera, camera.keys), p + 144},
    };
    // EXPECT_EQ carries on after a mismatch, so one run names every field that moved; an inserted
    // field shifts all those after it, and the first name reported shows where.
    for (const auto& f : fields)
        EXPECT_EQ(f.offset, f.want) << f.what;
    EXPECT_EQ(sizeof camera.name, 32u);
    // 64 keys of 60 bytes make 3840, so fullName can start no earlier than p + 3984.
    EXPECT_EQ(sizeof camera.keys, 64 * sizeof(cCameraKey));
    EXPECT_GE(offsetIn(camera, camera.fullName), p + 144 + sizeof camera.keys);
}

} // namespace
