#include "platform/window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <string>

#include "platform/log.h"
#include "platform/settings.h"
#include "platform/audio/audio.h"
#include "platform/clock.h"
#include "platform/extensions.h"
#include "platform/messagebox.h"

namespace {

void creationError(const char* text)
{
    messageBox(text, "ERROR", MESSAGE_ICON_EXCLAMATION);
}

void shutdownError(const char* text)
{
    messageBox(text, "SHUTDOWN ERROR", MESSAGE_ICON_INFORMATION);
}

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

// --- fGLWindow -------------------------------------------------------------

fGLWindow::~fGLWindow()
{
    releaseContext();
}

bool fGLWindow::frame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swapBuffers(hdc);
    return true;
}

void fGLWindow::resize(int newWidth, int newHeight)
{
    makeCurrent();
    glViewport(0, 0, newWidth, newHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A minimised window reports a 0 x 0 client; keep the projection finite.
    double aspect = newHeight != 0 ? double(newWidth) / double(newHeight) : 1.0;
    gluPerspective(45.0, aspect, 0.2f, 400.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    fWindow::resize(newWidth, newHeight);
}

void fGLWindow::close()
{
    releaseContext();
    destroyWindow();
}

int fGLWindow::create(fWindowSettings& settings)
{
    releaseContext();

    fullscreen = settings.fullscreen;
    if (fullscreen) {
        settings.x = 0;
        settings.y = 0;
        settings.flags |= WINDOW_FULLSCREEN | WINDOW_KEEP_POSITION;
    }

    if (fWindow::create(settings.title, settings.x, settings.y, settings.width, settings.height, settings.flags) != 0)
        return 0;

    if (fullscreen) {
        cDisplayMode mode{};
        mode.size = 148;
        mode.pelsWidth = uint32_t(settings.width);
        mode.pelsHeight = uint32_t(settings.height);
        mode.bitsPerPel = uint32_t(settings.bpp);
        mode.fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
        if (changeDisplaySettings(hwnd, &mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            creationError("FullScreen Failed, using Windowed");
            fullscreen = false;
        } else {
            showCursor(false);
        }
    }

    hdc = getDC(hwnd);
    if (!hdc) {
        creationError("Can't Create An OPENGL Device Context.");
        return 0;
    }

    cPixelFormat request{};
    request.size = 40;
    request.version = 1;
    request.flags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.pixelType = PFD_TYPE_RGBA;
    request.colorBits = uint8_t(settings.bpp & 0xFF);
    request.depthBits = 24;
    request.stencilBits = 8;
    request.layerType = PFD_MAIN_PLANE;

    int format = choosePixelFormat(hdc, &request);
    if (format == 0) {
        creationError("Can't Find A Suitable PixelFormat.");
        return 0;
    }
    if (!setPixelFormat(hdc, format, &request)) {
        creationError("Can't Set The PixelFormat.");
        return 0;
    }

    hglrc = glCreateContext(hdc);
    if (!hglrc) {
        creationError("Can't Create An OPENGL Rendering Context.");
        return 0;
    }
    if (!glMakeCurrent(hdc, hglrc)) {
        creationError("Can't Activate The OPENGL Rendering Context.");
        return 0;
    }

    // The format is described once the context exists, so the line shows
    // what the driver actually gave.
    cPixelFormat obtained{};
    describePixelFormat(hdc, format, &obtained);
    // Tests pin this line's text: tests/platform/window_test.cpp.
    std::printf("OpenGL| Color%ibpp RGBA(%i,%i,%i,%i) Depth: %ibpp\n", obtained.colorBits, obtained.redBits,
                obtained.greenBits, obtained.blueBits, obtained.alphaBits, obtained.depthBits);

    resize(settings.width, settings.height);
    glMakeCurrent(hdc, hglrc);

    static const GLfloat black[] = {0, 0, 0, 1};
    static const GLfloat white[] = {1, 1, 1, 1};
    glEnable(GL_DEPTH_TEST);
    glPolygonMode(GL_FRONT, GL_FILL);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    return 1;
}

void fGLWindow::releaseContext()
{
    glMakeCurrent(hdc, hglrc);
    if (fullscreen && hglrc && hdc) {
        changeDisplaySettings(hwnd, nullptr, 0);
        showCursor(true);
    }
    if (hglrc) {
        if (!glMakeCurrent(hdc, nullptr))
            shutdownError("wglMakeCurrent() failed");
        if (!glDeleteContext(hglrc))
            shutdownError("wglDeleteContext() failed");
        hglrc = nullptr;
    }
    if (hdc) {
        if (!releaseDC(hwnd, hdc))
            shutdownError("ReleaseDC() failed");
        hdc = nullptr;
    }
}

void fGLWindow::adoptWindow(fGLWindow& from)
{
    if (&from == this)
        return;
    releaseContext();
    if (hwnd)
        destroyWindow();
    hwnd = from.hwnd;
    hdc = from.hdc;
    hglrc = from.hglrc;
    fullscreen = from.fullscreen;
    x = from.x;
    y = from.y;
    width = from.width;
    height = from.height;
    quitOnDestroy = from.quitOnDestroy;
    closed = from.closed;
    active = from.active;
    if (hwnd)
        setWindowUserData(hwnd, this);
    from.hwnd = nullptr;
    from.hdc = nullptr;
    from.hglrc = nullptr;
    from.fullscreen = false;
    from.closed = true;
    from.active = false;
    makeCurrent();
}

void fGLWindow::makeCurrent()
{
    if (!hdc || !hglrc)
        return;
    if (wglMakeContextCurrentARB)
        wglMakeContextCurrentARB(hdc, hdc, hglrc);
    else
        glMakeCurrent(hdc, hglrc);
}

// --- fGLApp ----------------------------------------------------------------

fGLApp::fGLApp() : timer(new cTimer) {}

fGLApp::~fGLApp()
{
    freeAudio();
    delete timer;
    timer = nullptr;
}

bool fGLApp::frame()
{
    swapBuffers(hdc);
    // At least 14 ms between ticks, waited out on the tick count itself.
    while (uint32_t(getTickCount() - timer->currentTick) < 14) {
    }
    timer->tick();
    return false;
}

void fGLApp::key(int virtualKey, bool)
{
    if (virtualKey == VK_ESCAPE)
        close();
}

void fGLApp::mouse(int screenX, int screenY)
{
    int cx = screenX - x;
    int cy = screenY - y;
    if (cx < 0)
        cx = 0;
    if (cy < 0)
        cy = 0;
    if (cx > width)
        cx = width;
    if (cy > height)
        cy = height;
    // A client of no width or height (minimised) puts the mouse at 0.
    mouseX = width > 0 ? float(double(cx) / double(width)) : 0.0f;
    mouseY = height > 0 ? float(double(cy) / double(height)) : 0.0f;
}

void fGLApp::buttonUp(int)
{
    speed = 1.0f;
}

void fGLApp::buttonDown(int button)
{
    if (!vhs) {
        speed = 1.0f;
        return;
    }
    if (button == 0)
        speed = 100.0f;
    else if (button == 2)
        speed = -100.0f;
}

void fGLApp::init()
{
    makeCurrent();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    if (size < 256)
        getLog()->print("Warning: fDemo::init() this hardware's maximum texture size is too low (%ix%i)\n", size, size);
    else
        getLog()->print("Maximum texture size: %ix%i\n", size, size);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swapBuffers(hdc);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    swapBuffers(hdc);

    initAudio(&hwnd);
    timer->start();
}

// --- messages --------------------------------------------------------------

intptr_t windowProcedure(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The object behind the window, when it may hear about it.
    auto target = [window]() -> fWindow* {
        fWindow* object = static_cast<fWindow*>(getWindowUserData(window));
        return object && object->isActive() ? object : nullptr;
    };
    switch (message) {
    case WM_MOVE:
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
        if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER)
            return 0;
        break;
    case WM_MOUSEMOVE: {
        cPoint p;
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
        if (fWindow* o = target())
            o->mouse(p.x, p.y);
        int button = (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) ? 0
                     : (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) ? 1 : 2;
        bool down = message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN;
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
        if (m.message == WM_QUIT)
            quit = true;
        translateMessage(&m);
        dispatchMessage(&m);
    }
    return !quit;
}

// --- audio -----------------------------------------------------------------

void initAudio(cWindowHandle* window)
{
    void* handle = window ? static_cast<void*>(*window) : nullptr;
    if (muteAudio || !audioInit(AUDIO_DEVICE_DEFAULT, 44100, 0, handle, nullptr))
        audioInit(AUDIO_DEVICE_SILENT, 44100, 0, handle, nullptr);
}

void freeAudio()
{
    audioStop();
    audioFree();
}
