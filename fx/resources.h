// resources.h - the scene objects effects receive from the host: textures,
// surfaces and cameras.
//
// Effects read these objects' fields directly, so their order and widths are
// fixed (a test pins them). The host owns every object; effects keep plain
// pointers, valid until the demo ends. Lookups by name compare the whole name
// without regard to case; `name` holds at most 31 characters of it.
//
// A texture's GL wrapper, cGLTexture, is usable from effects: bind() makes it
// current with linear filters and repeat wrapping (nothing when id is 0),
// upload() replaces its texels and builds mipmaps. A texture that failed its
// checks keeps id 0 and zero size, and binding it does nothing. All GL calls
// need the demo's GL context current, as it is in every effect call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "vec.h"

class cTag;

class cGLTexture {
public:
    uint32_t id = 0;            // GL texture name; 0: none
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;  // 3 or 4 once created

    // 0, or -1 with a console line when the depth (24 or 32) or the size
    // (powers of two from 8 to 2048) is refused; nothing changes then.
    int create(int width, int height, int bitsPerPixel);
    void bind();
    void upload(const void* pixels);   // width * height texels, BGR or BGRA
    void release();
};

class cTexture {
public:
    uint32_t reserved[2] = {0, 0};   // never read or written by the host
    char name[32] = {};              // the name, cut to 31 characters
    cGLTexture gl;
    std::string fullName;            // the whole name that lookups compare (host-side)

    cTexture() = default;
    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;
    virtual ~cTexture();             // releases the GL texture
};

// A named drawing target; also the kind of texture made with the surface flag.
class cSurface : public cTexture {
public:
    ~cSurface() override;
};

constexpr int CAMERA_KEYS_MAX = 64;

struct cCameraKey {
    float t;            // time on the path clock (100 units per second of demo time)
    vec3f pos;
    vec3f rot;
    vec3f lookat;
    vec4f viewport;
    float fov;
};

// A camera's values follow its key frames once it has any; effects read
// pos, rot, lookat, viewport, fov, znear and zfar when they draw.
class cCamera {
public:
    uint32_t reserved[2] = {0, 0};   // never read or written by the host
    char name[32] = {};
    float fov = 50.0f;
    float znear = 0.1f;
    float zfar = 400.0f;
    vec3f pos = {0, 0, 0};
    vec3f rot = {0, 0, 0};
    vec3f lookat = {0, 0, 0};
    vec4f viewport = {0, 0, 1, 1};
    float direction = 1.0f;
    float pathTime = 0.0f;
    int32_t loopMode = 0;            // 0 none, 1 wrap, 2 ping-pong
    float loopStart = 0.0f;
    float loopEnd = 1000.0f;
    float keyTimeMax = 0.001f;
    float frame = 0.0f;
    float speed = 1.0f;
    int32_t segment = 0;
    int32_t keyCount = 0;
    cCameraKey keys[CAMERA_KEYS_MAX];
    std::string fullName;            // the whole name that lookups compare (host-side)

    cCamera() = default;
    cCamera(const cCamera&) = delete;
    cCamera& operator=(const cCamera&) = delete;
    virtual ~cCamera();

#ifdef TESSARY_HOST
    // The host's alone (the installed SDK leaves them out): appends a key
    // frame from a `key` tag (0, or -1 when full); advances the path clock by
    // step and evaluates the path, once per frame for every camera.
    int addKey(cTag* tag);
    void update(float step);
#endif // TESSARY_HOST
};

// What effects read directly, pinned: the field offsets after the vtable
// pointer (offsetof on these polymorphic classes is conditionally supported;
// GCC and Clang give the platform ABI's layout).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(cGLTexture) == 16 && offsetof(cGLTexture, bytesPerPixel) == 12, "effects read textures directly");
static_assert(sizeof(cCameraKey) == 60 && offsetof(cCameraKey, fov) == 56, "effects read camera keys directly");
static_assert(offsetof(cTexture, name) == sizeof(void*) + 8 && offsetof(cTexture, gl) == sizeof(void*) + 40,
              "effects read textures directly");
static_assert(offsetof(cCamera, fov) == sizeof(void*) + 40 && offsetof(cCamera, viewport) == sizeof(void*) + 88 &&
                  offsetof(cCamera, keyCount) == sizeof(void*) + 140 && offsetof(cCamera, keys) == sizeof(void*) + 144,
              "effects read cameras directly");
#pragma GCC diagnostic pop
