// Test modules: effects that record every call the host makes, with what
// they observe through the host interface. One source, several modules
// (compile definitions pick what each offers). Tests read the record through
// the exported fxRecord().
#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <vector>

#include "fx/effect.h"

namespace {

// Internal linkage gives each module built from this source its own record, which fxRecord() hands
// out.
std::vector<std::string> lines;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text past 511 characters is cut off. The limit holds per call, so configure, which joins several
// pieces, can record a longer line.
std::string format(const char* fmt, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return buffer;
}

// Keeps a pointer to the recorder's label instead of a copy, so a name given after construction
// still shows in the begin line. The string must outlive the state; both are members of the same
// recorder.
class cRecordingState : public cRenderState {
public:
    std::string* owner;
    explicit cRecordingState(std::string* name) : owner(name) {}
    int begin() override
    {
        lines.push_back(*owner + ":begin");
        return cRenderState::begin();
    }
};

cEffectParam texParam{FX_PARAM_TEXTURE, "tex", {}};
cEffectParam camParam{FX_PARAM_CAMERA, "cam", {}};
cEffectParam speedParam{FX_PARAM_FLOAT, "speed", {}};
// The recorder's table gives the length of this list as 3; the two must change together.
cEffectParam* recorderList[] = {&texParam, &camParam, &speedParam};

// Each host call writes its line before anything can throw, so a failing call is still on record.
// Load, update and draw throw before their hooks run; configure and unload run their hooks first.
class cRecorder : public cEffect {
public:
    std::string label;   // the instance name once the host has set it
    cRecordingState state{&label};
    cEffectParams table{"recorder", 3, recorderList};
    // What params() returns; null makes an effect that declares no table at all.
    cEffectParams* declared = &table;
    std::vector<cEffectParam> listed;
    std::vector<cEffectParam*> listedPointers;
    // Borrowed from the script and not copied, so the tag must stay alive as long as hooks can
    // run.
    cTag* hooks = nullptr;   // the last configure tag: its on* children run as hooks
    std::string throwsIn;    // the operation that throws, from a throw="op" param

    explicit cRecorder(const char* type)
    {
        renderState = &state;
        // The type is recorded here because the instance has no name yet.
        lines.push_back(std::string("new ") + type);
        if (strcasecmp(type, "bare") == 0) {
            declared = nullptr;
        } else if (strcasecmp(type, "lister") == 0) {
            // The types cycle through 0 to 9, so entry 57 gets type 7 and the last, entry 100,
            // type 0.
            for (uint32_t i = 0; i < 101; ++i)
                listed.push_back(cEffectParam{i % 10, "p", {}});
            // Pointers are taken after the list is complete, since a growing vector moves its
            // elements and would leave earlier pointers dangling.
            for (auto& p : listed)
                listedPointers.push_back(&p);
            table = cEffectParams{"lister", 101, listedPointers.data()};
        } else if (strcasecmp(type, "oddtable") == 0) {
            // A table without a name, whose second entry is null.
            listedPointers = {&speedParam, nullptr};
            table = cEffectParams{nullptr, 2, listedPointers.data()};
        } else if (strcasecmp(type, "hugetable") == 0) {
            // The count claims 4294967295 entries with no list behind it, so walking it by count
            // would go through null.
            table = cEffectParams{"hugetable", 0xFFFFFFFFu, nullptr};
        } else if (strcasecmp(type, "throwparams") == 0) {
            // Set at construction so that params() throws even before any configure tag could ask
            // for it.
            throwsIn = "params";
        }
    }
    // Uses the label, the copy me() made last; it is empty if no recorded call came before.
    ~cRecorder() override { lines.push_back(label + ":delete"); }

    // Refreshes the label on each call, which keeps the begin and delete lines in step with the
    // name. The name must be set by then, as a std::string cannot be assigned from null.
    const char* me()
    {
        label = name;
        return name;
    }
    void maybeThrow(const char* op)
    {
        if (throwsIn == op)
            throw std::runtime_error(std::string(me()) + " fails in " + op);
    }
    void hook(const char* which)
    {
        if (!hooks)
            return;
        // A child may configure this same effect and so replace hooks. The loop bound the children
        // of the old tag at its start and carries on through those.
        for (auto& child : hooks->children)
            if (strcasecmp(child->name, which) == 0)
                host->apply(child.get());
    }

