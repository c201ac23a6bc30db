// host.h - what an effect can ask of the demo that made it.
//
// Every effect receives a cDemoHost pointer in its `host` member when it is
// created; it stays valid for the effect's whole life. Effects call it only
// from inside the calls the host makes into them (one thread). The twelve
// operations keep this slot order.
#pragma once
#include <cstdint>

class cTag;
class cEffect;
class cTexture;
class cCamera;
class cFormat;

class cDemoHost {
public:
    // Runs a tag through the command dispatcher: its params as demo
    // settings, its children as commands. Always 0.
    virtual int apply(cTag* tag) = 0;
    // True while a frame runs at a playback speed other than 1 (fast-forward
    // or rewind), from the clock's advance to the end of the render pass.
    virtual bool isSeeking() = 0;
    // The demo clock in seconds; during update and draw it includes the
    // frame's step.
    virtual float getTime() = 0;
    virtual float getWidth() = 0;    // window client size
    virtual float getHeight() = 0;
    virtual int getPluginCount() = 0;
    virtual int getEffectCount() = 0;
    // The effect at that creation index, or null at or past the count.
    virtual cEffect* getEffect(uint32_t index) = 0;
    // The texture of that name (any case); else one made from the image file
    // of that name under data/; else an 8 x 8 placeholder registered under the
    // name. Never null.
    virtual cTexture* getTexture(const char* name) = 0;
    // The camera of that name (any case), else a new one. Never null.
    virtual cCamera* getCamera(const char* name) = 0;
    // Registers and returns a new empty texture (bits per pixel 24 or 32).
    virtual cTexture* createTexture(int width, int height, int bitsPerPixel, bool surface, const char* name) = 0;
    // Decodes an image file found under data/; the caller deletes the
    // result. Null when missing or undecodable.
    virtual cFormat* loadImage(const char* fileName) = 0;

protected:
    // Nobody deletes a demo through this interface.
    ~cDemoHost() = default;
};
