// fake_host.h - a host that stands in for the demo object when effects are
// driven outside a player (the plug-in tests and the effect benchmarks).
// It keeps the clock, the size, the effect count, and registries of textures
// and cameras; other operations answer as a demo with nothing in it would.
// A texture or camera asked for by a name not yet known is made on the spot,
// as the host's placeholder would be.
#pragma once
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fx/effect.h"
#include "fx/host.h"
#include "fx/resources.h"

class cFakeHost : public cDemoHost {
public:
    float time = 0;
    bool seeking = false;
    bool offline = false;   // isOffline(): effects wait for their loads
    int width = 160, height = 120;
    int effectCount = 1;
    int placeholderSize = 8;     // side of a texture made for an unknown name
    int texelFill = -1;          // 0..255: new textures are uploaded filled with it
    vec3f cameraPos = {0, 0, 0};    // where a camera made for an unknown name stands
    std::vector<std::unique_ptr<cTexture>> textures;
    std::vector<std::unique_ptr<cCamera>> cameras;
    struct cReport {
        int kind;
        const cTag* tag;
        std::string text;
    };
    std::vector<cReport> reports;   // what effects told through report()

    int apply(cTag*) override { return 0; }
    bool isSeeking() override { return seeking; }
    bool isOffline() override { return offline; }
    float getTime() override { return time; }
    float getWidth() override { return float(width); }
    float getHeight() override { return float(height); }
    int getPluginCount() override { return 1; }
    int getEffectCount() override { return effectCount; }
    cEffect* getEffect(uint32_t) override { return nullptr; }
    cTexture* getTexture(const char* name) override
    {
        for (auto& t : textures)
            if (strcasecmp(t->name, name) == 0)
                return t.get();
        return createTexture(placeholderSize, placeholderSize, 24, false, name);
    }
    cCamera* getCamera(const char* name) override
    {
        for (auto& c : cameras)
            if (strcasecmp(c->name, name) == 0)
                return c.get();
        cameras.push_back(std::make_unique<cCamera>());
        std::snprintf(cameras.back()->name, sizeof cameras.back()->name, "%s", name);
        cameras.back()->pos = cameraPos;
        return cameras.back().get();
    }
    cTexture* createTexture(int w, int h, int bpp, bool, const char* name) override
    {
        textures.push_back(std::make_unique<cTexture>());
        cTexture* t = textures.back().get();
        std::snprintf(t->name, sizeof t->name, "%s", name);
        t->gl.create(w, h, bpp);
        if (texelFill >= 0) {
            std::vector<uint8_t> texels(size_t(w) * size_t(h) * size_t(bpp / 8), uint8_t(texelFill));
            t->gl.upload(texels.data());
        }
        return t;
    }
    cFormat* loadImage(const char*) override { return nullptr; }
    // What decodePicture does (the player's picture decoder, say); null: none.
    cFormat* (*pictureDecoder)(const void* bytes, uint32_t size) = nullptr;
    cFormat* decodePicture(const void* bytes, uint32_t size) override
    {
        return pictureDecoder ? pictureDecoder(bytes, size) : nullptr;
    }
    void tell(int kind, const cTag* tag, const char*, uint32_t, const char* text) override
    {
        reports.push_back({kind, tag, text ? text : ""});
    }
};