    cEffectParams* params() override
    {
        lines.push_back(format("%s:params host=%d", me(), host != nullptr));
        maybeThrow("params");
        return declared;
    }
    void configure(cTag* tag) override
    {
        std::string line = format("%s:configure %s", me(), tag->name);
        for (auto& p : tag->params)
            line += format(" %s=%s", p->name, p->value);
        // The " | " parts the params from the time, so tests can compare lines up to it.
        lines.push_back(line + format(" | time=%g seeking=%d", double(host->getTime()), int(host->isSeeking())));
        // Without the param the flag keeps its value from earlier tags.
        if (tag->findParam("enabled")) {
            int32_t flag = 0;
            tag->getInt("enabled", &flag);
            enabled = flag != 0;
        }
        tag->getVec4("viewport", &viewport);
        const char* rs = nullptr;
        tag->getString("renderstate", &rs);
        // "none" takes the render state away; any other value puts the recorder's own back.
        if (rs)
            renderState = strcasecmp(rs, "none") == 0 ? nullptr : &state;
        const char* thrower = nullptr;
        tag->getString("throw", &thrower);
        // Stays in force for later calls until another throw param replaces it.
        if (thrower)
            throwsIn = thrower;
        // Stored before the hook runs, so onconfigure comes from this tag and not from the
        // previous one.
        hooks = tag;
        hook("onconfigure");
        maybeThrow("configure");
    }
    int load() override
    {
        lines.push_back(format("%s:load", me()));
        maybeThrow("load");
        hook("onload");
        return 0;
    }
    void update(float step) override
    {
        lines.push_back(format("%s:update %g time=%g seeking=%d", me(), double(step), double(host->getTime()),
                               int(host->isSeeking())));
        maybeThrow("update");
        hook("onupdate");
    }
    void draw() override
    {
        GLint v[4] = {0, 0, 0, 0};
        // Read from GL itself, so the line shows the viewport in force when the host calls draw.
        glGetIntegerv(GL_VIEWPORT, v);
        lines.push_back(format("%s:draw viewport=%d,%d,%d,%d seeking=%d", me(), v[0], v[1], v[2], v[3],
                               int(host->isSeeking())));
        maybeThrow("draw");
        hook("ondraw");
    }
    void resize(int32_t w, int32_t h) override
    {
        // The host's own width stands beside the arguments, showing whether it was updated before
        // this call.
        lines.push_back(format("%s:resize %d %d host=%g", me(), w, h, double(host->getWidth())));
        maybeThrow("resize");
    }
    void mouse(int32_t zero, uint32_t buttons, float* position) override
    {
        lines.push_back(format("%s:mouse %d %u %g %g", me(), zero, buttons, double(position[0]), double(position[1])));
        maybeThrow("mouse");
    }
    void unload() override
    {
        // Count and first effect show what is left of the host's list while it is being taken
        // down.
        cEffect* first = host->getEffect(0);
        lines.push_back(format("%s:unload count=%d first=%s", me(), host->getEffectCount(), first ? first->name : "null"));
        hook("onunload");
        maybeThrow("unload");
    }
};

bool offers(const char* type)
{
    // MODULE_TYPES expands to a comma-separated list of string literals.
    static const char* const types[] = {MODULE_TYPES};
    for (const char* t : types)
        if (strcasecmp(t, type) == 0)
            return true;
    return false;
}

} // namespace

FX_EXPORT std::vector<std::string>* fxRecord() { return &lines; }

FX_EXPORT bool hasFX(const char* type)
{
    lines.push_back(std::string(MODULE_NAME) + " hasFX " + type);
    if (strcasecmp(type, "throwhas") == 0)
        throw std::runtime_error("hasFX fails");
    return offers(type);
}

#ifndef MODULE_WITHOUT_GETFX
// Does not ask offers(): any type that is neither declined nor made to throw gets a new recorder,
// which the caller has to delete.
FX_EXPORT cEffect* getFX(const char* type)
{
    lines.push_back(std::string(MODULE_NAME) + " getFX " + type);
    if (strcasecmp(type, "throwget") == 0)
        throw std::runtime_error("getFX fails");
#ifdef MODULE_DECLINES
    if (strcasecmp(type, MODULE_DECLINES) == 0)
        return nullptr;
#endif
    return new cRecorder(type);
}
#endif

#ifdef MODULE_VERSION
FX_EXPORT uint32_t fxInterfaceVersion() { return MODULE_VERSION; }
#endif
