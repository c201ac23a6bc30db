// The `texture`, `surface` and `camera` tags.
#include <strings.h>

#include "platform/log.h"
#include "scene/resources.h"
#include "script/diagnostics.h"
#include "script/param_values.h"
#include "script/script.h"

namespace {

// A texture side GL textures take: a power of two from 8 to 2048.
bool sideFits(int side)
{
    // The candidates are 8, 16, 32 and so on up to 2048, so 256 fits while 300 and 4096 do not.
    // The answer only chooses the wording of a warning; it does not decide whether a texture is
    // made.
    for (int fit = 8; fit <= 2048; fit *= 2)
        if (side == fit)
            return true;
    return false;
}

// A null mode matches nothing, so callers can pass a missing "mode" without testing it first.
bool isMode(const char* mode, const char* wanted)
{
    return mode && strcasecmp(mode, wanted) == 0;
}

// A creating tag without "name" has nothing to register its object under.
const char* requireName(cTag* tag, const char* tagName, const char* mode)
{
    const char* name = nullptr;
    // Only a null name is refused; an empty string passes and registers the object under the empty
    // name.
    tag->getString("name", &name);
    if (!name) {
        getLog()->print("ERROR: %s tag in mode \"%s\" without a name, ignored", tagName, mode);
        diagnostics().warn(tag, nullptr, "<%s> in mode \"%s\" without a name does nothing", tagName, mode);
    }
    return name;
}

// The camera params a tag may set, applied in document order.
struct cCameraParam {
    const char* name;
    // The table's lambdas capture nothing, which is what lets them convert to this plain function
    // pointer.
    void (*apply)(cCamera* camera, const char* value);
};

// A new camera param needs only a row here. The names are matched without regard to case, and a
// param with no row, such as "mode" or "name", is passed over silently.
const cCameraParam cameraParams[] = {
    {"viewport", [](cCamera* c, const char* v) { c->viewport = paramVec4(v); }},
    {"pos", [](cCamera* c, const char* v) { c->pos = paramVec3(v); }},
    {"rot", [](cCamera* c, const char* v) { c->rot = paramVec3(v); }},
    {"lookat", [](cCamera* c, const char* v) { c->lookat = paramVec3(v); }},
    {"fov", [](cCamera* c, const char* v) { c->fov = paramFloat(v); }},
    {"znear", [](cCamera* c, const char* v) { c->znear = paramFloat(v); }},
    {"zfar", [](cCamera* c, const char* v) { c->zfar = paramFloat(v); }},
    {"speed", [](cCamera* c, const char* v) { c->speed = paramFloat(v); }},
    {"loopstart", [](cCamera* c, const char* v) { c->loopStart = paramFloat(v); }},
    {"loopend", [](cCamera* c, const char* v) { c->loopEnd = paramFloat(v); }},
    {"loopmode", [](cCamera* c, const char* v) { c->loopMode = paramInt(v); }},
    {"frame", [](cCamera* c, const char* v) { c->frame = paramFloat(v); }},
    {"direction", [](cCamera* c, const char* v) { c->direction = paramFloat(v); }},
};

} // namespace

int textureTag(cResources* resources, cTag* tag)
{
    const char* mode = nullptr;
    tag->getString("mode", &mode);
    if (isMode(mode, "load")) {
        const char* fileName = nullptr;
        tag->getString("filename", &fileName);
        if (!fileName) {
            getLog()->print("ERROR: texture tag in mode \"load\" without a filename, ignored");
            diagnostics().warn(tag, nullptr, "<texture> in mode \"load\" without a filename does nothing");
            return -1;
        }
        // No origin is needed here, because getTexture finds the name again when the tag is
        // replayed.
        cTexture* texture = resources->getTexture(fileName);
        // GL id 0 means the texture is registered but has no storage. When whyEmpty has no reason
        // to give, the warning falls back to the budget.
        if (texture && texture->gl.id == 0) {
            const char* why = resources->whyEmpty(texture);
            diagnostics().warn(tag, tag->findParam("filename"), "texture \"%s\" stays empty: %s",
                               shown(fileName).c_str(),
                               why ? why : "it is more than the textures may hold (the log says how much)");
        }
        // An empty texture still counts as success; -1 is for no object at all.
        return texture ? 0 : -1;
    }
    if (isMode(mode, "create")) {
        const char* name = requireName(tag, "texture", "create");
        if (!name)
            return -1;
        // The zeros make a param that is not given fail the range test below, which leads to the
        // warning instead of a create.
        int32_t width = 0, height = 0, bpp = 0;
        tag->getInt("width", &width);
        tag->getInt("height", &height);
        tag->getInt("bpp", &bpp);
        if (width > 0 && height > 0 && (bpp == 24 || bpp == 32)) {
            // Passing the tag as origin lets a replay of the same event get this texture back
            // instead of adding another.
            cTexture* texture = resources->createTexture(width, height, bpp, false, name, tag);
            if (texture && texture->gl.id == 0)
                diagnostics().warn(tag, nullptr, "texture \"%s\" of %d x %d stays empty: %s", shown(name).c_str(),
                                   int(width), int(height),
                                   sideFits(width) && sideFits(height)
                                       ? "it is more than the textures may hold (the log says how much)"
                                       : "its sides must be powers of two from 8 to 2048");
            return texture ? 0 : -1;
        }
        diagnostics().warn(tag, nullptr, "<texture> in mode \"create\" makes nothing: it needs a width and a height "
                           "above 0 and a bpp of 24 or 32");
    }
    // A missing or unknown mode ends here as well, without a message.
    return 0;
}

