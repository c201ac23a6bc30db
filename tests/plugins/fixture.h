// fixture.h - shared pieces of the plug-in tests: the built effect library
// opened with dlopen as the player opens it, a small host that stands in for
// the demo object, a GL window to draw in, and the log in a scratch folder.
#pragma once
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "fx/effect.h"
#include "platform/log.h"
#include "support/fake_host.h"
#include "support/gl_window.h"
#include "support/tempdir.h"

// The effect library, opened once for the whole test program.
struct cModule {
    void* handle = nullptr;
    tHasFX hasFX = nullptr;
    tGetFX getFX = nullptr;
    tFxVersion version = nullptr;

    static cModule& get()
    {
        static cModule module;
        if (!module.handle) {
            module.handle = dlopen(TESSARY_BASIC_MODULE, RTLD_NOW | RTLD_LOCAL);
            if (module.handle) {
                module.hasFX = reinterpret_cast<tHasFX>(dlsym(module.handle, "hasFX"));
                module.getFX = reinterpret_cast<tGetFX>(dlsym(module.handle, "getFX"));
                module.version = reinterpret_cast<tFxVersion>(dlsym(module.handle, FX_VERSION_SYMBOL));
            }
        }
        return module;
    }
};

// The fake host, with a way to make textures of one colour.
class cTestHost : public cFakeHost {
public:
    // A texture of one colour (red, green, blue), made with plain GL.
    cTexture* solidTexture(const char* name, uint8_t r, uint8_t g, uint8_t b)
    {
        textures.push_back(std::make_unique<cTexture>());
        cTexture* t = textures.back().get();
        std::snprintf(t->name, sizeof t->name, "%s", name);
        std::vector<uint8_t> texels(8 * 8 * 3);
        for (size_t i = 0; i < texels.size(); i += 3) {
            texels[i] = r;
            texels[i + 1] = g;
            texels[i + 2] = b;
        }
        glGenTextures(1, &t->gl.id);
        glBindTexture(GL_TEXTURE_2D, t->gl.id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, 3, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        t->gl.width = t->gl.height = 8;
        t->gl.bytesPerPixel = 3;
        return t;
    }
};

// A tag with these params, as the script reader would make it.
inline std::unique_ptr<cTag> makeTag(const char* name, const std::vector<std::pair<const char*, const char*>>& params)
{
    auto tag = std::make_unique<cTag>();
    std::snprintf(tag->name, sizeof tag->name, "%s", name);
    for (const auto& p : params)
        tag->addParam(p.first, p.second);
    return tag;
}

struct cRGB {
    int r, g, b;
};

// Tests that write files and log lines into a scratch folder.
class ScratchTest : public testing::Test {
protected:
    cTempDir dir;

    void SetUp() override
    {
        getLog()->setFile("log.txt");
        getLog()->setOutputs(LOG_TO_FILE);
        getLog()->setEnabled(true);
    }
    void TearDown() override { getLog()->setEnabled(false); }

    std::string log() const { return dir.read("log.txt"); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
};

// The window's pixels: cleared, and read back from the lower left.
struct cWindowPixels {
    static void fill(float r, float g, float b)
    {
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The pixel at x, y counted from the lower left.
    static cRGB pixel(int x, int y)
    {
        uint8_t p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // Every pixel of a rectangle, RGB rows from the bottom.
    static std::vector<uint8_t> pixels(int x, int y, int w, int h)
    {
        std::vector<uint8_t> out(size_t(w) * size_t(h) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

// One step of the render pass for one effect, as the host runs it in a
// window of the host's size: update, the render state, the effect's
// viewport, draw, and the attributes and viewport back.
inline void renderEffect(cEffect* e, const cTestHost& host, float step = 1.0f)
{
    e->update(step);
    if (e->renderState)
        e->renderState->begin();
    glViewport(int(float(host.width) * e->viewport.x), int(float(host.height) * e->viewport.y),
               int(float(host.width) * e->viewport.z), int(float(host.height) * e->viewport.w));
    e->draw();
    if (e->renderState && e->renderState->pushed)
        glPopAttrib();
    glViewport(0, 0, host.width, host.height);
}

// Effect tests: a GL window of the host's size, effects made by the module
// and driven the way the render pass drives them.
class EffectTest : public ScratchTest, protected cWindowPixels {
protected:
    std::unique_ptr<cGLTestWindow<fGLApp>> app;
    cTestHost host;
    std::vector<cEffect*> made;

    void SetUp() override
    {
        ScratchTest::SetUp();
        ASSERT_NE(cModule::get().handle, nullptr) << dlerror();
        app = std::make_unique<cGLTestWindow<fGLApp>>(host.width, host.height, 0);
        ASSERT_TRUE(app->ok()) << app->error;
        glViewport(0, 0, host.width, host.height);
        fill(0, 0, 0);
    }
    void TearDown() override
    {
        for (cEffect* e : made) {
            e->unload();
            delete e;
        }
        made.clear();
        host.textures.clear();
        app.reset();
        ScratchTest::TearDown();
    }

    // Made, named and listed as `add` does it; configured from the params.
    cEffect* add(const char* type, const std::vector<std::pair<const char*, const char*>>& params = {})
    {
        return make(cModule::get().getFX, type, params);
    }
    // The same with another module's factory.
    cEffect* make(tGetFX getFX, const char* type, const std::vector<std::pair<const char*, const char*>>& params)
    {
        cEffect* e = getFX ? getFX(type) : nullptr;
        if (!e)
            return nullptr;
        made.push_back(e);
        e->host = &host;
        std::snprintf(e->name, sizeof e->name, "%s1", type);
        std::snprintf(e->type, sizeof e->type, "%s", type);
        e->params();
        if (!params.empty())
            configure(e, params);
        return e;
    }
    void configure(cEffect* e, const std::vector<std::pair<const char*, const char*>>& params)
    {
        auto tag = makeTag(e->name, params);
        e->configure(tag.get());
    }

    // One step of the render pass for one effect.
    void render(cEffect* e, float step = 1.0f) { renderEffect(e, host, step); }
};

inline bool near(const cRGB& a, const cRGB& b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::ostream& operator<<(std::ostream& out, const cRGB& c)
{
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}
