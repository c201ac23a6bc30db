// The demo object's life: construction, teardown, the host interface and the
// window operations it passes on to effects.
#include "demo/demo.h"

#include <strings.h>

#include <string>
#include <vector>

#include "demo/plugin.h"
#include "demo/sync.h"
#include "image/format.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/stream.h"
#include "scene/resources.h"
#include "script/diagnostics.h"

fDemo::fDemo() : effects(new cEffect*[DEMO_EFFECTS_MAX]()), resources(new cResources)
{
    sync = new cDemoSync;
}

fDemo::~fDemo()
{
    tearingDown = true;

    // Effects first, while their modules and the GL context still exist. An
    // effect's unload may add effects, events or draw entries: the counts are
    // read anew each time.
    for (uint32_t i = 0; i < effectCount; ++i) {
        cEffect* effect = effects[i];
        if (!effect)
            continue;
        cPlugin* module = effectModules[i];
        cBoundaryCall where{module ? module->file.c_str() : "", effect->name, effect->type, "unload"};
        callDepth += 1;
        guardCall(where, [&] { effect->unload(); });
        callDepth -= 1;
        if (effects[i] != effect)
            continue;   // dropped meanwhile: deleted with the dropped ones
        forgetEffect(effect);
        effects[i] = nullptr;
        effectModules[i] = nullptr;
        effectTables[i] = nullptr;
        deleteEffect(effect, module, false);
    }
    deleteDropped();
    delete[] effects;
    effects = nullptr;
    effectCount = 0;

    for (uint32_t i = 0; i < DEMO_DRAW_MAX; ++i)
        drawEffects[i] = nullptr;
    drawCount = 0;

    for (uint32_t i = 0; i < eventCount; ++i) {
        delete events[i];
        events[i] = nullptr;
    }
    eventCount = 0;
    eventIndex = 0;

    for (uint32_t i = 0; i < pluginCount; ++i) {
        if (!plugins[i])
            continue;
        plugins[i]->release();
        delete plugins[i];
        plugins[i] = nullptr;
    }
    pluginCount = 0;

    resources->clear();
    delete resources;
    resources = nullptr;
    delete sync;
    sync = nullptr;

    // Whatever this demo's window left queued (the quit message of an exit
    // without a run loop, say) must not reach the next demo.
    flushMessages();
}

cPlugin* fDemo::moduleOf(const cEffect* effect) const
{
    for (uint32_t i = 0; i < effectCount && effects; ++i)
        if (effects[i] == effect)
            return effectModules[i];
    for (const auto& entry : dropped)
        if (entry.first == effect)
            return entry.second;
    return nullptr;
}

const char* fDemo::moduleName(const cEffect* effect) const
{
    cPlugin* module = moduleOf(effect);
    return module ? module->file.c_str() : "";
}

bool fDemo::isDropped(const cEffect* effect) const
{
    for (const auto& entry : dropped)
        if (entry.first == effect)
            return true;
    return false;
}

void fDemo::dropEffect(cEffect* effect)
{
    if (isDropped(effect))
        return;
    for (uint32_t i = 0; i < effectCount && effects; ++i) {
        if (effects[i] != effect)
            continue;
        dropped.emplace_back(effect, effectModules[i]);
        getLog()->print("ERROR module %s: effect %s [%s] dropped", moduleName(effect), effect->name, effect->type);
        effects[i] = nullptr;
        effectModules[i] = nullptr;
        effectTables[i] = nullptr;
        break;
    }
    forgetEffect(effect);
}

void fDemo::deleteDropped()
{
    // Deleting can unload, and unloading can drop more: take the list first.
    while (!dropped.empty()) {
        auto entry = dropped.back();
        dropped.pop_back();
        deleteEffect(entry.first, entry.second, true);
    }
}

void fDemo::deleteEffect(cEffect* effect, cPlugin* module, bool unload)
{
    cBoundaryCall where{module ? module->file.c_str() : "", effect->name, effect->type, "unload"};
    callDepth += 1;
    if (unload)
        guardCall(where, [&] { effect->unload(); });
    // A destructor cannot throw past its own frame; the scope names the
    // effect should it end the program instead.
    where.op = "the destructor";
    forgetSubject(effect);
    {
        cBoundaryScope scope(where);
        delete effect;
    }
    callDepth -= 1;
}

void fDemo::releaseClose()
{
    closeHold -= 1;
    if (closeHold == 0 && closePending) {
        closePending = false;
        close();
    }
}

