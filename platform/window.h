// window.h - the window classes below the demo object.
//
// fWindow owns one top-level window and turns its messages into nine virtual
// operations (slot order: destructor, frame, resize, paint, key, mouse,
// buttonUp, buttonDown, close). fGLWindow adds the GL drawable, pixel format,
// rendering context and the optional full-screen display mode. fGLApp adds
// the frame timer, the playback speed and demo clock, the mouse position as
// fractions of the client area, application start-up (init) with the audio
// device, Escape and the playback-speed buttons.
//
// Call order: construct; fGLWindow::create(settings); init; then per frame
// pumpMessages() and, while it returns true, frame(); close(); destroy.
//
// Promises:
// - Messages reach the virtual operations only while the object is active:
//   from the end of create to the start of destroyWindow. Messages sent while
//   the window is being made or destroyed get the default handling alone.
// - close() releases the context (restoring the desktop display mode after
//   full screen) and destroys the window; with quitOnDestroy it posts the
//   quit message, which the same or the next pumpMessages() takes and
//   answers with false. A second close() does nothing but keep `closed`.
// - Failures of creation show a message box captioned "ERROR" and return
//   -1 (fWindow) or 0 (fGLWindow); what was made stays until close or the
//   next create. Failures at release show one captioned "SHUTDOWN ERROR".
// - Any number of windows with the same title may be open in one process.
// - An object destroyed with its window still open takes the window with it
//   (without posting the quit message).
//
// The GL drawable (hdc) is the window's own device context of winapi.h, the
// rendering context (hglrc) an SDL GL context. One thread.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/timer.h"
#include "platform/winapi.h"

// Window flags (fWindowSettings::flags, fWindow::create). 0x040 means nothing.
enum : int32_t {
    WINDOW_KEEP_POSITION = 0x001,   // keep the requested position instead of centring
    WINDOW_TOPMOST = 0x002,         // stay above other windows
    WINDOW_POPUP = 0x004,           // popup base style, no caption
    WINDOW_NO_SYSMENU = 0x008,
    WINDOW_NO_MINIMIZEBOX = 0x010,
    WINDOW_NO_MAXIMIZEBOX = 0x020,
    WINDOW_NO_BORDER = 0x080,
    WINDOW_NO_THICKFRAME = 0x100,   // no resizable frame
    WINDOW_FULLSCREEN = 0x200,      // adds popup and no thick frame, placed at 0,0
    WINDOW_TOOL = 0x400,            // tool (utility) window
    WINDOW_NO_QUIT = 0x800,         // destroying the window posts no quit message
};

// What a GL window is created from.
struct fWindowSettings {
    char title[64] = "demo";    // window title, also part of the class name
    int32_t width = 640;        // client size; in full screen the display mode's
    int32_t height = 480;
    int32_t x = 0;              // requested position, used with WINDOW_KEEP_POSITION
    int32_t y = 0;
    int32_t bpp = 32;           // colour bits of the pixel format and display mode
    bool fullscreen = false;    // switch the display mode
    bool vsync = false;         // applied by the caller after creation
    int32_t flags = 0;          // WINDOW_ flags
};

class fWindow {
public:
    int32_t x = 0, y = 0;           // client origin on the screen (before creation: requested outer position)
    int32_t width = 0, height = 0;  // client size
    cWindowHandle hwnd = nullptr;
    bool quitOnDestroy = true;
    bool closed = true;
    bool active = false;

    fWindow() = default;
    fWindow(const fWindow&) = delete;
    fWindow& operator=(const fWindow&) = delete;

    virtual ~fWindow();
    virtual bool frame();
    virtual void resize(int width, int height);
    virtual void paint();
    virtual void key(int virtualKey, bool down);
    virtual void mouse(int screenX, int screenY);
    virtual void buttonUp(int button);
    virtual void buttonDown(int button);
    virtual void close();

    int create(const char* title, int x, int y, int width, int height, int flags);
    void destroyWindow();
    void bringToFront();
    void setTopmost(bool topmost);
    void setPosition(int x, int y);
    bool isActive() const { return active; }
};

// How many frames present() lets the GL hold that it has not finished.
constexpr int WINDOW_FRAMES_QUEUED_MAX = 2;

// The fences present() bounds the GL's queue with. Test seam: null restores
// the GL's own (glFenceSync, glClientWaitSync, glDeleteSync).
struct cFrameFences {
    void* (*insert)();           // a fence after everything asked so far; null: the GL has none
    void (*wait)(void* fence);   // returns once the GL has passed it
    void (*remove)(void* fence);
};
void setFrameFences(const cFrameFences* fences);

class fGLWindow : public fWindow {
public:
    bool fullscreen = false;
    cDeviceContext hdc = nullptr;
    cGLContext hglrc = nullptr;

    ~fGLWindow() override;
    bool frame() override;
    void resize(int width, int height) override;
    void close() override;

    using fWindow::create;
    int create(fWindowSettings& settings);   // 1: window and current context; 0: failed
    void releaseContext();
    void makeCurrent();
    // Takes over another object's open window and GL context (live reload:
    // a new demo goes on in the old one's window). The other object is left
    // without a window, so destroying it closes nothing; messages go to this
    // one from now on.
    void adoptWindow(fGLWindow& from);
    // Swaps the buffers, then waits on the GL until at most
    // WINDOW_FRAMES_QUEUED_MAX frames are unfinished: a swap on the
    // offscreen driver (and on some GLs in a window) never blocks, and a
    // frame the GL draws slowly would otherwise queue frames without end.
    // Without fences it waits for every frame (glFinish).
    void present();
    // Marks the end of a piece of the frame's work (an effect's drawing) by
    // name: while present() waits for it, waitingOn(label) tells whose work
    // the GL is still doing. Nothing without fences.
    void markWork(const char* label);
    // Told by present() as it waits on each marked piece of an older frame.
    virtual void waitingOn(const char* label) { (void)label; }

private:
    struct cWorkMark {
        void* fence;
        std::string label;   // empty: the end of a frame
    };
    std::deque<cWorkMark> marks;   // of the frames in flight, oldest first
    int framesQueued = 0;
    void dropFrameFences();
};

class fGLApp : public fGLWindow {
public:
    cTimer* timer;
    float speed = 1.0f;
    float time = 0.0f;
    float mouseX = 0.0f;    // 0 at the left edge, 1 at the right
    float mouseY = 0.0f;    // 0 at the top edge, 1 at the bottom
    bool ownsAudio = true;  // the destructor closes the audio device

    fGLApp();
    ~fGLApp() override;
    bool frame() override;
    void key(int virtualKey, bool down) override;
    void mouse(int screenX, int screenY) override;
    void buttonUp(int button) override;
    void buttonDown(int button) override;

    void init();
};

// The procedure of every framework window.
intptr_t windowProcedure(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Dispatches every queued message; false once a quit message was among them.
bool pumpMessages();

// Opens the audio output at 44100 Hz: the default device, else the silent
// one. window points at the window handle, or is null.
void initAudio(cWindowHandle* window);
void freeAudio();
