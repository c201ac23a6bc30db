// Windows and the handle registry: classes, creation and destruction, styles,
// rectangles, placement and showing.
#include "platform/winapi_state.h"

#include <cstdlib>
#include <string>

using namespace winapi;

// Defines the shared state and keeps the window records in it, each driving one SDL window.
// createWindow needs a class from registerWindowClass; it starts video if necessary, makes the SDL
// window, registers the record and only then sends messages to the procedure. A procedure may
// destroy its window during any message, so code that goes on afterwards looks the handle up
// again. Callers give outer rectangles while records hold the client area, and frameOf converts
// between them. Handle values count upwards and are not reused, so a stale handle finds nothing.
winapi::cState winapi::state;

namespace {

uint32_t sdlFlagsOf(uint32_t style, uint32_t exStyle)
{
    // Windows start hidden and become visible through showWindow.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // WS_CAPTION consists of two bits, border and dialog frame, so the whole mask is compared. A
    // style with only WS_BORDER still counts as borderless.
    if ((style & WS_CAPTION) != WS_CAPTION)
        flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (exStyle & WS_EX_TOOLWINDOW)
        flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
    return flags;
}

void sendSizeAndMove(cNativeWindow* w)
{
    cWindowHandle h = handleOf(w);
    sendMessage(h, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
    // The WM_SIZE handler may have destroyed the window. The handle can still be checked then,
    // whereas w would point to freed memory.
    if (find(h))
        sendMessage(h, WM_MOVE, 0, makeLParam(w->clientX, w->clientY));
}

} // namespace

namespace winapi {

cNativeWindow* find(cWindowHandle handle)
{
    // Ids start at 1, so a null handle finds nothing. The pointer returned belongs to the registry
    // and lasts until destroyWindow erases the entry.
    auto it = state.windows.find(uintptr_t(handle));
    return it == state.windows.end() ? nullptr : it->second.get();
}

cWindowHandle handleOf(const cNativeWindow* w)
{
    // A handle is the id in pointer form, not an address, and must not be dereferenced.
    return reinterpret_cast<cWindowHandle>(w->id);
}

// Frame around the client area that a style adds, as the outer rectangle of
// an empty client at 0,0. The window manager draws the real frame; these
// figures only keep outer and client rectangles consistent.
cRect frameOf(uint32_t style, uint32_t exStyle)
{
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = 4;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        edge = 1;
    int caption = 0;
    if ((style & WS_CAPTION) == WS_CAPTION)
        caption = (exStyle & WS_EX_TOOLWINDOW) ? 16 : 20;
    // With a caption and a thick frame, edge is 4 and caption 20, which gives -4,-24,4,4.
    return cRect{-edge, -edge - caption, edge, edge};
}

bool makeSdlWindow(cNativeWindow* w, const char* title)
{
    // Must come before the window is created, because SDL chooses the window's GL configuration
    // from these attributes.
    applyFormat(w->format);
    // SDL gets at least 1 by 1 pixel, while the record keeps a client size of 0.
    w->sdl = SDL_CreateWindow(title, w->clientX, w->clientY, w->clientWidth > 0 ? w->clientWidth : 1,
                              w->clientHeight > 0 ? w->clientHeight : 1, sdlFlagsOf(w->style, w->exStyle));
    if (!w->sdl)
        return false;
    w->sdlId = SDL_GetWindowID(w->sdl);
    // Lets translateSdlEvent find the record. A rebuilt window gets a new SDL id and is entered
    // again here.
    state.windowsBySdlId[w->sdlId] = w->id;
    return true;
}

void dropSdlWindow(cNativeWindow* w)
{
    if (!w->sdl)
        return;
    // The entry is removed so that events still pending for the old id are ignored. The record
    // itself stays: setPixelFormat reuses it, and destroyWindow erases it afterwards.
    state.windowsBySdlId.erase(w->sdlId);
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    w->sdlId = 0;
}

} // namespace winapi

bool initVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Ctrl+C in the console ends the process as it always did.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // A driver the user chose through the environment is respected: if it fails, there is no
        // offscreen fallback.
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        if (chosen && *chosen)
            return false;
        // No display: render offscreen rather than not at all.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    // Characters come from toAscii, so SDL's own text input is not needed.
    SDL_StopTextInput();
    SDL_Keymod mod = SDL_GetModState();
    // trackInput merely flips the toggles, so they have to start out matching the real locks.
    if (mod & KMOD_CAPS)
        state.keyState[VK_CAPITAL] |= KEY_TOGGLED;
    if (mod & KMOD_NUM)
        state.keyState[VK_NUMLOCK] |= KEY_TOGGLED;
    return true;
}

