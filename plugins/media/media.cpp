// The module's exports and the base the effects share.
#include "media.h"

#include <strings.h>

#include "media_file.h"
#include "model_reader.h"
#include "video_source.h"

// --- exports --------------------------------------------------------------------

namespace {

struct cEffectType {
    const char* name;
    cEffect* (*make)();
};

const cEffectType effectTypes[] = {
    {"model", makeModel},
    {"video", makeVideo},
};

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
    static const cMediaSeams seams = {modelReadCount, videoOpenCount, setMediaLoadHook, setMediaTotals, mediaHeld};
    return &seams;
}

// --- effect base ----------------------------------------------------------------

cMediaEffect::cMediaEffect(const char* listName) : table(listName)
{
    renderState = &state;
}

cMediaEffect::~cMediaEffect() = default;

void cMediaEffect::configure(cTag* tag)
{
    table.read(tag, host, name);
    if (tag && tag->findParam("file"))
        fileTag = tag;
    configured();
}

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
    glEnable(GL_SCISSOR_TEST);
    glScissor(v[0], v[1], v[2], v[3]);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
