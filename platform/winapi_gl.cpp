// Pixel formats, GL contexts and buffer swaps, the desktop rectangle and
// display-mode changes.
#include "platform/winapi_state.h"

#include <string>

using namespace winapi;

namespace {

// Per-channel sizes for a colour depth: 15/16 bits give 5-5-5/5-6-5,
// anything else 8 bits per channel.
void channelBits(int colorBits, int* r, int* g, int* b)
{
    if (colorBits == 15 || colorBits == 16) {
        *r = 5;
        *g = colorBits == 16 ? 6 : 5;
        *b = 5;
    } else {
        *r = *g = *b = 8;
    }
}

// Depths are compared through channelBits, so 24 and 32 colour bits count as the same (8-8-8
// both), while 15 and 16 differ in green (5 against 6).
bool sameAttributes(const cPixelFormat& a, const cPixelFormat& b)
{
    int ar, ag, ab, br, bg, bb;
    channelBits(a.colorBits, &ar, &ag, &ab);
    channelBits(b.colorBits, &br, &bg, &bb);
    return ar == br && ag == bg && ab == bb && a.alphaBits == b.alphaBits && a.depthBits == b.depthBits &&
           a.stencilBits == b.stencilBits && (a.flags & PFD_DOUBLEBUFFER) == (b.flags & PFD_DOUBLEBUFFER);
}

} // namespace

namespace winapi {

cPixelFormat defaultFormat()
{
    // The channel sizes stay 0 from the empty initialiser, which makes applyFormat derive them
    // from colorBits: 32 gives 8 each.
    cPixelFormat f{};
    f.size = sizeof(cPixelFormat);
    f.version = 1;
    f.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    f.pixelType = PFD_TYPE_RGBA;
    f.colorBits = 32;
    f.depthBits = 24;
    f.stencilBits = 8;
    return f;
}

// SDL keeps these attributes globally and reads them when a window or context is created, so this
// has to run before the creation. Each attribute is set every time, so nothing carries over from
// another window's format.
void applyFormat(const cPixelFormat& f)
{
    int r, g, b;
    channelBits(f.colorBits, &r, &g, &b);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, f.redBits ? f.redBits : r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, f.greenBits ? f.greenBits : g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, f.blueBits ? f.blueBits : b);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (f.flags & PFD_DOUBLEBUFFER) ? 1 : 0);
}

} // namespace winapi

bool getDesktopRect(cRect* rect)
{
    if (!rect)
        return false;
    // Both sides must be positive for the override to count. It is answered without starting the
    // video layer.
    if (state.desktopWidth > 0 && state.desktopHeight > 0) {
        *rect = cRect{0, 0, state.desktopWidth, state.desktopHeight};
        return true;
    }
    SDL_Rect bounds;
    // On failure the rectangle is still written, so a caller that ignores the result, as
    // fWindow::create does, computes with zeros: a width of 640 then centres at x = -320.
    if (!initVideo() || SDL_GetDisplayBounds(0, &bounds) != 0) {
        *rect = cRect{0, 0, 0, 0};
        return false;
    }
    *rect = cRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
}

void setDesktopSize(int width, int height)
{
    state.desktopWidth = width;
    state.desktopHeight = height;
}

namespace {

std::string& displayError()
{
    static std::string text;
    return text;
}

// A failed change: its reason kept for displayChangeError().
int displayFailure(int answer, const std::string& why)
{
    displayError() = why;
    return answer;
}

}   // namespace

const char* displayChangeError()
{
    // The pointer leads into the one shared string, which the next changeDisplaySettings clears or
    // rewrites; copy the text to keep it longer.
    return displayError().c_str();
}