bool registerWindowClass(const cWindowClass& windowClass)
{
    // A name can be registered once; a second attempt fails and leaves the first class in place.
    if (!windowClass.name || !windowClass.procedure || state.classes.count(windowClass.name))
        return false;
    state.classes[windowClass.name] = windowClass;
    return true;
}

bool isWindowClassRegistered(const char* name)
{
    return name && state.classes.count(name) != 0;
}

cWindowHandle createWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                           int x, int y, int width, int height)
{
    auto cls = className ? state.classes.find(className) : state.classes.end();
    if (cls == state.classes.end() || !initVideo())
        return nullptr;
    auto owned = std::make_unique<cNativeWindow>();
    cNativeWindow* w = owned.get();
    // The id is used up even if creation fails further down.
    w->id = state.nextWindowId++;
    w->procedure = cls->second.procedure;
    w->style = style;
    w->exStyle = exStyle;
    w->format = defaultFormat();
    cRect frame = frameOf(style, exStyle);
    // The caller's rectangle includes the frame. With a caption and a thick frame, 800 by 600 at
    // 100,100 becomes a client area of 792 by 572 at 104,124. Sizes smaller than the frame end up
    // as 0.
    w->clientX = x - frame.left;
    w->clientY = y - frame.top;
    w->clientWidth = width - (frame.right - frame.left);
    w->clientHeight = height - (frame.bottom - frame.top);
    if (w->clientWidth < 0)
        w->clientWidth = 0;
    if (w->clientHeight < 0)
        w->clientHeight = 0;
    // On failure the record is freed with owned and has not been registered.
    if (!makeSdlWindow(w, title ? title : ""))
        return nullptr;
    // sendMessage finds windows through the registry, so this must precede the first message.
    // Moving the unique_ptr does not move the record, and w stays valid.
    state.windows[w->id] = std::move(owned);
    cWindowHandle h = handleOf(w);
    // The messages of a window being made go out at once, before the caller
    // has had a chance to attach anything to it.
    sendMessage(h, WM_CREATE, 0, 0);
    // The WM_CREATE handler may have destroyed the window; its return value is not looked at.
    if (!find(h))
        return nullptr;
    sendSizeAndMove(w);
    return find(h) ? h : nullptr;
}

bool destroyWindow(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    if (!w)
        return false;
    // Sent while the window still exists, so the handler can use the handle and its user data.
    sendMessage(window, WM_DESTROY, 0, 0);
    // If the handler destroyed the window itself, the work is already done.
    w = find(window);
    if (!w)
        return true;
    // The SDL window goes first, since erasing the entry frees the record that points to it.
    dropSdlWindow(w);
    state.windows.erase(w->id);
    return true;
}

bool isWindow(cWindowHandle window)
{
    return find(window) != nullptr;
}

void setWindowUserData(cWindowHandle window, void* data)
{
    // Only the pointer is kept; the data remains the caller's and is not freed with the window.
    if (cNativeWindow* w = find(window))
        w->userData = data;
}

void* getWindowUserData(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    return w ? w->userData : nullptr;
}

uint32_t getWindowStyle(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    // 0 can mean an unknown window as well as a style without bits.
    return w ? w->style : 0;
}

uint32_t getWindowExStyle(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    return w ? w->exStyle : 0;
}

bool adjustWindowRect(cRect* rect, uint32_t style, uint32_t exStyle)
{
    if (!rect)
        return false;
    // The reverse of the subtraction in createWindow: a client of 0,0,640,480 with a caption and a
    // thick frame grows to -4,-24,644,484.
    cRect frame = frameOf(style, exStyle);
    rect->left += frame.left;
    rect->top += frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return true;
}

bool getWindowRect(cWindowHandle window, cRect* rect)
{
    cNativeWindow* w = find(window);
    if (!w || !rect)
        return false;
    // Worked out from the record and the nominal frame, without asking SDL for the real borders.
    cRect frame = frameOf(w->style, w->exStyle);
    *rect = cRect{w->clientX + frame.left, w->clientY + frame.top, w->clientX + w->clientWidth + frame.right,
                  w->clientY + w->clientHeight + frame.bottom};
    return true;
}

bool getClientRect(cWindowHandle window, cRect* rect)
{
    cNativeWindow* w = find(window);
    if (!w || !rect)
        return false;
    *rect = cRect{0, 0, w->clientWidth, w->clientHeight};
    return true;
}

