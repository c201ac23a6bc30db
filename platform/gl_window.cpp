// The GL window: pixel format, rendering context, full screen, and handing
// a window over to another object.
#include "platform/window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <GL/glext.h>

#include <cstdio>

#include "platform/extensions.h"
#include "platform/window_errors.h"

// --- the frames in flight ---------------------------------------------------

namespace {

// The three sync functions are usable only as a set, and a null fenceSync is the one sign that
// fences are not available.
struct cSyncCalls {
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;
    bool looked = false;
};

// Looks the functions up on the first call and keeps the answer for the whole process. A failed
// lookup is remembered too, so it is not repeated every frame.
cSyncCalls& syncCalls()
{
    static cSyncCalls calls;
    if (!calls.looked) {
        calls.looked = true;
        calls.fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(platformGetProcAddress("glFenceSync"));
        calls.clientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(platformGetProcAddress("glClientWaitSync"));
        calls.deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(platformGetProcAddress("glDeleteSync"));
        // A fence that could not be waited on or deleted is of no use, so one missing function
        // turns all fencing off.
        if (!calls.fenceSync || !calls.clientWaitSync || !calls.deleteSync)
            calls.fenceSync = nullptr;
    }
    return calls;
}

void* glInsertFence()
{
    cSyncCalls& calls = syncCalls();
    return calls.fenceSync ? static_cast<void*>(calls.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) : nullptr;
}

// Any answer but a timeout ends the wait, a failed wait included. Each slice is 100,000,000 ns, a
// tenth of a second, and the flush bit makes sure the fence itself reaches the GL, without which
// the wait might never end.
void glWaitFence(void* fence)
{
    // In slices, so that a wait that never ends stays interruptible.
    for (;;) {
        GLenum state = syncCalls().clientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT, 100000000);
        if (state != GL_TIMEOUT_EXPIRED)
            return;
    }
}

void glRemoveFence(void* fence)
{
    syncCalls().deleteSync(static_cast<GLsync>(fence));
}

const cFrameFences GL_FENCES = {glInsertFence, glWaitFence, glRemoveFence};
const cFrameFences* fences = &GL_FENCES;

}   // namespace

// The record is kept by address, not copied, so it must outlive its use. Marks already queued are
// waited on and removed through whichever record is set at that time.
void setFrameFences(const cFrameFences* replacement)
{
    fences = replacement ? replacement : &GL_FENCES;
}

// --- fGLWindow -------------------------------------------------------------

fGLWindow::~fGLWindow()
{
    releaseContext();
}

bool fGLWindow::frame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    present();
    return true;
}

// Swaps, then limits how far the program may run ahead of the GL. A null fence means glFinish does
// the waiting instead, with no mark queued.
void fGLWindow::present()
{
    swapBuffers(hdc);
    if (!hglrc)
        return;
    void* fence = fences->insert();
    if (!fence) {
        glFinish();
        return;
    }
    // An empty label is what tells a frame's mark from one left by markWork; only frames count in
    // framesQueued.
    marks.push_back({fence, std::string()});
    framesQueued += 1;
    // The oldest frame must be finished before this one joins the queue.
    while (framesQueued > WINDOW_FRAMES_QUEUED_MAX) {
        cWorkMark mark = marks.front();
        marks.pop_front();
        // Marks leave in the order they were queued, and labelled ones do not lower the count.
        // With a limit of 1 and the queue "a", frame, "b", frame, the loop waits on "a" and the
        // first frame, then stops with "b" and the last frame still queued.
        waitingOn(mark.label.empty() ? nullptr : mark.label.c_str());
        fences->wait(mark.fence);
        fences->remove(mark.fence);
        if (mark.label.empty())
            framesQueued -= 1;
    }
}

// Queues a labelled fence behind the GL commands issued so far; present() waits on it when it
// reaches the front. An empty label is refused because it would be counted as a frame.
void fGLWindow::markWork(const char* label)
{
    if (!hglrc || !label || !*label)
        return;
    if (void* fence = fences->insert())
        marks.push_back({fence, label});
}

// Forgets the marks without waiting on them. Fences belong to the context, so it must still exist
// and be current here; with no context only the records are cleared.
void fGLWindow::dropFrameFences()
{
    for (const cWorkMark& mark : marks)
        if (hglrc)
            fences->remove(mark.fence);
    marks.clear();
    framesQueued = 0;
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

// Returns 1 on success and 0 on failure, whereas fWindow::create reports success as 0. Handles
// obtained before a failure stay in the members until releaseContext() runs. For full screen the
// caller's settings are changed in place.
int fGLWindow::create(fWindowSettings& settings)
{
    // Must come before fullscreen is overwritten: the old value decides whether the display mode
    // and the cursor are restored.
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
            const char* why = displayChangeError();
            std::fprintf(stderr, "tessary: full screen failed, playing in a window%s%s\n", *why ? ": " : "", why);
            // Clearing this keeps releaseContext() from undoing a mode change and a cursor hide
            // that never happened.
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

// Can be called repeatedly, since each handle is nulled once released. The context is made current
// first so that the fences are deleted in the context that owns them, and the window itself is
// left standing.
void fGLWindow::releaseContext()
{
    glMakeCurrent(hdc, hglrc);
    dropFrameFences();
    // Has to run before hglrc and hdc are nulled below, as both are part of the test.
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

// Takes over the window, its context and the queued fences, after giving up whatever this object
// held. The source ends up closed and without handles, so its own releaseContext() cannot destroy
// what was handed over.
void fGLWindow::adoptWindow(fGLWindow& from)
{
    // Adopting itself would release the very context that is to be kept.
    if (&from == this)
        return;
    releaseContext();
    if (hwnd)
        destroyWindow();
    hwnd = from.hwnd;
    hdc = from.hdc;
    hglrc = from.hglrc;
    // The fences go with the context they were made in, and the frame count must go with them to
    // match the queue.
    marks = std::move(from.marks);
    framesQueued = from.framesQueued;
    from.marks.clear();
    from.framesQueued = 0;
    fullscreen = from.fullscreen;
    x = from.x;
    y = from.y;
    width = from.width;
    height = from.height;
    quitOnDestroy = from.quitOnDestroy;
    closed = from.closed;
    active = from.active;
    // The window's user data still refers to the old object until it is set here.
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

// Does nothing without a full pair of handles, so an object whose window was handed over leaves
// the current context alone.
void fGLWindow::makeCurrent()
{
    if (!hdc || !hglrc)
        return;
    if (wglMakeContextCurrentARB)
        wglMakeContextCurrentARB(hdc, hdc, hglrc);
    else
        glMakeCurrent(hdc, hglrc);
}
