/*
 * Offers Win32-style windows, messages, input state and OpenGL contexts on top of SDL2. SDL events
 * become messages in one queue; peekMessage takes them off and updates key and cursor state, and
 * dispatchMessage passes them to the window's procedure, which sendMessage calls directly. Handles
 * are ids looked up at each call, so one whose window is gone finds nothing. Any procedure may
 * destroy its window, so the code looks the handle up again after a send before it uses the window
 * further. Classes are registered before windows are created, and the pixel format is set before a
 * context is made.
 */
#include "platform/winapi.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/clock.h"

namespace {

// One window as callers see it. The client rectangle is what is stored; the outer one is worked
// out from the styles by frameOf. The SDL window is not freed with the record, so dropSdlWindow
// must run before the record is erased.
struct cNativeWindow {
    uintptr_t id = 0;
    cWindowProc procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    SDL_Window* sdl = nullptr;
    // The number SDL events carry. It changes when setPixelFormat replaces the SDL window, while
    // id and so the handle stay the same.
    uint32_t sdlId = 0;
    void* userData = nullptr;
    int clientX = 0, clientY = 0;       // client origin on the screen
    int clientWidth = 0, clientHeight = 0;
    // Lets a restore event send WM_SIZE just once, and not when the window was never minimised.
    bool minimized = false;
    // Limits the screen saver query in showWindow to the first showing.
    bool shownOnce = false;
    bool formatSet = false;
    cPixelFormat format{};              // the format asked for (or the default)
};

std::map<uintptr_t, std::unique_ptr<cNativeWindow>> windows;
// Leads to the id, not to the record, so each event still goes through find().
std::map<uint32_t, uintptr_t> windowsBySdlId;
// Starts at 1 because 0 is the null handle. Numbers are not reused, so an old handle cannot reach
// a newer window.
uintptr_t nextWindowId = 1;
std::map<std::string, cWindowClass> classes;
// Only membership is checked later: glMakeCurrent accepts a listed context on any existing window,
// whichever one it was made on.
std::map<cGLContext, uintptr_t> contexts;   // context -> window it was made on
std::deque<cMessage> queue;

// Indexed by virtual key; each byte combines KEY_DOWN (held) and KEY_TOGGLED (lock state).
uint8_t keyState[256];
// In screen coordinates. It moves when an SDL mouse event is translated and is set again when that
// message is taken from the queue.
cPoint cursor{0, 0};
int cursorCounter = 0;
// Used in place of the real display when both are above 0.
int desktopWidth = 0, desktopHeight = 0;
cDisplayChangeHook displayHook = nullptr;

cNativeWindow* find(cWindowHandle handle)
{
    auto it = windows.find(uintptr_t(handle));
    return it == windows.end() ? nullptr : it->second.get();
}

cWindowHandle handleOf(const cNativeWindow* w)
{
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
    // All bits of WS_CAPTION must be set; a plain border shares one of them and must not count as
    // a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        caption = (exStyle & WS_EX_TOOLWINDOW) ? 16 : 20;
    // A thick frame with a normal caption gives {-4, -24, 4, 4}; a thin one with the same caption
    // gives {-1, -21, 1, 1}.
    return cRect{-edge, -edge - caption, edge, edge};
}

// The format a window is created with, before anybody has asked for one. The separate channel
// sizes stay 0, so applyFormat derives 8 bits each from the 32.
cPixelFormat defaultFormat()
{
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

// SDL keeps these attributes globally and reads them when a window or context is created, so this
// has to run right before each creation. A channel size given in the format wins over the one
// derived from the colour depth.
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

// Compares the channel sizes that the depths stand for, so 24 and 32 colour bits are equal here,
// while 16 and 32 are not.
bool sameAttributes(const cPixelFormat& a, const cPixelFormat& b)
{
    int ar, ag, ab, br, bg, bb;
    channelBits(a.colorBits, &ar, &ag, &ab);
    channelBits(b.colorBits, &br, &bg, &bb);
    return ar == br && ag == bg && ab == bb && a.alphaBits == b.alphaBits && a.depthBits == b.depthBits &&
           a.stencilBits == b.stencilBits && (a.flags & PFD_DOUBLEBUFFER) == (b.flags & PFD_DOUBLEBUFFER);
}

uint32_t sdlFlagsOf(uint32_t style, uint32_t exStyle)
{
    // Windows start hidden: showWindow makes them visible, and setPixelFormat shows a replacement
    // if the old one was showing.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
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

// Builds the SDL window from the record alone, so it serves both a new window and the replacement
// made by setPixelFormat. On failure sdl stays null and no event mapping is added.
bool makeSdlWindow(cNativeWindow* w, const char* title)
{
    applyFormat(w->format);
    // An empty client area is kept as 0 in the record, but SDL gets at least 1 by 1.
    w->sdl = SDL_CreateWindow(title, w->clientX, w->clientY, w->clientWidth > 0 ? w->clientWidth : 1,
                              w->clientHeight > 0 ? w->clientHeight : 1, sdlFlagsOf(w->style, w->exStyle));
    if (!w->sdl)
        return false;
    w->sdlId = SDL_GetWindowID(w->sdl);
    windowsBySdlId[w->sdlId] = w->id;
    return true;
}

void dropSdlWindow(cNativeWindow* w)
{
    if (!w->sdl)
        return;
    // With the mapping gone, events still waiting for the old SDL window find no owner and are
    // dropped.
    windowsBySdlId.erase(w->sdlId);
    SDL_DestroyWindow(w->sdl);
    w->sdl = nullptr;
    w->sdlId = 0;
}

// Stamps the message with the time and the cursor as they are now, so mouse events must update
// cursor before they call this.
void enqueue(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    queue.push_back(cMessage{window, message, wParam, lParam, getTickCount(), cursor});
}

// Virtual key of an SDL key: letters by the layout's key code, everything
// else by the key's position.
uint32_t virtualKeyOf(const SDL_Keysym& key)
{
    // On a French keyboard the key in the Q position therefore gives 'A'.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return 'A' + uint32_t(key.sym - SDLK_a);
    SDL_Scancode s = key.scancode;
    // Reached when the layout's key code is not a Latin letter, as on a Cyrillic layout; the
    // position then still yields a letter.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return 'A' + uint32_t(s - SDL_SCANCODE_A);
    // SDL places 0 after 9, so '0' cannot be computed this way and comes from the table below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return '1' + uint32_t(s - SDL_SCANCODE_1);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return VK_F1 + uint32_t(s - SDL_SCANCODE_F1);
    if ((s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_0) || s == SDL_SCANCODE_KP_PERIOD) {
        // Digits with Num Lock on; the navigation keys printed on them with it off.
        static const uint32_t digits[] = {VK_NUMPAD0 + 1, VK_NUMPAD0 + 2, VK_NUMPAD0 + 3, VK_NUMPAD0 + 4,
                                          VK_NUMPAD0 + 5, VK_NUMPAD0 + 6, VK_NUMPAD0 + 7, VK_NUMPAD0 + 8,
                                          VK_NUMPAD9,     VK_NUMPAD0,     VK_DECIMAL};
        static const uint32_t navigation[] = {VK_END,  VK_DOWN, VK_NEXT,  VK_LEFT,  VK_CLEAR, VK_RIGHT,
                                              VK_HOME, VK_UP,   VK_PRIOR, VK_INSERT, VK_DELETE};
        // The scancodes run from keypad 1 to 9 and then 0, matching both arrays. Keypad 7 gives
        // index 6: VK_NUMPAD0 + 7 with Num Lock on, VK_HOME with it off.
        size_t i = s == SDL_SCANCODE_KP_PERIOD ? 10 : size_t(s - SDL_SCANCODE_KP_1);
        return (key.mod & KMOD_NUM) ? digits[i] : navigation[i];
    }
    // Left and right Shift, Ctrl and Alt share one code, and so do both Enter keys, so handlers
    // cannot tell them apart.
    static const struct {
        SDL_Scancode scancode;
        uint32_t vk;
    } table[] = {
        {SDL_SCANCODE_0, '0'}, {SDL_SCANCODE_RETURN, VK_RETURN}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, VK_BACK}, {SDL_SCANCODE_TAB, VK_TAB}, {SDL_SCANCODE_SPACE, VK_SPACE},
        {SDL_SCANCODE_MINUS, VK_OEM_MINUS}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
        {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
        {SDL_SCANCODE_BACKSLASH, VK_OEM_5}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1},
        {SDL_SCANCODE_APOSTROPHE, VK_OEM_7}, {SDL_SCANCODE_GRAVE, VK_OEM_3},
        {SDL_SCANCODE_COMMA, VK_OEM_COMMA}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD},
        {SDL_SCANCODE_SLASH, VK_OEM_2}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
        {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL},
        {SDL_SCANCODE_PAUSE, VK_PAUSE}, {SDL_SCANCODE_INSERT, VK_INSERT}, {SDL_SCANCODE_HOME, VK_HOME},
        {SDL_SCANCODE_PAGEUP, VK_PRIOR}, {SDL_SCANCODE_DELETE, VK_DELETE}, {SDL_SCANCODE_END, VK_END},
        {SDL_SCANCODE_PAGEDOWN, VK_NEXT}, {SDL_SCANCODE_RIGHT, VK_RIGHT}, {SDL_SCANCODE_LEFT, VK_LEFT},
        {SDL_SCANCODE_DOWN, VK_DOWN}, {SDL_SCANCODE_UP, VK_UP}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
        {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT}, {SDL_SCANCODE_KP_PLUS, VK_ADD},
        {SDL_SCANCODE_KP_ENTER, VK_RETURN}, {SDL_SCANCODE_LCTRL, VK_CONTROL},
        {SDL_SCANCODE_RCTRL, VK_CONTROL}, {SDL_SCANCODE_LSHIFT, VK_SHIFT}, {SDL_SCANCODE_RSHIFT, VK_SHIFT},
        {SDL_SCANCODE_LALT, VK_MENU}, {SDL_SCANCODE_RALT, VK_MENU},
    };
    for (const auto& entry : table)
        if (entry.scancode == s)
            return entry.vk;
    // Zero means the key has no counterpart; translateSdlEvent then sends nothing.
    return 0;
}

// Turns one SDL event into at most one queued message. Events for windows not in the table, and
// kinds not listed here, are dropped.
void translateSdlEvent(const SDL_Event& e)
{
    auto windowOf = [](uint32_t sdlId) -> cNativeWindow* {
        auto it = windowsBySdlId.find(sdlId);
        return it == windowsBySdlId.end() ? nullptr : find(reinterpret_cast<cWindowHandle>(it->second));
    };
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        cNativeWindow* w = windowOf(e.window.windowID);
        if (!w)
            return;
        cWindowHandle h = handleOf(w);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            // createWindow and setWindowPos store the new values and send the messages themselves.
            // When SDL reports the same values back, this test keeps the message from going out
            // twice.
            if (e.window.data1 != w->clientX || e.window.data2 != w->clientY) {
                w->clientX = e.window.data1;
                w->clientY = e.window.data2;
                enqueue(h, WM_MOVE, 0, makeLParam(w->clientX, w->clientY));
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (e.window.data1 != w->clientWidth || e.window.data2 != w->clientHeight) {
                w->clientWidth = e.window.data1;
                w->clientHeight = e.window.data2;
                enqueue(h, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            w->minimized = true;
            // Reports an empty client area but leaves the stored size alone, so that the restore
            // below can send it again.
            enqueue(h, WM_SIZE, 0, makeLParam(0, 0));
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (w->minimized) {
                w->minimized = false;
                enqueue(h, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            enqueue(h, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Nothing is destroyed yet: the window's procedure gets the message first and may
            // decline to close.
            enqueue(h, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        cNativeWindow* w = windowOf(e.key.windowID);
        uint32_t vk = virtualKeyOf(e.key.keysym);
        if (!w || !vk)
            return;
        bool down = e.type == SDL_KEYDOWN;
        // The second test makes Alt's own press and release system messages whatever the modifier
        // bits say.
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
        uint32_t message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // A first press gives 1, a repeated one 0x40000001, and a release sets bits 30 and 31.
        // trackInput reads bit 30 to recognise repeats.
        intptr_t lParam = 1 | (e.key.repeat ? (1 << 30) : 0) | (down ? 0 : (3 << 30));
        enqueue(handleOf(w), message, vk, lParam);
        break;
    }
    case SDL_MOUSEMOTION: {
        cNativeWindow* w = windowOf(e.motion.windowID);
        if (!w)
            return;
        // SDL counts from the client area, so a motion to 10,5 in a client at 104,124 puts the
        // cursor at 114,129.
        cursor = cPoint{w->clientX + e.motion.x, w->clientY + e.motion.y};
        enqueue(handleOf(w), WM_MOUSEMOVE, 0, makeLParam(e.motion.x, e.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        cNativeWindow* w = windowOf(e.button.windowID);
        if (!w)
            return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        // Other buttons give no message and leave the cursor where it was.
        default: return;
        }
        cursor = cPoint{w->clientX + e.button.x, w->clientY + e.button.y};
        enqueue(handleOf(w), message, 0, makeLParam(e.button.x, e.button.y));
        break;
    }
    default:
        break;
    }
}

void pollSdl()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event e;
    // Takes everything SDL has, so translation can run well ahead of the messages being handled.
    while (SDL_PollEvent(&e))
        translateSdlEvent(e);
}

// The keyboard and cursor state follow the messages as they are taken from
// the queue, so a handler sees the state that belongs to its message.
void trackInput(const cMessage& m)
{
    switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        // Posted messages may carry any value; the mask keeps the index within the 256 entries.
        uint32_t vk = uint32_t(m.wParam) & 0xFF;
        bool repeat = (m.lParam & (1 << 30)) != 0;
        // A lock key flips on its first press only; otherwise holding it down would switch it back
        // and forth with every repeat.
        if (down && !repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL))
            keyState[vk] ^= KEY_TOGGLED;
        if (down)
            keyState[vk] |= KEY_DOWN;
        else
            keyState[vk] &= uint8_t(~KEY_DOWN);
        break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // Later events may already have been translated, so the position goes back to the one
        // stamped on this message.
        cursor = m.point;
        break;
    default:
        break;
    }
}

void sendSizeAndMove(cNativeWindow* w)
{
    cWindowHandle h = handleOf(w);
    sendMessage(h, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
    if (find(h))
        sendMessage(h, WM_MOVE, 0, makeLParam(w->clientX, w->clientY));
}

} // namespace

// May be called any number of times. createWindow and getDesktopRect call it themselves, so no
// separate start-up step is needed.
bool initVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Ctrl+C in the console ends the process as it always did.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        // A driver named in the environment is respected: if it fails, the call fails and no other
        // driver is tried.
        if (chosen && *chosen)
            return false;
        // No display: render offscreen rather than not at all.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    // Characters are made by toAscii from key messages, so SDL's own text input is not wanted.
    SDL_StopTextInput();
    // Lock keys may be on already. trackInput sees only later presses and flips the bit, so a
    // wrong start would leave it inverted.
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_CAPS)
        keyState[VK_CAPITAL] |= KEY_TOGGLED;
    if (mod & KMOD_NUM)
        keyState[VK_NUMLOCK] |= KEY_TOGGLED;
    return true;
}

// A name can be registered once; a second attempt returns false and leaves the first class in
// place.
bool registerWindowClass(const cWindowClass& windowClass)
{
    if (!windowClass.name || !windowClass.procedure || classes.count(windowClass.name))
        return false;
    classes[windowClass.name] = windowClass;
    return true;
}

bool isWindowClassRegistered(const char* name)
{
    return name && classes.count(name) != 0;
}

// Position and size are those of the outer rectangle. Returns null for an unknown class, when
// video or the SDL window cannot be had, or when a handler destroys the window during the first
// messages.
cWindowHandle createWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                           int x, int y, int width, int height)
{
    auto cls = className ? classes.find(className) : classes.end();
    if (cls == classes.end() || !initVideo())
        return nullptr;
    auto owned = std::make_unique<cNativeWindow>();
    cNativeWindow* w = owned.get();
    w->id = nextWindowId++;
    w->procedure = cls->second.procedure;
    w->style = style;
    w->exStyle = exStyle;
    w->format = defaultFormat();
    cRect frame = frameOf(style, exStyle);
    // With a thick frame and caption, 640 by 480 at 100,100 gives a client of 632 by 452 at
    // 104,124.
    w->clientX = x - frame.left;
    w->clientY = y - frame.top;
    w->clientWidth = width - (frame.right - frame.left);
    w->clientHeight = height - (frame.bottom - frame.top);
    if (w->clientWidth < 0)
        w->clientWidth = 0;
    if (w->clientHeight < 0)
        w->clientHeight = 0;
    if (!makeSdlWindow(w, title ? title : ""))
        return nullptr;
    // The record has to be in the table before the first send, because sendMessage finds the
    // procedure through the handle.
    windows[w->id] = std::move(owned);
    cWindowHandle h = handleOf(w);
    // The messages of a window being made go out at once, before the caller
    // has had a chance to attach anything to it.
    sendMessage(h, WM_CREATE, 0, 0);
    // The value WM_CREATE returns is not looked at; a handler refuses the window by destroying it.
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
    // Sent while the window still exists, so the handler can still use its handle, drawable and
    // user data.
    sendMessage(window, WM_DESTROY, 0, 0);
    // The handler may have called destroyWindow itself; the inner call has then done the work.
    w = find(window);
    if (!w)
        return true;
    // Contexts made on the window are not deleted here; that is left to glDeleteContext. Messages
    // still queued for it are later dispatched to nobody.
    dropSdlWindow(w);
    windows.erase(w->id);
    return true;
}

bool isWindow(cWindowHandle window)
{
    return find(window) != nullptr;
}

void setWindowUserData(cWindowHandle window, void* data)
{
    if (cNativeWindow* w = find(window))
        w->userData = data;
}

// Null during the messages createWindow sends, unless a handler has set it, so a window procedure
// must cope with null.
void* getWindowUserData(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    return w ? w->userData : nullptr;
}

uint32_t getWindowStyle(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    return w ? w->style : 0;
}

uint32_t getWindowExStyle(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    return w ? w->exStyle : 0;
}

// Grows a client rectangle to its outer one, the reverse of what createWindow does. With a thick
// frame and caption, {0, 0, 640, 480} becomes {-4, -24, 644, 484}; a window of that 648 by 508 has
// a client of 640 by 480.
bool adjustWindowRect(cRect* rect, uint32_t style, uint32_t exStyle)
{
    if (!rect)
        return false;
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
    // Computed from the styles, not asked of the window manager, so it agrees with
    // adjustWindowRect and setWindowPos.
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
    point->x += w->clientX;
    point->y += w->clientY;
    return true;
}

// Takes outer coordinates like createWindow. Only real differences reach SDL and cause messages,
// and both are stored before either message goes out, so a WM_SIZE handler already sees the final
// rectangle.
bool setWindowPos(cWindowHandle window, cWindowHandle insertAfter, int x, int y, int width, int height,
                  uint32_t flags)
{
    cNativeWindow* w = find(window);
    if (!w)
        return false;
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
            // Stored before SDL is asked, so the event SDL sends about it finds nothing new.
            w->clientX = cx;
            w->clientY = cy;
            SDL_SetWindowPosition(w->sdl, cx, cy);
            moved = true;
        }
    }
    if (!(flags & SWP_NOSIZE)) {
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
    if (sized)
        sendMessage(window, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
    // The WM_SIZE handler may have destroyed the window, hence the new lookup.
    if (moved && (w = find(window)))
        sendMessage(window, WM_MOVE, 0, makeLParam(w->clientX, w->clientY));
    return true;
}

bool showWindow(cWindowHandle window, int command)
{
    cNativeWindow* w = find(window);
    if (!w)
        return false;
    // Hiding is the one special command; every other value simply shows the window.
    if (command == SW_HIDE) {
        SDL_HideWindow(w->sdl);
        sendMessage(window, WM_SHOWWINDOW, 0, 0);
        return true;
    }
    SDL_ShowWindow(w->sdl);
    bool first = !w->shownOnce;
    // Set before the send, so a handler that calls showWindow again does not cause a second query.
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
    // A hidden window is left alone, yet the call still succeeds.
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
    // Sent at once whether or not anything needs painting; paint messages already queued stay
    // there.
    sendMessage(window, WM_PAINT, 0, 0);
    return true;
}

// The pointer still belongs to the window. setPixelFormat may replace it, so fetch it again after
// that call.
SDL_Window* sdlWindow(cWindowHandle window)
{
    cNativeWindow* w = find(window);
    return w ? w->sdl : nullptr;
}

// A size given to setDesktopSize answers without SDL being started. Otherwise the bounds of the
// first display count, and on failure the rectangle is zeroed.
bool getDesktopRect(cRect* rect)
{
    if (!rect)
        return false;
    if (desktopWidth > 0 && desktopHeight > 0) {
        *rect = cRect{0, 0, desktopWidth, desktopHeight};
        return true;
    }
    SDL_Rect bounds;
    if (!initVideo() || SDL_GetDisplayBounds(0, &bounds) != 0) {
        *rect = cRect{0, 0, 0, 0};
        return false;
    }
    *rect = cRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
    return true;
}

void setDesktopSize(int width, int height)
{
    desktopWidth = width;
    desktopHeight = height;
}

// A hook, if set, answers alone, even for an unknown window, and is the sole user of flags.
// Without one, a null mode leaves full screen, and any other mode must match one that the display
// offers.
int changeDisplaySettings(cWindowHandle window, const cDisplayMode* mode, uint32_t flags)
{
    if (displayHook)
        return displayHook(mode, flags);
    cNativeWindow* w = find(window);
    if (!w)
        return DISP_CHANGE_FAILED;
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
    // Step -1 stands for the desktop's mode, so with two listed modes the order is desktop, 0, 1.
    for (int i = -1; i < count; i++) {
        SDL_DisplayMode candidate;
        if ((i < 0 ? SDL_GetDesktopDisplayMode(display, &candidate) : SDL_GetDisplayMode(display, i, &candidate)) != 0)
            continue;
        // A property counts only if its bit is set in fields; the others may have any value.
        if ((mode->fields & DM_PELSWIDTH) && uint32_t(candidate.w) != mode->pelsWidth)
            continue;
        if ((mode->fields & DM_PELSHEIGHT) && uint32_t(candidate.h) != mode->pelsHeight)
            continue;
        if (mode->fields & DM_BITSPERPEL) {
            uint32_t bits = SDL_BITSPERPIXEL(candidate.format);
            uint32_t bytes = SDL_BYTESPERPIXEL(candidate.format);
            // A common format has 24 colour bits stored in 4 bytes; comparing both figures lets it
            // satisfy a request for 24 as well as for 32.
            if (bits != mode->bitsPerPel && bytes * 8 != mode->bitsPerPel)
                continue;
        }
        if ((mode->fields & DM_DISPLAYFREQUENCY) && uint32_t(candidate.refresh_rate) != mode->displayFrequency)
            continue;
        // The mode goes first, because SDL uses the window's stored mode when it enters full
        // screen.
        if (SDL_SetWindowDisplayMode(w->sdl, &candidate) != 0)
            return DISP_CHANGE_FAILED;
        if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0)
            return DISP_CHANGE_FAILED;
        return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_BADMODE;
}

void setDisplayChangeHook(cDisplayChangeHook hook)
{
    displayHook = hook;
}

// Closing runs in steps: Alt+F4 sends SC_CLOSE, that sends WM_CLOSE, and that destroys the window.
// Each step goes through sendMessage, so the window's own procedure can stop it by not passing the
// message on.
intptr_t defaultWindowProc(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t)
{
    switch (message) {
    case WM_CLOSE:
        destroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt counts as held once its own key message has been taken from the queue, since
        // trackInput sets that bit.
        if (wParam == VK_F4 && (keyState[VK_MENU] & KEY_DOWN))
            sendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE)
            sendMessage(window, WM_CLOSE, 0, 0);
        else if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            SDL_EnableScreenSaver();
        return 0;
    case WM_ERASEBKGND:
        // Tells the sender that the background needs no more erasing.
        return 1;
    default:
        return 0;
    }
}

