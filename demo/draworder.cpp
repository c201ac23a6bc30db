// The draw order, and the scene commands whose objects it can name.
#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "platform/log.h"
#include "scene/resources.h"
#include "script/diagnostics.h"

namespace {

// Turns a draw order tag into the parallel arrays drawEffects and drawKinds, which renderPass
// walks up to drawCount, and passes texture, camera and surface tags on to the scene functions
// with this demo's resources. An effect entry stores the pointer findEffect returns, so the effect
// must have been added before the tag runs. A surface entry stores no pointer, and renderPass
// skips it. Names compare without regard to case.
bool hasSurface(const cResources* resources, const char* name)
{
    if (resources)
        for (const cSurface* surface : resources->surfaces)
            if (strcasecmp(surface->fullName.c_str(), name) == 0)
                return true;
    return false;
}

} // namespace

int fDemo::drawOrderTag(cTag* tag)
{
    // A further tag replaces the previous order instead of adding to it; slots past drawCount may
    // keep old values, which renderPass does not read.
    drawCount = 0;
    cLog* log = getLog();
    for (const auto& param : tag->params) {
        bool isEffect = strcasecmp(param->name, "effect") == 0;
        bool isSurface = strcasecmp(param->name, "surface") == 0;
        if (!isEffect && !isSurface)
            continue;
        // Goes on to the next param rather than stopping, so each surplus entry gets its own log
        // line. Entries refused below use up no slot.
        if (drawCount >= DEMO_DRAW_MAX) {
            log->print("ERROR draworder: %u entries already, %s %s left out", DEMO_DRAW_MAX, param->name,
                       param->value);
            continue;
        }
        if (isEffect) {
            cEffect* effect = findEffect(param->value);
            if (!effect) {
                log->print("XML Error: DrawOrder");
                std::vector<const char*> names;
                for (uint32_t e = 0; e < effectCount; ++e)
                    if (effects[e])
                        names.push_back(effects[e]->name);
                diagnostics().warn(tag, param.get(), "<draworder> names no effect: there is no effect \"%s\"%s",
                                   shown(param->value).c_str(), didYouMean(param->value, names).c_str());
                continue;
            }
            drawEffects[drawCount] = effect;
            drawKinds[drawCount] = DRAW_EFFECT;
            drawCount += 1;
        } else {
            bool isMain = strcasecmp(param->value, "main") == 0;
            // Asked before getSurface below: by this warning that call makes a missing surface,
            // after which the name would no longer look undeclared.
            if (!isMain && !hasSurface(resources, param->value))
                diagnostics().warn(tag, param.get(), "<draworder> names surface \"%s\", which no surface tag declared "
                                   "(an empty one is made)", shown(param->value).c_str());
            if (!isMain && !(resources && resources->getSurface(param->value))) {
                log->print("XML Error: DrawOrder");
                continue;
            }
            drawEffects[drawCount] = nullptr;
            drawKinds[drawCount] = DRAW_SURFACE;
            drawCount += 1;
        }
    }
    return 0;
}

int fDemo::textureTag(cTag* tag)
{
    const char* fileName = nullptr;
    tag->getString("filename", &fileName);
    // A named object lives until the return, so it is still in place while the scene function
    // runs; a temporary would be gone before that call.
    cLookupScope lookup("texture \"" + shown(fileName) + "\"",
                        "; a magenta-and-black checker stands in");
    return ::textureTag(resources, tag);
}
int fDemo::cameraTag(cTag* tag) { return ::cameraTag(resources, tag); }

int fDemo::surfaceTag(cTag* tag)
{
    // Tests pin this line's text: tests/scene/script_test.cpp.
    std::printf("weeeeeee surface!!\n");
    std::fflush(stdout);
    return ::surfaceTag(resources, tag);
}
