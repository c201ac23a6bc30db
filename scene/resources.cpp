// The registry of named textures, surfaces and cameras.
#include "scene/resources.h"

#include <cinttypes>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "fx/format.h"
#include "image/format.h"
#include "platform/log.h"
#include "platform/stream.h"
#include "script/diagnostics.h"

namespace {

// A missing name counts as the empty name, so every object has one.
const char* orEmpty(const char* name)
{
    return name ? name : "";
}

// The scan runs in creation order and stops at the first match, so a later object whose name
// differs only in case is never returned. It compares the whole name, not the cut one, so two long
// names that share a beginning stay apart. A null name looks for the empty name.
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
    // strncpy writes no terminator when the name fills the space it is given, so the last byte is
    // set by hand on the next line.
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
    // Copying the name or growing the list can throw. Until push_back succeeds the list does not
    // own the object, so the handler has to delete it. push_back comes last so that no failure
    // leaves a deleted pointer in the list.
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
    // This sets capacity only. Growing past it moves the pointers in the vector, not the objects
    // they point to.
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
    // A texture left empty or shown as the checker is found here too, so later requests for that
    // name do not read the file again.
    if (cTexture* texture = findByName(textures, name))
        return texture;

    cFormat* picture = nullptr;
    bool found = false;
    if (name) {
        cDataFile file(name);
        // Taken before decoding, this tells a missing or empty file from one that has content but
        // cannot be decoded. Only the second gets the warning below.
        found = file.getSize() > 0;
        picture = decodeImage(&file);
    }
    if (!picture) {
        // A picture that is missing or unreadable shows as the checker that says so.
        cTexture* checker = createTexture(8, 8, 24, false, name);
        if (checker)
            paintMissingTexture(&checker->gl);
        if (found) {
            cNamedBy by = namedBy(name);
            diagnostics().warn(by.tag, by.param,
                               "picture \"%s\" is no BMP, TGA, PNG, JPEG or GIF file that can be "
                               "read; it shows as the missing-picture checker",
                               shown(name).c_str());
        }
        return checker;
    }

    // This can be null when memory runs out. The steps below test for it instead of returning
    // early, so that the picture is still deleted at the end.
    cTexture* texture = append<cTexture>(textures, name);
    int width = int(picture->getWidth()), height = int(picture->getHeight()), bpp = int(picture->getBpp());
    bool refused = false;
    if (texture && (bpp == 24 || bpp == 32) && picture->getData(0) &&
        (textureSideFor(uint32_t(width)) != uint32_t(width) || textureSideFor(uint32_t(height)) != uint32_t(height))) {
        // The picture as it is would be refused with the line that says why;
        // it is scaled to the nearest sides a texture takes instead.
        texture->gl.create(width, height, bpp);
        uint32_t fitWidth = textureSideFor(uint32_t(width)), fitHeight = textureSideFor(uint32_t(height));
        cNamedBy by = namedBy(name);
        if (scalePicture(*picture, fitWidth, fitHeight)) {
            getLog()->print("texture %s: picture of %d x %d scaled to %u x %u", orEmpty(name), width, height, fitWidth,
                            fitHeight);
            diagnostics().warn(by.tag, by.param,
                               "picture \"%s\" of %d x %d scaled to %u x %u: texture sides are "
                               "powers of two from 8 to 2048",
                               shown(name).c_str(), width, height, fitWidth, fitHeight);
            // From here on the sizes are those of the scaled picture, so the budget charge, the GL
            // texture and the uploaded data agree.
            width = int(fitWidth);
            height = int(fitHeight);
        } else {
            // This keeps the unscaled picture from being charged or uploaded. The texture stays
            // registered, and whyEmpty gives the reason stored here.
            refused = true;
            emptyReasons[texture] = "its picture of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " could not be scaled to sides that are powers of two (out of memory)";
        }
    }
    if (texture && !refused && (bpp != 24 && bpp != 32))
        emptyReasons[texture] = "its picture has " + std::to_string(bpp) + " bits per pixel; textures take 24 or 32";
    // The order of the tests matters: the budget is asked before any GL storage is made, and
    // texels are uploaded only when create reports 0. A texture that fails a test is still
    // returned, without a picture.
    if (texture && !refused && charge(orEmpty(name), width, height, bpp) && texture->gl.create(width, height, bpp) == 0)
        texture->gl.upload(picture->getData(0));
    delete picture;
    return texture;
}

const char* cResources::whyEmpty(const cTexture* texture) const
{
    // The text belongs to the map entry, so the returned pointer must not be used after clear().
    auto it = emptyReasons.find(texture);
    return it == emptyReasons.end() ? nullptr : it->second.c_str();
}