// Calls the procedure at once, past the queue, so key and cursor state do not change. An unknown
// window gives 0, the same as many a normal answer.
intptr_t sendMessage(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    cNativeWindow* w = find(window);
    if (!w)
        return 0;
    // The window is not touched after the call, since the procedure may have destroyed it.
    cWindowProc procedure = w->procedure;
    return procedure(window, message, wParam, lParam);
}

// A null window is allowed; such a message comes out of peekMessage, but dispatchMessage ignores
// it.
bool postMessage(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (window && !find(window))
        return false;
    enqueue(window, message, wParam, lParam);
    return true;
}

// Waits its turn behind messages already queued. peekMessage returns true for it as for any other,
// so the loop must look for WM_QUIT itself.
void postQuitMessage(int exitCode)
{
    enqueue(nullptr, WM_QUIT, uintptr_t(exitCode), 0);
}

// Returns false at once when nothing waits, and removes the message it returns. The caller must
// pass a valid pointer.
bool peekMessage(cMessage* message)
{
    // SDL is asked only when the queue is empty, so messages already posted are handled before
    // newer input.
    if (queue.empty())
        pollSdl();
    if (queue.empty())
        return false;
    *message = queue.front();
    queue.pop_front();
    trackInput(*message);
    return true;
}

void translateMessage(const cMessage*)
{
    // Characters are looked up with toAscii by whoever wants them.
}

