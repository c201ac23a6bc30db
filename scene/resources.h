// resources.h - the demo's registry of named textures, surfaces and cameras.
//
// One registry per demo object, made with it and cleared at its end (after
// the effects are gone, while the GL context still exists). Script tags and
// effects (through the host) create objects; the draw order asks for
// surfaces; the frame moves every camera once with update(step).
//
// Promises: three separate lists in creation order, each growable, whose
// objects never move, so pointers stay valid until clear(). The get
// operations return the first object whose whole name matches without regard
// to case, and otherwise create one (surfaces, cameras) or load the image
// file of that name, or register an 8 x 8 placeholder under it (textures), so
// a failing name is tried once. clear() deletes textures, then cameras, then
// surfaces. One thread; GL calls need the demo's context current.
//
// The create operations never look for an existing name, with one exception:
// a create that names its origin (the script tag asking) and repeats a create
// of that same origin (same kind, name, size and depth) gets back the object
// the first one made, as it is now, and nothing is allocated. A seek replays
// every past event tag each frame and a key trigger runs its tag on every
// press; without this each run would add an object that no lookup can ever
// find (the first of a name is the one found), and a GL texture with it.
// Distinct tags of one name still make distinct objects.
//
// Texture memory has a budget: the level-0 texels of the textures the
// registry made or loaded (width * height * bytes per texel) stay within
// REGISTRY_TEXEL_BUDGET. A create or load beyond it is refused with one log
// line naming the texture; the object is registered as a refused size is,
// with GL id 0 and zero size. Texels an effect allocates itself through
// cGLTexture::create are not counted.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "fx/resources.h"

class cTag;

constexpr uint64_t REGISTRY_TEXEL_BUDGET = uint64_t(1) << 30;

// The level-0 bytes cGLTexture::create allocates for these values, or 0 when
// it refuses them.
uint64_t textureBytes(int width, int height, int bitsPerPixel);

class cResources {
public:
    std::vector<cSurface*> surfaces;
    std::vector<cTexture*> textures;
    std::vector<cCamera*> cameras;

    cResources();
    ~cResources();
    cResources(const cResources&) = delete;
    cResources& operator=(const cResources&) = delete;

    cTexture* getTexture(const char* name);
    cTexture* createTexture(int width, int height, int bitsPerPixel, bool surface, const char* name,
                            const cTag* origin = nullptr);
    cSurface* getSurface(const char* name);
    cSurface* createSurface(const char* name, const cTag* origin = nullptr);
    cCamera* getCamera(const char* name);
    cCamera* createCamera(const char* name, const cTag* origin = nullptr);
    void update(float step);
    void clear();

    // The texel budget; 0 restores REGISTRY_TEXEL_BUDGET.
    void setTexelBudget(uint64_t bytes);
    uint64_t texelBytes() const { return heldBytes; }
    // Why a loaded texture stayed empty (GL id 0), when the load knew: its
    // picture's depth, or a picture that could not be scaled; null otherwise
    // (a refused budget says so in the log).
    const char* whyEmpty(const cTexture* texture) const;

private:
    enum eKind { KIND_TEXTURE, KIND_SURFACE_TEXTURE, KIND_SURFACE, KIND_CAMERA };
    // What a create with an origin made, and what it asked for.
    struct cMade {
        eKind kind;
        void* object;   // the type the create returns
        int width, height, bitsPerPixel;
    };
    std::unordered_multimap<const cTag*, cMade> madeBy;
    std::unordered_map<const cTexture*, std::string> emptyReasons;
    uint64_t budget = REGISTRY_TEXEL_BUDGET;
    uint64_t heldBytes = 0;

    void* findMade(const cTag* origin, eKind kind, const char* name, int width, int height, int bitsPerPixel) const;
    void rememberMade(const cTag* origin, eKind kind, void* object, int width, int height, int bitsPerPixel);
    // Takes the bytes from the budget; false, with the log line, past it.
    bool charge(const char* name, int width, int height, int bitsPerPixel);
};

// The handlers of the `texture`, `surface` and `camera` tags: 0, or -1 when
// the registry gives no object or the tag is refused (a creating mode
// without "name", a "load" without "filename": one log line each). Each
// create names its tag as the origin.
int textureTag(cResources* resources, cTag* tag);

// Fills a texture with the missing-picture checker: magenta and black
// squares of 2 x 2 texels, level 0 only (no mipmaps, the filters stay
// linear), so that a picture that is missing shows where it should be.
void paintMissingTexture(cGLTexture* gl);
int surfaceTag(cResources* resources, cTag* tag);
int cameraTag(cResources* resources, cTag* tag);
