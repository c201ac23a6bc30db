// fixture.h - shared pieces of the shader effect's tests: its library opened
// with dlopen as the player opens it, a host that also lists effects, a GL
// window to draw in, shader files written under the scratch data/shaders/,
// and values read back from pixels.
#pragma once
#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fx/format.h"
#include "plugins/fixture.h"

// The shader effect library, opened once for the whole test program.
inline tGetFX shaderFactory()
{
    static void* handle = dlopen(TESSARY_SHADER_MODULE, RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<tGetFX>(dlsym(handle, "getFX")) : nullptr;
}

// What an effect told the host through its findings channel.
struct cFinding {
    int kind;
    const cTag* tag;
    std::string file;
    uint32_t line;
    std::string text;
};

// A picture as the host's decoder hands it over: bottom row first, BGR.
class cTestPicture : public cFormat {
public:
    cTestPicture(uint32_t w, uint32_t h, const std::vector<uint8_t>& bgr)
    {
        width = w;
        height = h;
        bpp = 24;
        data = static_cast<uint8_t*>(std::malloc(bgr.size()));   // freed by cFormat
        std::copy(bgr.begin(), bgr.end(), data);
    }
    int load(cStream*) override { return 0; }
};

// The fake host with an effect list that effects can walk, keeping the
// findings it is told and serving pictures by name.
class cShaderHost : public cTestHost {
public:
    struct cPicture {
        uint32_t width, height;
        std::vector<uint8_t> bgr;
    };
    std::map<std::string, cPicture> pictures;
    std::vector<cEffect*> effects;
    std::vector<cFinding> findings;
    cFormat* loadImage(const char* name) override
    {
        auto found = pictures.find(name);
        return found == pictures.end() ? nullptr
                                       : new cTestPicture(found->second.width, found->second.height, found->second.bgr);
    }
    int getEffectCount() override { return int(effects.size()); }
    cEffect* getEffect(uint32_t index) override { return index < effects.size() ? effects[index] : nullptr; }
    void tell(int kind, const cTag* tag, const char* file, uint32_t line, const char* text) override
    {
        findings.push_back({kind, tag, file ? file : "", line, text ? text : ""});
    }
    // The findings whose text holds `part`.
    std::vector<cFinding> told(const std::string& part) const
    {
        std::vector<cFinding> out;
        for (const cFinding& f : findings)
            if (f.text.find(part) != std::string::npos)
                out.push_back(f);
        return out;
    }
};

using tParams = std::vector<std::pair<const char*, const char*>>;

// GLSL that stores a value from 0 to 1 in two 8-bit channels, and the way
// back: hi / 255 exactly, then the rest of the step.
constexpr const char* ENCODE_GLSL =
    "vec2 encode(float v) { v = clamp(v, 0.0, 1.0) * 255.0; float hi = floor(v); return vec2(hi / 255.0, fract(v)); }\n";
inline double decode(const cRGB& c)
{
    return (c.r + c.g / 255.0) / 255.0;
}

class ShaderTest : public ScratchTest, protected cWindowPixels {
protected:
    std::unique_ptr<cGLTestWindow<fGLApp>> app;
    cShaderHost host;
    std::vector<cEffect*> made;
    // Every tag configured, kept as a script keeps its tags; the last one.
    std::vector<std::unique_ptr<cTag>> tags;
    const cTag* lastTag = nullptr;

    void SetUp() override
    {
        ScratchTest::SetUp();
        ASSERT_NE(shaderFactory(), nullptr) << dlerror();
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
        tags.clear();
        host.effects.clear();
        host.textures.clear();
        app.reset();
        ScratchTest::TearDown();
    }

    // Made, named and configured as `add` and the effect's tag do it.
    cEffect* add(const tParams& params, const char* name = "fx")
    {
        cEffect* e = shaderFactory()("shader");
        if (!e)
            return nullptr;
        made.push_back(e);
        host.effects.push_back(e);
        e->host = &host;
        std::snprintf(e->name, sizeof e->name, "%s", name);
        std::snprintf(e->type, sizeof e->type, "shader");
        e->params();
        configure(e, params);
        return e;
    }
    void configure(cEffect* e, const tParams& params)
    {
        tags.push_back(makeTag(e->name, params));
        lastTag = tags.back().get();
        e->configure(tags.back().get());
    }
    void shaderFile(const std::string& name, const std::string& text) { dir.write("data/shaders/" + name, text); }

    // One step of the render pass for one effect, as the host runs it.
    void render(cEffect* e, float step = 1.0f)
    {
        renderEffect(e, host, step);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // An effect whose configuration is refused: it does not load, draws
    // nothing, and one error holding `told` stands at the last tag.
    void expectRefused(cEffect* e, const std::string& told)
    {
        EXPECT_NE(e->load(), 0);
        fill(0, 0, 0);
        render(e);
        EXPECT_TRUE(near(pixel(80, 60), {0, 0, 0})) << pixel(80, 60);
        std::vector<cFinding> found = host.told(told);
        ASSERT_EQ(found.size(), 1u) << (host.findings.empty() ? "nothing told" : host.findings[0].text);
        EXPECT_EQ(found[0].kind, FX_ERROR);
        EXPECT_EQ(found[0].tag, lastTag);
    }
    // Log lines that hold `text`.
    int logCount(const std::string& text) const
    {
        std::string all = log();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
};