int changeDisplaySettings(cWindowHandle window, const cDisplayMode* mode, uint32_t flags)
{
    // Cleared before anything else, so success or an answer from the hook leaves no reason from an
    // earlier call.
    displayError().clear();
    // The hook comes before the window lookup, so with a hook set even a null or stale window gets
    // its answer. The flags go nowhere but to the hook.
    if (state.displayHook)
        return state.displayHook(mode, flags);
    cNativeWindow* w = find(window);
    if (!w)
        return displayFailure(DISP_CHANGE_FAILED, "no such window");
    if (!mode) {
        SDL_SetWindowFullscreen(w->sdl, 0);
        return DISP_CHANGE_SUCCESSFUL;
    }
    int display = SDL_GetWindowDisplayIndex(w->sdl);
    if (display < 0)
        display = 0;
    // Only an exact mode counts: the size asked for, at the depth asked for.
    // The desktop's own mode is always one (some drivers list no others).
    int count = SDL_GetNumDisplayModes(display);
    // Pass -1 tries the desktop mode, then 0 to count - 1 the listed ones; the first match wins,
    // so the desktop mode is preferred when it fits. A field whose DM_ bit is missing is not
    // compared: with fields 0, the desktop mode is taken.
    for (int i = -1; i < count; i++) {
        SDL_DisplayMode candidate;
        if ((i < 0 ? SDL_GetDesktopDisplayMode(display, &candidate) : SDL_GetDisplayMode(display, i, &candidate)) != 0)
            continue;
        if ((mode->fields & DM_PELSWIDTH) && uint32_t(candidate.w) != mode->pelsWidth)
            continue;
        if ((mode->fields & DM_PELSHEIGHT) && uint32_t(candidate.h) != mode->pelsHeight)
            continue;
        if (mode->fields & DM_BITSPERPEL) {
            uint32_t bits = SDL_BITSPERPIXEL(candidate.format);
            uint32_t bytes = SDL_BYTESPERPIXEL(candidate.format);
            // Either measure may match, because a format can store fewer colour bits than its
            // bytes hold: 24 bits in 4 bytes answers a request for 24 as well as 32, and 15 bits
            // in 2 bytes one for 15 or 16.
            if (bits != mode->bitsPerPel && bytes * 8 != mode->bitsPerPel)
                continue;
        }
        if ((mode->fields & DM_DISPLAYFREQUENCY) && uint32_t(candidate.refresh_rate) != mode->displayFrequency)
            continue;
        // The mode is set before going full screen, since SDL switches to the mode stored in the
        // window. If either call fails the search ends; later candidates are not tried.
        if (SDL_SetWindowDisplayMode(w->sdl, &candidate) != 0)
            return displayFailure(DISP_CHANGE_FAILED, std::string("SDL: ") + SDL_GetError());
        if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0)
            return displayFailure(DISP_CHANGE_FAILED, std::string("SDL: ") + SDL_GetError());
        return DISP_CHANGE_SUCCESSFUL;
    }
    SDL_DisplayMode desktop{};
    std::string offered;
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0)
        offered = "; the desktop is " + std::to_string(desktop.w) + "x" + std::to_string(desktop.h) + " at " +
                  std::to_string(SDL_BITSPERPIXEL(desktop.format)) + " bits";
    else
        offered = std::string("; SDL: ") + SDL_GetError();
    return displayFailure(DISP_CHANGE_BADMODE, "the display has no " + std::to_string(mode->pelsWidth) + "x" +
                                                   std::to_string(mode->pelsHeight) + " mode at " +
                                                   std::to_string(mode->bitsPerPel) + " bits" + offered);
}

void setDisplayChangeHook(cDisplayChangeHook hook)
{
    state.displayHook = hook;
}

cDeviceContext getDC(cWindowHandle window)
{
    // The device context is the window handle itself, so nothing is allocated here and releaseDC
    // has only to compare the two.
    return find(window) ? window : nullptr;
}

bool releaseDC(cWindowHandle window, cDeviceContext dc)
{
    return find(window) != nullptr && dc == window;
}

int choosePixelFormat(cDeviceContext dc, const cPixelFormat* request)
{
    if (!find(dc) || !request)
        return 0;
    const uint32_t needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((request->flags & needed) != needed || request->pixelType != PFD_TYPE_RGBA)
        return 0;
    // There is a single format number, 1. Colour, depth and stencil sizes are not judged here;
    // setPixelFormat takes them from the request it is given.
    return 1;
}

