// Test module: an effect that uses scene objects the way a plug-in does. It
// declares a texture and a camera param (read through the host by
// fxReadParams), may create a texture through the host ("make" =
// "name,width,height,bpp,surface"), binds textures with the SDK's wrapper,
// and records what it reads from the objects' fields. Tests read the record
// through the exported fxSceneRecord().
#include <GL/gl.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

#include "fx/effect.h"

namespace {

std::vector<std::string> lines;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    lines.push_back(buffer);
}

// What a plug-in sees of a texture, bound through the SDK's wrapper.
void describe(const char* what, cTexture* t)
{
    if (!t) {
        record("%s null", what);
        return;
    }
    GLint bound = -1;
    glBindTexture(GL_TEXTURE_2D, 0);
    t->gl.bind();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    record("%s %s %p id=%s %dx%d bytes=%d bound=%s", what, t->name, static_cast<void*>(t), t->gl.id ? "set" : "0",
           t->gl.width, t->gl.height, t->gl.bytesPerPixel, GLuint(bound) == t->gl.id ? "yes" : "no");
}

cEffectParam texParam{FX_PARAM_TEXTURE, "tex", {}};
cEffectParam camParam{FX_PARAM_CAMERA, "cam", {}};
cEffectParam* paramList[] = {&texParam, &camParam};

class cSceneUser : public cEffect {
public:
    cEffectParams table{"sceneuser", 2, paramList};

    cEffectParams* params() override { return &table; }

    void configure(cTag* tag) override
    {
        fxReadParams(&table, tag, host);
        if (texParam.value.texture)
            describe("texture", texParam.value.texture);
        if (cCamera* c = camParam.value.camera)
            record("camera %s %p fov=%g keys=%d znear=%g", c->name, static_cast<void*>(c), double(c->fov),
                   c->keyCount, double(c->znear));
        const char* make = nullptr;
        tag->getString("make", &make);
        if (make) {
            char name[64] = {};
            int w = 0, h = 0, bpp = 0, surface = 0;
            if (std::sscanf(make, "%63[^,],%d,%d,%d,%d", name, &w, &h, &bpp, &surface) == 5)
                describe("made", host->createTexture(w, h, bpp, surface != 0, name));
        }
    }

    void update(float step) override
    {
        if (cCamera* c = camParam.value.camera)
            record("update %g frame=%g pos=%g,%g,%g fov=%g", double(step), double(c->frame), double(c->pos.x),
                   double(c->pos.y), double(c->pos.z), double(c->fov));
    }
};

} // namespace

FX_MODULE_VERSION()

FX_EXPORT std::vector<std::string>* fxSceneRecord() { return &lines; }

FX_EXPORT bool hasFX(const char* type) { return strcasecmp(type, "sceneuser") == 0; }

FX_EXPORT cEffect* getFX(const char* type)
{
    return hasFX(type) ? new cSceneUser : nullptr;
}
