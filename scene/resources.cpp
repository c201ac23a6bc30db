// Interim registry: lookups and creation only (being replaced by the full one).
#include "scene/resources.h"

#include <cstring>
#include <strings.h>

namespace {
template <class T>
T* findByName(const std::vector<T*>& list, const char* name)
{
    for (T* object : list)
        if (object && strcasecmp(object->fullName.c_str(), name ? name : "") == 0)
            return object;
    return nullptr;
}
template <class T>
void nameObject(T* object, const char* name)
{
    object->fullName = name ? name : "";
    std::strncpy(object->name, object->fullName.c_str(), sizeof object->name - 1);
}
} // namespace

cResources::cResources()
{
    surfaces.reserve(8);
    textures.reserve(128);
    cameras.reserve(32);
}

cResources::~cResources() { clear(); }

cTexture* cResources::getTexture(const char* name)
{
    if (cTexture* t = findByName(textures, name))
        return t;
    return createTexture(8, 8, 24, false, name);
}

cTexture* cResources::createTexture(int width, int height, int bpp, bool surface, const char* name)
{
    cTexture* t = surface ? new cSurface : new cTexture;
    textures.push_back(t);
    nameObject(t, name);
    t->gl.create(width, height, bpp);
    return t;
}

cSurface* cResources::getSurface(const char* name)
{
    if (cSurface* s = findByName(surfaces, name))
        return s;
    return createSurface(name);
}

cSurface* cResources::createSurface(const char* name)
{
    cSurface* s = new cSurface;
    surfaces.push_back(s);
    nameObject(s, name);
    return s;
}

cCamera* cResources::getCamera(const char* name)
{
    if (cCamera* c = findByName(cameras, name))
        return c;
    return createCamera(name);
}

cCamera* cResources::createCamera(const char* name)
{
    cCamera* c = new cCamera;
    cameras.push_back(c);
    nameObject(c, name);
    return c;
}

void cResources::update(float step)
{
    for (cCamera* c : cameras)
        c->update(step);
}

void cResources::clear()
{
    for (cTexture* t : textures)
        delete t;
    textures.clear();
    for (cCamera* c : cameras)
        delete c;
    cameras.clear();
    for (cSurface* s : surfaces)
        delete s;
    surfaces.clear();
}

int textureTag(cResources*, cTag*) { return 0; }
int surfaceTag(cResources*, cTag*) { return 0; }
int cameraTag(cResources*, cTag*) { return 0; }