bool setPixelFormat(cDeviceContext dc, int format, const cPixelFormat* request)
{
    cNativeWindow* w = find(dc);
    if (!w || format != 1 || !request)
        return false;
    // Once set, a request with equal attributes succeeds and changes nothing, and a different one
    // is refused.
    if (w->formatSet)
        return sameAttributes(w->format, *request);   // a window's format is set once
    // The drawable was made for the default format; one that differs needs a
    // drawable of its own, made before any context exists on it.
    if (!sameAttributes(w->format, *request)) {
        // Title and visibility belong to the SDL window about to be dropped, so both are read
        // first, the title into a string of its own. The record and its handle stay, but an
        // SDL_Window pointer fetched earlier has to be fetched again.
        std::string title = SDL_GetWindowTitle(w->sdl);
        bool shown = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
        dropSdlWindow(w);
        // makeSdlWindow receives just the record and the title, so the new format must be in the
        // record before the call.
        w->format = *request;
        if (!makeSdlWindow(w, title.c_str()))
            return false;
        if (shown)
            SDL_ShowWindow(w->sdl);
    }
    w->format = *request;
    w->formatSet = true;
    return true;
}

int describePixelFormat(cDeviceContext dc, int format, cPixelFormat* out)
{
    cNativeWindow* w = find(dc);
    if (!w || format != 1 || !out)
        return 0;
    *out = w->format;
    // With a context current on this window, report what the driver gave.
    if (SDL_GL_GetCurrentWindow() == w->sdl && SDL_GL_GetCurrentContext()) {
        int r = 0, g = 0, b = 0, a = 0, depth = 0, stencil = 0, doubleBuffer = 0;
        SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
        SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
        SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
        SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
        SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
        SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &stencil);
        SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
        out->redBits = uint8_t(r);
        out->greenBits = uint8_t(g);
        out->blueBits = uint8_t(b);
        out->alphaBits = uint8_t(a);
        // A request for 32 colour bits that got 8-8-8 is therefore reported as 24, and 5-6-5 as
        // 16.
        out->colorBits = uint8_t(r + g + b);   // the colour buffer without alpha
        out->depthBits = uint8_t(depth);
        out->stencilBits = uint8_t(stencil);
        out->flags = (out->flags & ~uint32_t(PFD_DOUBLEBUFFER)) | (doubleBuffer ? uint32_t(PFD_DOUBLEBUFFER) : 0u);
    }
    return 1;
}

cGLContext glCreateContext(cDeviceContext dc)
{
    cNativeWindow* w = find(dc);
    if (!w)
        return nullptr;
    // Another window's format may have been applied since this one was made, so the global
    // attributes are set again.
    applyFormat(w->format);
    // SDL makes a new context current as it creates it. The previous pair is saved to be put back;
    // if none was current, both are null and the new context is released again.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(w->sdl);
    if (!context)
        return nullptr;
    // Creating a context does not make it current.
    SDL_GL_MakeCurrent(previousWindow, previous);
    state.contexts[context] = w->id;
    return context;
}

bool glMakeCurrent(cDeviceContext dc, cGLContext context)
{
    if (!context) {
        // With video not running no context can be current, so releasing one counts as done. The
        // device context is ignored on this path.
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return true;
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    cNativeWindow* w = find(dc);
    // The context must be registered but need not have been made on this window; the window id
    // stored with it is not compared.
    if (!w || !state.contexts.count(context))
        return false;
    return SDL_GL_MakeCurrent(w->sdl, context) == 0;
}

bool glDeleteContext(cGLContext context)
{
    auto it = state.contexts.find(context);
    if (it == state.contexts.end())
        return false;
    // Unregistered along with the deletion, so a second call with the same context returns false
    // and never reaches SDL.
    state.contexts.erase(it);
    SDL_GL_DeleteContext(context);
    return true;
}

bool swapBuffers(cDeviceContext dc)
{
    cNativeWindow* w = find(dc);
    if (!w)
        return false;
    // SDL reports no result for a swap, so true means only that the window exists.
    SDL_GL_SwapWindow(w->sdl);
    return true;
}