intptr_t dispatchMessage(const cMessage* message)
{
    if (!message || !message->window)
        return 0;
    // The saver is disabled first; defaultWindowProc enables it again if the message gets that
    // far. A procedure that handles the query itself thus keeps it off.
    if (message->message == WM_SYSCOMMAND &&
        (message->wParam == SC_SCREENSAVE || message->wParam == SC_MONITORPOWER)) {
        // Held off unless the window lets the default handling allow it.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_DisableScreenSaver();
    }
    return sendMessage(message->window, message->message, message->wParam, message->lParam);
}

// Discards everything waiting, WM_QUIT included. The dropped messages never reach trackInput, so
// the key state stays as it was.
void flushMessages()
{
    queue.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Brings in what the system still holds, so that the flush catches that too.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// Gives the position last tracked or set, without asking the system for the pointer.
bool getCursorPos(cPoint* point)
{
    if (!point)
        return false;
    *point = cursor;
    return true;
}

void setCursorPos(int x, int y)
{
    // Changes the stored position alone; the next mouse message replaces it.
    cursor = cPoint{x, y};
}

// Calls are counted: from 0, two hides give -2, and the cursor comes back only after two shows.
int showCursor(bool show)
{
    cursorCounter += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCounter;
}

// The parameter is really a plain pointer, so the caller must provide all 256 bytes.
void getKeyboardState(uint8_t state[256])
{
    std::memcpy(state, keyState, sizeof keyState);
}

void setKeyboardState(const uint8_t state[256])
{
    std::memcpy(keyState, state, sizeof keyState);
}

// Gives the character of a key on a US layout: returns 1 and stores it, or returns 0 and leaves
// out untouched. It works from the state passed in, not from the live keyboard.
int toAscii(uint32_t virtualKey, uint32_t, const uint8_t state[256], uint16_t* out, uint32_t)
{
    auto down = [&](uint32_t vk) { return (state[vk] & KEY_DOWN) != 0; };
    // Translated SDL keys set the common codes only, but a caller's array may hold the left and
    // right ones.
    bool shift = down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT);
    bool control = down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL);
    bool alt = down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU);
    bool caps = (state[VK_CAPITAL] & KEY_TOGGLED) != 0;
    uint32_t vk = virtualKey & 0xFF;
    if (control && alt)
        return 0;   // no third-level characters on this layout
    int c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other: with both on, the A key gives 'a'.
        c = (shift != caps) ? int(vk) : int(vk - 'A' + 'a');
        // Control gives the codes 1 to 26, so Ctrl+C is 3.
        if (control)
            c = int(vk - 'A' + 1);
    } else if (vk >= '0' && vk <= '9') {
        if (control)
            return 0;
        // Ordered by digit from 0, so Shift+1 takes index 1, the '!'.
        static const char shifted[] = ")!@#$%^&*(";
        c = shift ? shifted[vk - '0'] : int(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        c = int('0' + vk - VK_NUMPAD0);
    } else {
        // A 0 in the control column means no character; Ctrl+[ gives 27, the same as Escape.
        static const struct {
            uint32_t vk;
            char plain, shifted, control;
        } table[] = {
            {VK_SPACE, ' ', ' ', ' '}, {VK_RETURN, '\r', '\r', '\n'}, {VK_BACK, 8, 8, 0x7F},
            {VK_TAB, '\t', '\t', 0}, {VK_ESCAPE, 27, 27, 27},
            {VK_MULTIPLY, '*', '*', 0}, {VK_ADD, '+', '+', 0}, {VK_SUBTRACT, '-', '-', 0},
            {VK_DECIMAL, '.', '.', 0}, {VK_DIVIDE, '/', '/', 0},
            {VK_OEM_1, ';', ':', 0}, {VK_OEM_PLUS, '=', '+', 0}, {VK_OEM_COMMA, ',', '<', 0},
            {VK_OEM_MINUS, '-', '_', 0}, {VK_OEM_PERIOD, '.', '>', 0}, {VK_OEM_2, '/', '?', 0},
            {VK_OEM_3, '`', '~', 0}, {VK_OEM_4, '[', '{', 27}, {VK_OEM_5, '\\', '|', 28},
            {VK_OEM_6, ']', '}', 29}, {VK_OEM_7, '\'', '"', 0},
        };
        for (const auto& entry : table)
            if (entry.vk == vk) {
                c = control ? entry.control : (shift ? entry.shifted : entry.plain);
                break;
            }
    }
    if (c == 0)
        return 0;
    if (out)
        *out = uint16_t(c);
    return 1;
}

