// Window messages: the procedure that turns them into the window
// operations, and the pump.
#include "platform/window.h"

// --- messages --------------------------------------------------------------

intptr_t windowProcedure(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The object behind the window, when it may hear about it.
    auto target = [window]() -> fWindow* {
        // Null once destroyWindow has detached the object, and also while create has attached it
        // but not yet set it active; in both cases the operation is skipped.
        fWindow* object = static_cast<fWindow*>(getWindowUserData(window));
        return object && object->isActive() ? object : nullptr;
    };
    switch (message) {
    case WM_MOVE:
        // The words are read as signed because a window left of or above the main screen has
        // negative coordinates: a low word of 0xFFF6 is x = -10.
        if (fWindow* o = target())
            o->setPosition(signedLoWord(lParam), signedHiWord(lParam));
        break;
    case WM_SIZE:
        if (fWindow* o = target())
            o->resize(loWord(lParam), hiWord(lParam));
        return 0;
    case WM_PAINT:
        if (fWindow* o = target())
            o->paint();
        break;
    case WM_CLOSE:
        if (fWindow* o = target())
            o->close();
        break;
    case WM_ERASEBKGND:
        // Reports the background as erased, so that the default handling does not fill it before a
        // paint.
        return 1;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (fWindow* o = target())
            o->key(int(wParam & 0xFFFF), true);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (fWindow* o = target())
            o->key(int(wParam & 0xFFFF), false);
        break;
    case WM_SYSCOMMAND:
        // Swallowed with or without an active object, so that this request starts neither the
        // screen saver nor monitor power saving.
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            return 0;
        break;
    case WM_MOUSEMOVE: {
        cPoint p;
        // Screen coordinates, as mouse() takes them; lParam holds them relative to the client
        // area.
        getCursorPos(&p);
        if (fWindow* o = target())
            o->mouse(p.x, p.y);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP: {
        cPoint p;
        getCursorPos(&p);
        // The position goes first, so that the button operation already works with the place of
        // the click.
        if (fWindow* o = target())
            o->mouse(p.x, p.y);
        int button = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) ? 0
                     : (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) ? 1 : 2;
        bool down = message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN;
        // Looked up again, because mouse() is virtual and may have closed the window.
        if (fWindow* o = target()) {
            if (down)
                o->buttonDown(button);
            else
                o->buttonUp(button);
        }
        break;
    }
    default:
        break;
    }
    return defaultWindowProc(window, message, wParam, lParam);
}

bool pumpMessages()
{
    bool quit = false;
    cMessage m;
    while (peekMessage(&m)) {
        // A quit is only noted: the loop runs until the queue is empty, so messages behind it are
        // still dispatched.
        if (m.message == WM_QUIT)
            quit = true;
        translateMessage(&m);
        dispatchMessage(&m);
    }
    return !quit;
}