cTexture* cResources::createTexture(int width, int height, int bitsPerPixel, bool surface, const char* name,
                                    const cTag* origin)
{
    // The kind is part of what findMade compares, so a plain and a surface texture of equal name
    // and size count as different creates.
    eKind kind = surface ? KIND_SURFACE_TEXTURE : KIND_TEXTURE;
    if (void* made = findMade(origin, kind, name, width, height, bitsPerPixel))
        return static_cast<cTexture*>(made);

    // Both branches end as cTexture* before the pointer is stored as void*. The casts back in
    // findMade and above rely on exactly that type.
    cTexture* texture = surface ? static_cast<cTexture*>(append<cSurface>(textures, name))
                                : append<cTexture>(textures, name);
    if (!texture)
        return nullptr;
    if (charge(orEmpty(name), width, height, bitsPerPixel))
        texture->gl.create(width, height, bitsPerPixel);
    // A texture refused by the budget is remembered as well. When its tag runs again it gets the
    // same empty object, without a second charge or log line.
    rememberMade(origin, kind, texture, width, height, bitsPerPixel);
    return texture;
}

cSurface* cResources::getSurface(const char* name)
{
    if (cSurface* surface = findByName(surfaces, name))
        return surface;
    return createSurface(name);
}

cSurface* cResources::createSurface(const char* name, const cTag* origin)
{
    // Surfaces and cameras are remembered with zeros for size and depth, so a repeat is recognised
    // by origin, kind and name alone.
    if (void* made = findMade(origin, KIND_SURFACE, name, 0, 0, 0))
        return static_cast<cSurface*>(made);
    cSurface* surface = append<cSurface>(surfaces, name);
    if (surface)
        rememberMade(origin, KIND_SURFACE, surface, 0, 0, 0);
    return surface;
}

cCamera* cResources::getCamera(const char* name)
{
    if (cCamera* camera = findByName(cameras, name))
        return camera;
    return createCamera(name);
}

cCamera* cResources::createCamera(const char* name, const cTag* origin)
{
    if (void* made = findMade(origin, KIND_CAMERA, name, 0, 0, 0))
        return static_cast<cCamera*>(made);
    cCamera* camera = append<cCamera>(cameras, name);
    if (camera)
        rememberMade(origin, KIND_CAMERA, camera, 0, 0, 0);
    return camera;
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
    // Both maps hold raw pointers to the objects just deleted. If they outlived the lists, a
    // repeated create could return a deleted object, and a new texture at a reused address could
    // inherit an old reason.
    madeBy.clear();
    emptyReasons.clear();
    // This is the only place where the held bytes go down. The budget itself is kept.
    heldBytes = 0;
}

void cResources::setTexelBudget(uint64_t bytes)
{
    // Lowering the budget below what is held frees nothing; it only makes later charges fail.
    budget = bytes ? bytes : REGISTRY_TEXEL_BUDGET;
}

void* cResources::findMade(const cTag* origin, eKind kind, const char* name, int width, int height,
                           int bitsPerPixel) const
{
    if (!origin)
        return nullptr;
    // One tag can have several entries, since a run with another name or size makes another
    // object.
    auto range = madeBy.equal_range(origin);
    for (auto it = range.first; it != range.second; ++it) {
        const cMade& made = it->second;
        if (made.kind != kind || made.width != width || made.height != height || made.bitsPerPixel != bitsPerPixel)
            continue;
        // The whole name, exactly: another tag at the same address asks for another name.
        const std::string& madeName = kind == KIND_CAMERA ? static_cast<cCamera*>(made.object)->fullName
                                      : kind == KIND_SURFACE ? static_cast<cSurface*>(made.object)->fullName
                                                             : static_cast<cTexture*>(made.object)->fullName;
        // Case counts here, unlike in findByName: a create of "Glow" does not repeat one of
        // "glow".
        if (madeName == orEmpty(name))
            return made.object;
    }
    return nullptr;
}

void cResources::rememberMade(const cTag* origin, eKind kind, void* object, int width, int height, int bitsPerPixel)
{
    if (!origin)
        return;
    try {
        madeBy.emplace(origin, cMade{kind, object, width, height, bitsPerPixel});
    } catch (const std::bad_alloc&) {
        // Not remembered: a run of the same tag again makes a new object, as
        // any create does.
    }
}

bool cResources::charge(const char* name, int width, int height, int bitsPerPixel)
{
    uint64_t bytes = textureBytes(width, height, bitsPerPixel);
    // The first test keeps budget - bytes from wrapping below zero, and comparing this way avoids
    // a sum that could overflow. With the default budget of 1024 MB, a 2048 x 2048 texture at 32
    // bits takes 16 MB: the 64th finds 1008 held against 1024 - 16 = 1008 and fits, the 65th finds
    // 1024 held and is refused.
    if (bytes > budget || heldBytes > budget - bytes) {
        getLog()->print("ERROR: texture [%s] %dx%d at %d bits refused: textures may hold %" PRIu64
                        " MB of texels, %" PRIu64 " MB are held",
                        name, width, height, bitsPerPixel, budget >> 20, heldBytes >> 20);
        return false;
    }
    heldBytes += bytes;
    return true;
}