// A device context is just the window's handle, so nothing is allocated and releaseDC has nothing
// to free.
cDeviceContext getDC(cWindowHandle window)
{
    return find(window) ? window : nullptr;
}

bool releaseDC(cWindowHandle window, cDeviceContext dc)
{
    return find(window) != nullptr && dc == window;
}

// There is a single format number, 1, and 0 means refusal. Depths are not checked here;
// setPixelFormat takes them from the request.
int choosePixelFormat(cDeviceContext dc, const cPixelFormat* request)
{
    if (!find(dc) || !request)
        return 0;
    const uint32_t needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if ((request->flags & needed) != needed || request->pixelType != PFD_TYPE_RGBA)
        return 0;
    return 1;
}

bool setPixelFormat(cDeviceContext dc, int format, const cPixelFormat* request)
{
    cNativeWindow* w = find(dc);
    if (!w || format != 1 || !request)
        return false;
    // A repeated call changes nothing and succeeds only for equal attributes.
    if (w->formatSet)
        return sameAttributes(w->format, *request);   // a window's format is set once
    // The drawable was made for the default format; one that differs needs a
    // drawable of its own, made before any context exists on it.
    if (!sameAttributes(w->format, *request)) {
        // Copied, because SDL's text goes away with the window.
        std::string title = SDL_GetWindowTitle(w->sdl);
        bool shown = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
        // The handle, user data and client rectangle live in the record and outlast the exchange.
        dropSdlWindow(w);
        w->format = *request;
        if (!makeSdlWindow(w, title.c_str()))
            return false;
        if (shown)
            SDL_ShowWindow(w->sdl);
    }
    // Stored even when the drawable was kept, so that describePixelFormat returns the request's
    // other fields too.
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
        // Eight bits per channel are reported as 24 colour bits, even where 32 were asked for.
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
    // Another window may have changed SDL's global attributes since this one was made.
    applyFormat(w->format);
    // SDL makes a new context current by itself, so the present pair is remembered and put back.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(w->sdl);
    if (!context)
        return nullptr;
    // Creating a context does not make it current.
    SDL_GL_MakeCurrent(previousWindow, previous);
    contexts[context] = w->id;
    return context;
}

bool glMakeCurrent(cDeviceContext dc, cGLContext context)
{
    // A null context releases the current one, whatever dc is. Before video starts none can be
    // current, so that counts as success.
    if (!context) {
        if (!SDL_WasInit(SDL_INIT_VIDEO))
            return true;
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    }
    cNativeWindow* w = find(dc);
    if (!w || !contexts.count(context))
        return false;
    return SDL_GL_MakeCurrent(w->sdl, context) == 0;
}

bool glDeleteContext(cGLContext context)
{
    auto it = contexts.find(context);
    // An unknown or already deleted context gives false and never reaches SDL.
    if (it == contexts.end())
        return false;
    contexts.erase(it);
    SDL_GL_DeleteContext(context);
    return true;
}

bool swapBuffers(cDeviceContext dc)
{
    cNativeWindow* w = find(dc);
    if (!w)
        return false;
    // SDL reports no result here, so true means only that the window exists.
    SDL_GL_SwapWindow(w->sdl);
    return true;
}
