// The module's exports and the base the effects share.
#include "media.h"

#include <strings.h>

#include "media_file.h"
#include "model_reader.h"
#include "video_source.h"

// --- exports --------------------------------------------------------------------

namespace {

// A row here is enough for hasFX, getFX and fxEffectTypes to know a type; fxDescribe also needs
// its rows in ABOUTS.
struct cEffectType {
    const char* name;
    cEffect* (*make)();
};

const cEffectType effectTypes[] = {
    {"model", makeModel},
    {"video", makeVideo},
};

// Ignores case, so "Model" finds the "model" row. A null or unknown name gives null; any other
// result points into the static table and must not be freed.
const cEffectType* findType(const char* name)
{
    if (!name)
        return nullptr;
    for (const cEffectType& t : effectTypes)
        if (strcasecmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

} // namespace

FX_EXPORT bool hasFX(const char* type)
{
    return findType(type) != nullptr;
}

FX_EXPORT cEffect* getFX(const char* type)
{
    const cEffectType* t = findType(type);
    return t ? t->make() : nullptr;
}

FX_MODULE_VERSION()

FX_EXPORT const cMediaSeams* fxMediaSeams()
{
    // Filled by position, so the order must follow the fields of cMediaSeams. The first two share
    // a signature: swapped, they would still compile and give each other's counts.
    static const cMediaSeams seams = {modelReadCount, videoOpenCount, setMediaLoadHook, setMediaTotals, mediaHeld};
    return &seams;
}

// --- the reference's lines --------------------------------------------------------

namespace {

struct cAbout {
    const char* type;
    const char* param;   // null: the type itself
    const char* about;
};

// A param without a row under its own name gets null from fxDescribe, so a param added to an
// effect's table needs one here too.
const cAbout ABOUTS[] = {
    {"model", nullptr,
     "draws a 3D model file of data/scenes/ (.3ds .obj .gltf .glb .fbx .dae .ply) with depth, its materials' "
     "colours and textures, lit by up to two lights, through a named camera (the file's camera of that name, or "
     "the script's)"},
    {"model", "file", "the model file under data/scenes/"},
    {"model", "camera", "the camera it is seen through: one of the file's by name, else the script's; none: the "
                        "whole model from its front"},
    {"model", "pos", "its position, in scene units"},
    {"model", "rotation", "its turn around x, y, z, in degrees"},
    {"model", "spin", "more turn around x, y, z, in degrees per second of demo time"},
    {"model", "scale", "a factor on its size"},
    {"model", "color", "a tint on its materials, red, green, blue, alpha from 0 to 1"},
    {"model", "light", "the direction the first light comes from"},
    {"model", "lightcolor", "the first light's colour (0 to 4)"},
    {"model", "light2", "the direction the second light comes from; 0,0,0: off"},
    {"model", "light2color", "the second light's colour (0 to 4)"},
    {"model", "ambient", "the light everywhere (0 to 4)"},
    {"model", "animation", "the number of the file's animation that plays"},
    {"model", "speed", "a factor on the demo time for the animation"},
    {"model", "offset", "the animation time, in seconds, at demo time 0"},
    {"model", "loop", "1: the animation wraps at its end; 0: it holds its last pose"},
    {"model", "cleardepth", "1: clears the depth buffer of its viewport first"},
    {"video", nullptr,
     "plays a video file of data/videos/ into a texture that other effects use by its name, and draws it as the "
     "image effect draws unless show is 0"},
    {"video", "file", "the video file under data/videos/ (.mp4 .mkv .webm .avi .mpg .mov ...)"},
    {"video", "texture", "the name of the texture it plays into; the instance name when not given"},
    {"video", "start", "the demo time, in seconds, where the clip's time 0 falls"},
    {"video", "speed", "a factor on the clip's time (-100 to 100)"},
    {"video", "loop", "1: the clip starts again at its end; 0: its last frame stays"},
    {"video", "exact", "1: every frame waits for its own picture; 0: a late picture is shown late"},
    {"video", "show", "1: it draws the texture itself; 0: only other effects do"},
    {"video", "pos", "its centre, as fractions of the viewport (origin lower left)"},
    {"video", "size", "its width and height, as fractions of the viewport"},
    {"video", "rotation", "its turn, in degrees"},
    {"video", "fade", "a factor on its alpha, 0 to 1"},
    {"video", "color", "a tint, red, green, blue, alpha from 0 to 1"},
    {"video", "blend", "0 opaque, 1 alpha, 2 additive, 3 multiply"},
};

const char* const* typeNames()
{
    // One slot longer than the table and zeroed: the last slot stays null and ends the list for a
    // caller that gets no count. With two types it holds "model", "video", null.
    static const char* names[sizeof effectTypes / sizeof effectTypes[0] + 1] = {};
    for (size_t i = 0; i < sizeof effectTypes / sizeof effectTypes[0]; ++i)
        names[i] = effectTypes[i].name;
    return names;
}

} // namespace

FX_EXPORT const char* const* fxEffectTypes()
{
    return typeNames();
}

FX_EXPORT const char* fxDescribe(const char* type, const char* param)
{
    const cEffectType* t = findType(type);
    if (!t)
        return nullptr;
    // A null param picks the row whose own param is null. With a param given, that row is skipped
    // before strcasecmp, which cannot take null. "LOOP" for "video" finds video's loop row, not
    // model's.
    for (const cAbout& a : ABOUTS)
        if (strcasecmp(a.type, t->name) == 0 && (param ? a.param && strcasecmp(a.param, param) == 0 : !a.param))
            return a.about;
    return nullptr;
}

// --- effect base ----------------------------------------------------------------

cMediaEffect::cMediaEffect(const char* listName) : table(listName)
{
    // Points into this object, so what a derived constructor sets on state, as cModel does with
    // depth and culling, is seen through this pointer.
    renderState = &state;
}

cMediaEffect::~cMediaEffect() = default;

void cMediaEffect::configure(cTag* tag)
{
    table.read(tag, host, name);
    // A tag that sets only other params leaves the earlier one in place, so a later load failure
    // is still reported where the file was named.
    if (tag && tag->findParam("file"))
        fileTag = tag;
    // Last, so that an override finds the new values and fileTag in place.
    configured();
}

// The log line goes out even without a host. The parts join into one sentence, such as "model
// a.obj was not found or is empty; nothing is drawn", so `why` has to start with a verb.
void cMediaEffect::fileFault(const char* what, const std::string& file, const std::string& why, const char* consequence)
{
    getLog()->print("effect %s: %s %s %s; %s", name, what, file.c_str(), why.c_str(), consequence);
    if (host)
        host->report(FX_ERROR, fileTag, "%s %s %s; %s", what, file.c_str(), why.c_str(), consequence);
}

void clearDepthInViewport()
{
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    // glClear ignores the viewport but keeps to the scissor box, so the box is set to the
    // viewport's rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(v[0], v[1], v[2], v[3]);
    // A depth clear writes nothing while the depth mask is off.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The caller gets the scissor test off and depth writes on, whatever they were before.
    glDisable(GL_SCISSOR_TEST);
}