void fDemo::forgetEffect(cEffect* effect)
{
    if (loadingEffect == effect)
        loadingEffect = nullptr;
    if (sync)
        forgetBound(effect);
    for (uint32_t i = 0; i < DEMO_DRAW_MAX; ++i)
        if (drawEffects[i] == effect)
            drawEffects[i] = nullptr;
}

void fDemo::init()
{
    fGLApp::init();
    timer->start();
}

// --- the host interface ------------------------------------------------------

bool fDemo::isSeeking() { return seeking; }
// A render, a check, or frames locked to a fixed step (as a capture makes them).
bool fDemo::isOffline()
{
    return launch.driveFrames != nullptr || launch.dryRun || lockFps != 0;
}
float fDemo::getTime() { return time; }
float fDemo::getWidth() { return float(width); }
float fDemo::getHeight() { return float(height); }
int fDemo::getPluginCount() { return int(pluginCount); }
int fDemo::getEffectCount() { return int(effectCount); }

cEffect* fDemo::getEffect(uint32_t index)
{
    if (!effects || index >= effectCount)
        return nullptr;
    return effects[index];
}

namespace {

template <class T>
bool hasNamed(const std::vector<T*>& list, const char* name)
{
    for (const T* object : list)
        if (strcasecmp(object->fullName.c_str(), name ? name : "") == 0)
            return true;
    return false;
}

template <class T>
std::vector<const char*> namesIn(const std::vector<T*>& list)
{
    std::vector<const char*> names;
    for (const T* object : list)
        names.push_back(object->fullName.c_str());
    return names;
}

} // namespace

cTexture* fDemo::getTexture(const char* name)
{
    if (!resources)
        return nullptr;
    if (hasNamed(resources->textures, name))
        return resources->getTexture(name);
    // Not made before: the name must be an image file.
    std::string what = "texture \"" + shown(name) + "\"";
    std::string hint = didYouMean(name, namesIn(resources->textures));
    cLookupScope lookup(what, "; a magenta-and-black checker stands in" + hint);
    return resources->getTexture(name);
}

cCamera* fDemo::getCamera(const char* name)
{
    if (!resources)
        return nullptr;
    if (!hasNamed(resources->cameras, name)) {
        cNamedBy by = namedBy(name);
        if (by.tag) {
            std::string hint = didYouMean(name, namesIn(resources->cameras));
            diagnostics().warn(by.tag, by.param, "no camera is named \"%s\"%s: a new camera at its defaults is used",
                               shown(name).c_str(), hint.c_str());
        }
    }
    return resources->getCamera(name);
}

cTexture* fDemo::createTexture(int w, int h, int bitsPerPixel, bool surface, const char* name)
{
    return resources ? resources->createTexture(w, h, bitsPerPixel, surface, name) : nullptr;
}

void fDemo::tell(int kind, const cTag* tag, const char* file, uint32_t line, const char* text)
{
    diagnostics().fromEffect(kind == FX_ERROR ? NOTICE_ERROR : NOTICE_WARNING, tag, calling, file, line, text);
}

cFormat* fDemo::loadImage(const char* fileName)
{
    if (!fileName)
        return nullptr;
    cLookupScope lookup("image \"" + shown(fileName) + "\"", "");
    cDataFile file(fileName);
    return decodeImage(&file);
}

cFormat* fDemo::decodePicture(const void* bytes, uint32_t size)
{
    if (!bytes || size == 0 || size > uint32_t(INT32_MAX))
        return nullptr;
    cDataFile stream(bytes, int(size));
    return decodeImage(&stream);
}

// --- window operations passed on to effects ----------------------------------

void fDemo::resize(int newWidth, int newHeight)
{
    // Effects see the new size while the host still reports the old one.
    for (uint32_t i = 0; i < effectCount; ++i)
        if (cEffect* effect = effects[i])
            callEffect(effect, "resize", [&] { effect->resize(newWidth, newHeight); });
    fGLApp::resize(newWidth, newHeight);
}

void fDemo::mouse(int screenX, int screenY)
{
    fGLApp::mouse(screenX, screenY);
    tellMouse(0);
}

void fDemo::buttonUp(int button)
{
    fGLApp::buttonUp(button);
    tellMouse(button >= 0 && button < 32 ? 1u << button : 0u);
}

void fDemo::tellMouse(uint32_t buttons)
{
    for (uint32_t i = 0; i < effectCount; ++i) {
        if (cEffect* effect = effects[i]) {
            float position[2] = {mouseX, mouseY};
            callEffect(effect, "mouse", [&] { effect->mouse(0, buttons, position); });
        }
    }
}