bool clientToScreen(cWindowHandle window, cPoint* point)
{
    cNativeWindow* w = find(window);
    if (!w || !point)
        return false;
    // The client origin is added in place, overwriting the caller's point.
    point->x += w->clientX;
    point->y += w->clientY;
    return true;
}

bool setWindowPos(cWindowHandle window, cWindowHandle insertAfter, int x, int y, int width, int height,
                  uint32_t flags)
{
    cNativeWindow* w = find(window);
    if (!w)
        return false;
    // The bit is also kept in exStyle, so getWindowExStyle reports it and a window rebuilt by
    // setPixelFormat stays on top. HWND_TOP leaves the style alone and raises a window only while
    // it is shown.
    if (insertAfter == HWND_TOPMOST) {
        w->exStyle |= WS_EX_TOPMOST;
        SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
    } else if (insertAfter == HWND_NOTOPMOST) {
        w->exStyle &= ~uint32_t(WS_EX_TOPMOST);
        SDL_SetWindowAlwaysOnTop(w->sdl, SDL_FALSE);
    } else if (insertAfter == HWND_TOP && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) {
        SDL_RaiseWindow(w->sdl);
    }
    cRect frame = frameOf(w->style, w->exStyle);
    bool moved = false, sized = false;
    if (!(flags & SWP_NOMOVE)) {
        int cx = x - frame.left, cy = y - frame.top;
        if (cx != w->clientX || cy != w->clientY) {
            // The record changes before SDL is called, so the event that comes back finds equal
            // values and queues no second message.
            w->clientX = cx;
            w->clientY = cy;
            SDL_SetWindowPosition(w->sdl, cx, cy);
            moved = true;
        }
    }
    if (!(flags & SWP_NOSIZE)) {
        // As in createWindow, the frame is taken off and negative results become 0.
        int cw = width - (frame.right - frame.left), ch = height - (frame.bottom - frame.top);
        cw = cw < 0 ? 0 : cw;
        ch = ch < 0 ? 0 : ch;
        if (cw != w->clientWidth || ch != w->clientHeight) {
            w->clientWidth = cw;
            w->clientHeight = ch;
            SDL_SetWindowSize(w->sdl, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
            sized = true;
        }
    }
    // Messages wait until both changes are stored, so a WM_SIZE handler already sees the new
    // position.
    if (sized)
        sendMessage(window, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
    // The assignment is a fresh lookup: the WM_SIZE handler may have destroyed the window.
    if (moved && (w = find(window)))
        sendMessage(window, WM_MOVE, 0, makeLParam(w->clientX, w->clientY));
    return true;
}

bool showWindow(cWindowHandle window, int command)
{
    cNativeWindow* w = find(window);
    if (!w)
        return false;
    // Every command other than SW_HIDE just shows the window; there is no separate handling for
    // maximizing or minimizing.
    if (command == SW_HIDE) {
        SDL_HideWindow(w->sdl);
        sendMessage(window, WM_SHOWWINDOW, 0, 0);
        return true;
    }
    SDL_ShowWindow(w->sdl);
    // Read and updated before the message goes out, as the record may be gone afterwards.
    bool first = !w->shownOnce;
    w->shownOnce = true;
    sendMessage(window, WM_SHOWWINDOW, 1, 0);
    // Ask the window once whether the screen saver may start; its answer
    // (default handling or not) is taken when the query is dispatched.
    if (first && find(window))
        postMessage(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    return true;
}

bool setForegroundWindow(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    if (!w)
        return false;
    // A hidden window is not raised, yet the call still succeeds.
    if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)
        SDL_RaiseWindow(w->sdl);
    return true;
}

bool setFocus(cWindowHandle window)
{
    // Keyboard focus follows the raised window; nothing more to do.
    return find(window) != nullptr;
}

bool updateWindow(cWindowHandle window)
{
    if (!find(window))
        return false;
    // Paints at once through the procedure, whereas an exposed event from SDL queues its WM_PAINT.
    sendMessage(window, WM_PAINT, 0, 0);
    return true;
}

SDL_Window* sdlWindow(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    // Fetch this anew when needed: setPixelFormat may replace the SDL window behind the same
    // handle.
    return w ? w->sdl : nullptr;
}

void setWindowTitle(cWindowHandle window, const char* title)
{
    // Unknown handles are ignored, and a null title becomes an empty one.
    if (cNativeWindow* w = find(window))
        if (w->sdl)
            SDL_SetWindowTitle(w->sdl, title ? title : "");
}
