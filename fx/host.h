// host.h - what an effect can ask of the demo that made it.
//
// Every effect receives a cDemoHost pointer in its `host` member when it is
// created; it stays valid for the effect's whole life. Effects call it only
// from inside the calls the host makes into them (one thread). The twelve
// operations keep this slot order; later ones only ever come after them.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

class cTag;
class cEffect;
class cTexture;
class cCamera;
class cFormat;

// Kinds of findings.
enum : int {
    FX_WARNING = 0,
    FX_ERROR = 1,
};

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

    // --- Findings (SDK 1.2) ---------------------------------------------
    // What an effect has to tell the demo maker: a file it cannot read, a
    // shader that does not compile, a value it cannot use. The host prints
    // it as a compiler would ("demo.txt:12: error: ..." on stderr), counts
    // it in --check and in a render's summary, and shows errors in the
    // window title while watching or editing. It is told once per tag and
    // text, however often the effect repeats it. Findings go beside the
    // effect's own log lines, not in place of them.
    //
    // `tag` is the tag the finding is about (the one configure() received);
    // null: the tag the host is working on, else the effect's add tag. With
    // a `file`, the finding stands at that line of the effect's own file (a
    // shader source, say; line 0: the file as a whole) and names the tag.
    // FX_WARNING and FX_ERROR are the host's own kinds: an error is a fault
    // that leaves something out of the show.
    void report(int kind, const cTag* tag, const char* format, ...) __attribute__((format(printf, 4, 5)))
    {
        va_list args;
        va_start(args, format);
        tellv(kind, tag, nullptr, 0, format, args);
        va_end(args);
    }
    void reportAt(int kind, const cTag* tag, const char* file, uint32_t line, const char* format, ...)
        __attribute__((format(printf, 6, 7)))
    {
        va_list args;
        va_start(args, format);
        tellv(kind, tag, file, line, format, args);
        va_end(args);
    }
    // The one operation behind both (the thirteenth slot). A host older than
    // SDK 1.2 has no such slot: call it only through a player of 1.2 or
    // later, which every player that loads a 1.2 module is.
    virtual void tell(int kind, const cTag* tag, const char* file, uint32_t line, const char* text)
    {
        (void)kind, (void)tag, (void)file, (void)line, (void)text;
    }

    // True when the demo is not played live: an offline render, a check, or
    // frames locked to a fixed step ("lockfps", as captures are made). Its
    // frames follow the demo clock alone and must be complete, so an
    // effect waits for what it loads in the background (a file being read)
    // instead of drawing without it. The fourteenth slot, after tell and
    // with the same proviso: a player older than this header has none.
    virtual bool isOffline() { return false; }

    // Decodes a picture held in memory (one stored inside a model file, say)
    // by its content, as loadImage decodes a file and within the same
    // budget; the caller deletes the result. Null when undecodable. The
    // fifteenth slot, with the same proviso as tell: a player older than
    // this header has none.
    virtual cFormat* decodePicture(const void* bytes, uint32_t size)
    {
        (void)bytes, (void)size;
        return nullptr;
    }

protected:
    void tellv(int kind, const cTag* tag, const char* file, uint32_t line, const char* format, va_list args)
    {
        char text[2048];
        std::vsnprintf(text, sizeof text, format, args);
        tell(kind, tag, file, line, text);
    }
    // Nobody deletes a demo through this interface.
    ~cDemoHost() = default;
};
