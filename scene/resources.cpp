// The registry of named textures, surfaces and cameras.
#include "scene/resources.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "fx/format.h"
#include "image/format.h"
#include "image/stream.h"

namespace {

// A missing name counts as the empty name, so every object has one.
const char* orEmpty(const char* name)
{
    return name ? name : "";
}

template <class T>
T* findByName(const std::vector<T*>& list, const char* name)
{
    for (T* object : list)
        if (strcasecmp(object->fullName.c_str(), orEmpty(name)) == 0)
            return object;
    return nullptr;
}

// Names the object: the whole name for lookups, `name` cut to its buffer.
template <class T>
void nameObject(T* object, const char* name)
{
    object->fullName = orEmpty(name);
    std::strncpy(object->name, object->fullName.c_str(), sizeof object->name - 1);
    object->name[sizeof object->name - 1] = 0;
}

// Makes a named object of kind T and appends it to the list; null, with
// nothing added, when memory runs out.
template <class T, class Base>
T* append(std::vector<Base*>& list, const char* name)
{
    T* object = new (std::nothrow) T;
    if (!object)
        return nullptr;
    try {
        nameObject(object, name);
        list.push_back(object);
    } catch (const std::bad_alloc&) {
        delete object;
        return nullptr;
    }
    return object;
}

template <class T>
void deleteAll(std::vector<T*>& list)
{
    for (T* object : list)
        delete object;
    list.clear();
}

} // namespace

cResources::cResources()
{
    surfaces.reserve(8);
    textures.reserve(128);
    cameras.reserve(32);
}

cResources::~cResources()
{
    clear();
}

cTexture* cResources::getTexture(const char* name)
{
    if (cTexture* texture = findByName(textures, name))
        return texture;

    cFormat* picture = nullptr;
    if (name) {
        cDataFile file(name);
        picture = decodeImage(&file);
    }
    if (!picture) {
        cTexture* placeholder = createTexture(8, 8, 24, false, name);
        if (placeholder)
            paintMissingTexture(&placeholder->gl);
        return placeholder;
    }

    cTexture* texture = append<cTexture>(textures, name);
    if (texture && texture->gl.create(int(picture->getWidth()), int(picture->getHeight()),
                                      int(picture->getBpp())) == 0)
        texture->gl.upload(picture->getData(0));
    delete picture;
    return texture;
}

cTexture* cResources::createTexture(int width, int height, int bitsPerPixel, bool surface, const char* name)
{
    cTexture* texture = surface ? static_cast<cTexture*>(append<cSurface>(textures, name))
                                : append<cTexture>(textures, name);
    if (texture)
        texture->gl.create(width, height, bitsPerPixel);
    return texture;
}

cSurface* cResources::getSurface(const char* name)
{
    if (cSurface* surface = findByName(surfaces, name))
        return surface;
    return createSurface(name);
}

cSurface* cResources::createSurface(const char* name)
{
    return append<cSurface>(surfaces, name);
}

cCamera* cResources::getCamera(const char* name)
{
    if (cCamera* camera = findByName(cameras, name))
        return camera;
    return createCamera(name);
}

cCamera* cResources::createCamera(const char* name)
{
    return append<cCamera>(cameras, name);
}

void cResources::update(float step)
{
    for (cCamera* camera : cameras)
        camera->update(step);
}

void cResources::clear()
{
    deleteAll(textures);
    deleteAll(cameras);
    deleteAll(surfaces);
}
