// SDL events translated into messages, the message queue and its pump, the
// default window procedure, and the cursor.
#include "platform/winapi_state.h"

#include "platform/clock.h"

using namespace winapi;

namespace {

// Turns SDL events into window messages, queues them in the shared state and hands them to window
// procedures. peekMessage takes the front of the queue and polls SDL when the queue is empty,
// which sends each pending event through translateSdlEvent and enqueue. The caller passes the
// message on to dispatchMessage, which reaches the window's procedure through sendMessage;
// defaultWindowProc holds the fallback behaviour. sendMessage calls the procedure at once and
// bypasses the queue, while postMessage appends to it. Key state is updated as a message leaves
// the queue, not when SDL reports the key.
void translateSdlEvent(const SDL_Event& e)
{
    // Two lookups: SDL id to handle value, then handle value to record. An event still pending for
    // a window that has been destroyed finds nothing and is dropped.
    auto windowOf = [](uint32_t sdlId) -> cNativeWindow* {
        auto it = state.windowsBySdlId.find(sdlId);
        return it == state.windowsBySdlId.end() ? nullptr : find(reinterpret_cast<cWindowHandle>(it->second));
    };
    switch (e.type) {
    case SDL_WINDOWEVENT: {
        cNativeWindow* w = windowOf(e.window.windowID);
        if (!w)
            return;
        cWindowHandle h = handleOf(w);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            // setWindowPos stores the new position before it calls SDL, so the event SDL sends
            // back for that move compares equal here and queues no second WM_MOVE. The size case
            // below works the same way.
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
            // The size sent is 0 by 0, but clientWidth and clientHeight keep their values, so the
            // restore case can report them again.
            w->minimized = true;
            enqueue(h, WM_SIZE, 0, makeLParam(0, 0));
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Nothing is sent unless the window was minimized; a real change of size is reported
            // by SIZE_CHANGED.
            if (w->minimized) {
                w->minimized = false;
                enqueue(h, WM_SIZE, 0, makeLParam(w->clientWidth, w->clientHeight));
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            enqueue(h, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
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
        // The test for VK_MENU makes the Alt key's own press and release system messages, whatever
        // the modifier bits hold at that moment.
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || vk == VK_MENU;
        uint32_t message = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
        // Bit 0 is a repeat count of 1, bit 30 says the key was already down and bit 31 marks a
        // release. A first press gives 1, a repeat 0x40000001, and a release sets both high bits.
        // trackInput reads bit 30 again.
        intptr_t lParam = 1 | (e.key.repeat ? (1 << 30) : 0) | (down ? 0 : (3 << 30));
        enqueue(handleOf(w), message, vk, lParam);
        break;
    }
    case SDL_MOUSEMOTION: {
        cNativeWindow* w = windowOf(e.motion.windowID);
        if (!w)
            return;
        // SDL gives client coordinates; adding the client origin makes them screen coordinates.
        // With the origin at 100,50, a motion to 20,30 stores 120,80, while lParam keeps 20,30.
        // This must come before enqueue, which stamps state.cursor into the message.
        state.cursor = cPoint{w->clientX + e.motion.x, w->clientY + e.motion.y};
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
        // Further buttons have no message here and leave before the cursor is touched.
        default: return;
        }
        state.cursor = cPoint{w->clientX + e.button.x, w->clientY + e.button.y};
        enqueue(handleOf(w), message, 0, makeLParam(e.button.x, e.button.y));
        break;
    }
    default:
        break;
    }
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
        // The mask keeps the index inside the 256 entries of keyState.
        uint32_t vk = uint32_t(m.wParam) & 0xFF;
        bool repeat = (m.lParam & (1 << 30)) != 0;
        // Lock keys flip on the first press only; without the repeat test, holding Caps Lock would
        // flip it again with each repeat.
        if (down && !repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL))
            state.keyState[vk] ^= KEY_TOGGLED;
        if (down)
            state.keyState[vk] |= KEY_DOWN;
        else
            state.keyState[vk] &= uint8_t(~KEY_DOWN);
        break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        // Goes back to the position stamped when the message was queued, since later motions in
        // the same poll may already have moved state.cursor on.
        state.cursor = m.point;
        break;
    default:
        break;
    }
}

} // namespace

namespace winapi {

void enqueue(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Time and cursor are those of queueing, not of delivery.
    state.queue.push_back(cMessage{window, message, wParam, lParam, getTickCount(), state.cursor});
}

void pollSdl()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event e;
    // Drains all pending events in one go, so one poll can queue many messages, or none.
    while (SDL_PollEvent(&e))
        translateSdlEvent(e);
}

} // namespace winapi

intptr_t defaultWindowProc(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t)
{
    // Closing goes step by step: Alt+F4 sends WM_SYSCOMMAND with SC_CLOSE, that sends WM_CLOSE,
    // and that destroys the window. Each step goes through sendMessage, so the window's own
    // procedure can stop it.
    switch (message) {
    case WM_CLOSE:
        destroyWindow(window);
        return 0;
    case WM_SYSKEYDOWN:
        // The Alt bit was set by trackInput when the Alt press left the queue.
        if (wParam == VK_F4 && (state.keyState[VK_MENU] & KEY_DOWN))
            sendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE)
            sendMessage(window, WM_CLOSE, 0, 0);
        else if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            SDL_EnableScreenSaver();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

intptr_t sendMessage(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    cNativeWindow* w = find(window);
    if (!w)
        return 0;
    // The procedure may destroy its own window, which frees the record, so w must not be used
    // after the call.
    cWindowProc procedure = w->procedure;
    return procedure(window, message, wParam, lParam);
}

bool postMessage(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A null window is allowed and queues a message that belongs to no window; a non-null handle
    // must exist.
    if (window && !find(window))
        return false;
    enqueue(window, message, wParam, lParam);
    return true;
}

void postQuitMessage(int exitCode)
{
    // Goes to the back of the queue, so messages already waiting come out first. Its window is
    // null and dispatchMessage ignores it, so the message loop has to look for WM_QUIT itself.
    enqueue(nullptr, WM_QUIT, uintptr_t(exitCode), 0);
}

bool peekMessage(cMessage* message)
{
    // SDL is polled only once the queue has run dry; what is already queued is delivered first.
    if (state.queue.empty())
        pollSdl();
    if (state.queue.empty())
        return false;
    *message = state.queue.front();
    state.queue.pop_front();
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
    // The saver is disabled before the window is asked. If the procedure passes the message to
    // defaultWindowProc, that enables it again; if it handles the message itself, the saver stays
    // off.
    if (message->message == WM_SYSCOMMAND &&
        (message->wParam == SC_SCREENSAVE || message->wParam == SC_MONITORPOWER)) {
        // Held off unless the window lets the default handling allow it.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_DisableScreenSaver();
    }
    return sendMessage(message->window, message->message, message->wParam, message->lParam);
}

void flushMessages()
{
    // Posted messages go too, including a waiting WM_QUIT.
    state.queue.clear();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Pumping first brings events the system still holds into SDL's queue, so that the flush
        // removes them as well.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

bool getCursorPos(cPoint* point)
{
    if (!point)
        return false;
    *point = state.cursor;
    return true;
}

void setCursorPos(int x, int y)
{
    // Changes the recorded position only; the real pointer stays put, and the next mouse message
    // taken replaces the value.
    state.cursor = cPoint{x, y};
}

int showCursor(bool show)
{
    // A counter, not a switch: the cursor shows while it is 0 or more. From 0, two hides give -2,
    // and it takes two shows to bring the cursor back.
    state.cursorCounter += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(state.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return state.cursorCounter;
}
