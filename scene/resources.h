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
// a failing name is tried once. The create operations never look for an
// existing name. clear() deletes textures, then cameras, then surfaces.
// One thread; GL calls need the demo's context current.
#pragma once
#include <vector>

#include "fx/resources.h"

class cTag;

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
    cTexture* createTexture(int width, int height, int bitsPerPixel, bool surface, const char* name);
    cSurface* getSurface(const char* name);
    cSurface* createSurface(const char* name);
    cCamera* getCamera(const char* name);
    cCamera* createCamera(const char* name);
    void update(float step);
    void clear();
};

// The handlers of the `texture`, `surface` and `camera` tags: 0, or -1 when
// the registry gives no object or the tag is refused (a creating mode
// without "name", a "load" without "filename": one log line each).
int textureTag(cResources* resources, cTag* tag);

// Fills a texture with the missing-picture checker: magenta and black
// squares of 2 x 2 texels, level 0 only (no mipmaps, the filters stay
// linear), so that a picture that is missing shows where it should be.
void paintMissingTexture(cGLTexture* gl);
int surfaceTag(cResources* resources, cTag* tag);
int cameraTag(cResources* resources, cTag* tag);