int surfaceTag(cResources* resources, cTag* tag)
{
    const char* mode = nullptr;
    tag->getString("mode", &mode);
    if (!isMode(mode, "create"))
        return 0;
    const char* name = requireName(tag, "surface", "create");
    if (!name)
        return -1;
    int32_t width = 0, height = 0;
    tag->getInt("width", &width);
    tag->getInt("height", &height);
    // The size only decides whether a surface is made; it is not passed on. A tag of 640 x 0 makes
    // nothing, while 640 x 480 and 320 x 240 make the same kind of surface.
    if (width > 0 && height > 0)
        return resources->createSurface(name, tag) ? 0 : -1;
    diagnostics().warn(tag, nullptr, "<surface> makes nothing: it needs a width and a height above 0");
    return 0;
}

namespace {

// A keyframe tag, or one without a mode, names a camera that no create
// made: it is made all the same, with a warning, for a typo is likely.
void warnUnmadeCamera(cResources* resources, cTag* tag, const char* name, const char* mode)
{
    // The names gathered here are only used for the spelling suggestion. They point into the
    // cameras' own strings, which stay put because no camera is added during this call.
    std::vector<const char*> names;
    for (const cCamera* camera : resources->cameras) {
        // Any registered camera of this name ends the check, including one that an earlier
        // keyframe tag made, so a replay of that tag does not warn again.
        if (strcasecmp(camera->fullName.c_str(), name) == 0)
            return;
        names.push_back(camera->fullName.c_str());
    }
    std::string form = mode ? "<camera mode=\"" + shown(mode) + "\">" : std::string("<camera>");
    diagnostics().warn(tag, tag->findParam("name"),
                       "%s names camera \"%s\", which no <camera mode=\"create\"> made%s: a new camera at its "
                       "defaults is made",
                       form.c_str(), shown(name).c_str(), didYouMean(name, names).c_str());
}

}   // namespace

int cameraTag(cResources* resources, cTag* tag)
{
    const char* mode = nullptr;
    tag->getString("mode", &mode);
    if (!isMode(mode, "create")) {
        const char* named = nullptr;
        tag->getString("name", &named);
        // This has to run before getCamera below, which makes the missing camera and would leave
        // nothing to warn about. Modes other than "keyframe" get no warning.
        if (named && (!mode || isMode(mode, "keyframe")))
            warnUnmadeCamera(resources, tag, named, mode);
    }
    if (isMode(mode, "create")) {
        const char* name = requireName(tag, "camera", "create");
        if (!name || !resources->createCamera(name, tag))
            return -1;
    } else if (isMode(mode, "keyframe")) {
        const char* name = requireName(tag, "camera", "keyframe");
        if (!name)
            return -1;
        cCamera* camera = resources->getCamera(name);
        if (!camera)
            return -1;
        // Children with other names are skipped, and keys are added in document order.
        for (const auto& child : tag->children)
            if (strcasecmp(child->name, "key") == 0)
                camera->addKey(child.get());
    }

    // Every mode that has not returned yet comes through here, so create and keyframe tags can set
    // camera params too. A tag without a mode may lack a name, which is not an error.
    const char* name = nullptr;
    tag->getString("name", &name);
    if (!name)
        return 0;
    // For a tag that is neither create nor keyframe, this is where a camera not yet registered
    // gets made.
    cCamera* camera = resources->getCamera(name);
    if (!camera)
        return -1;
    // The tag's params form the outer loop, so when one is given twice the later value wins.
    // Running the tag again applies them all again, which puts those fields back to the tag's
    // values.
    for (const auto& param : tag->params)
        for (const cCameraParam& known : cameraParams)
            if (strcasecmp(param->name, known.name) == 0)
                known.apply(camera, param->value);
    return 0;
}
