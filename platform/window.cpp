// The top-level window: creation, destruction, placement, and the default
// window operations. The GL window, the application and the message pump
// live in files of their own (gl_window.cpp, gl_app.cpp, window_messages.cpp).
#include "platform/window.h"

#include <string>

#include "platform/messagebox.h"
#include "platform/window_errors.h"

void creationError(const char* text)
{
    messageBox(text, "ERROR", MESSAGE_ICON_EXCLAMATION);
}

void shutdownError(const char* text)
{
    messageBox(text, "SHUTDOWN ERROR", MESSAGE_ICON_INFORMATION);
}

namespace {

// Window styles from the window flags (after full screen has added its bits).
void windowStyles(int flags, uint32_t* style, uint32_t* exStyle)
{
    uint32_t s = (flags & WINDOW_POPUP) ? (WS_POPUP | WS_SYSMENU | WS_THICKFRAME) : WS_OVERLAPPEDWINDOW;
    static const struct {
        int flag;
        uint32_t removes;
    } removals[] = {
        {WINDOW_NO_SYSMENU, WS_SYSMENU},       {WINDOW_NO_MINIMIZEBOX, WS_MINIMIZEBOX},
        {WINDOW_NO_MAXIMIZEBOX, WS_MAXIMIZEBOX}, {WINDOW_NO_BORDER, WS_BORDER},
        {WINDOW_NO_THICKFRAME, WS_THICKFRAME},
    };
    for (const auto& r : removals)
        if (flags & r.flag)
            s &= ~r.removes;
    uint32_t ex = 0;
    if (flags & WINDOW_TOPMOST)
        ex |= WS_EX_TOPMOST;
    if (flags & WINDOW_TOOL)
        ex |= WS_EX_TOOLWINDOW;
    *style = s;
    *exStyle = ex;
}

} // namespace

// --- fWindow ---------------------------------------------------------------

fWindow::~fWindow()
{
    // A window left open must not outlive the object it reports to.
    if (hwnd) {
        setWindowUserData(hwnd, nullptr);
        active = false;
        ::destroyWindow(hwnd);
    }
    x = y = width = height = 0;
    hwnd = nullptr;
}

bool fWindow::frame() { return false; }
void fWindow::resize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
}
void fWindow::paint() {}
void fWindow::key(int, bool) {}
void fWindow::mouse(int, int) {}
void fWindow::buttonUp(int) {}
void fWindow::buttonDown(int) {}
void fWindow::close() { destroyWindow(); }

int fWindow::create(const char* title, int requestX, int requestY, int requestWidth, int requestHeight, int flags)
{
    if (!title)
        title = "";
    // A window this object still has (a create after a failed one) goes
    // first, so that it cannot go on reporting to the object.
    if (hwnd) {
        setWindowUserData(hwnd, nullptr);
        ::destroyWindow(hwnd);
        hwnd = nullptr;
        active = false;
        closed = true;
    }

    // One class per title and build; a second window with the same title
    // uses the class the first registered.
    std::string className = std::string("vorlund_") + title + "_" + __DATE__ + "_" + __TIME__;
    if (!isWindowClassRegistered(className.c_str())) {
        cWindowClass windowClass{className.c_str(), CS_OWNDC | CS_HREDRAW | CS_VREDRAW, windowProcedure};
        if (!registerWindowClass(windowClass)) {
            creationError("RegisterClassEx() Failed.");
            return -1;
        }
    }

    if (flags & WINDOW_NO_QUIT)
        quitOnDestroy = false;
    if (flags & WINDOW_FULLSCREEN)
        flags |= WINDOW_POPUP | WINDOW_NO_THICKFRAME;

    uint32_t style, exStyle;
    windowStyles(flags, &style, &exStyle);

    x = requestX;
    y = requestY;
    width = requestWidth;
    height = requestHeight;

    cRect outer{0, 0, width - 1, height - 1};
    adjustWindowRect(&outer, style, exStyle);
    int outerWidth = outer.right - outer.left + 1;
    int outerHeight = outer.bottom - outer.top + 1;

    if (flags & WINDOW_FULLSCREEN) {
        x = 0;
        y = 0;
    } else if (!(flags & WINDOW_KEEP_POSITION)) {
        // Centred by the client size, as it always was.
        cRect desktop;
        getDesktopRect(&desktop);
        x = (desktop.right - width) / 2;
        y = (desktop.bottom - height) / 2;
    }

    hwnd = createWindow(exStyle, className.c_str(), title, style, x, y, outerWidth, outerHeight);
    if (!hwnd) {
        creationError("Window Creation Error.");
        return -1;
    }

    bringToFront();
    setWindowUserData(hwnd, this);
    if (flags & WINDOW_TOPMOST)
        setTopmost(true);
    showWindow(hwnd, SW_SHOW);

    closed = false;
    active = true;

    cPoint origin{0, 0};
    clientToScreen(hwnd, &origin);
    x = origin.x;
    y = origin.y;
    return 0;
}

void fWindow::destroyWindow()
{
    if (hwnd) {
        // Detach first, so that no message of the dying window reaches us.
        setWindowUserData(hwnd, nullptr);
        if (!::destroyWindow(hwnd))
            shutdownError("DestroyWindow() Failed.");
        hwnd = nullptr;
        active = false;
        closed = true;
        if (quitOnDestroy)
            postQuitMessage(0);
    }
    closed = true;
}

void fWindow::bringToFront()
{
    setForegroundWindow(hwnd);
    setFocus(hwnd);
    updateWindow(hwnd);
}

void fWindow::setTopmost(bool topmost)
{
    // Changes the stacking only: the window keeps its own outer rectangle
    // (x, y, width and height name the client, which is smaller and, after
    // creation, elsewhere).
    cRect outer{x, y, x + width, y + height};
    getWindowRect(hwnd, &outer);
    setWindowPos(hwnd, topmost ? HWND_TOPMOST : HWND_TOP, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_FRAMECHANGED);
}

void fWindow::setPosition(int newX, int newY)
{
    x = newX;
    y = newY;
}
