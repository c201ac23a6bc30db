// Window creation: styles, placement, full screen, the GL context and its
// release, start-up.
#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <cmath>

#include "fixture.h"
#include "platform/audio/audio.h"
#include "platform/log.h"
#include "support/tempdir.h"

namespace {

class WindowCreation : public PlatformTest {};

TEST_F(WindowCreation, StylesAndFlagsFollowTheWindowFlags)
{
    // The popup style keeps a thick frame, which is why the popup case below is expected to be
    // both borderless and resizable in SDL.
    const uint32_t popup = WS_POPUP | WS_SYSMENU | WS_THICKFRAME;
    // The WINDOW_NO_ flags take bits away from the base style, so a popup without thick frame and
    // system menu is left with WS_POPUP alone. Full screen has no thick frame to begin with.
    // Losing the border makes the SDL window borderless, and losing the thick frame makes it not
    // resizable. A 0 in the SDL columns means nothing is checked there.
    struct {
        int flags;
        uint32_t style, exStyle;
        uint32_t sdlSet, sdlClear;   // SDL window flags that must be set / clear
        bool quitOnDestroy;
    } cases[] = {
        {0, WS_OVERLAPPEDWINDOW, 0, SDL_WINDOW_RESIZABLE, SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP, true},
        {WINDOW_POPUP, popup, 0, SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE, 0, true},
        {WINDOW_FULLSCREEN, WS_POPUP | WS_SYSMENU, 0, SDL_WINDOW_BORDERLESS, SDL_WINDOW_RESIZABLE, true},
        {WINDOW_TOPMOST, WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, SDL_WINDOW_ALWAYS_ON_TOP, 0, true},
        {WINDOW_TOOL, WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, SDL_WINDOW_UTILITY, 0, true},
        {WINDOW_NO_SYSMENU | WINDOW_NO_MINIMIZEBOX | WINDOW_NO_MAXIMIZEBOX,
         WS_OVERLAPPEDWINDOW & ~uint32_t(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0, 0, SDL_WINDOW_BORDERLESS, true},
        {WINDOW_NO_BORDER, WS_OVERLAPPEDWINDOW & ~uint32_t(WS_BORDER), 0, SDL_WINDOW_BORDERLESS, 0, true},
        {WINDOW_NO_THICKFRAME, WS_OVERLAPPEDWINDOW & ~uint32_t(WS_THICKFRAME), 0, 0, SDL_WINDOW_RESIZABLE, true},
        {WINDOW_POPUP | WINDOW_NO_THICKFRAME | WINDOW_NO_SYSMENU, WS_POPUP, 0, SDL_WINDOW_BORDERLESS, SDL_WINDOW_RESIZABLE, true},
        {0x040, WS_OVERLAPPEDWINDOW, 0, 0, 0, true},
        {WINDOW_NO_QUIT, WS_OVERLAPPEDWINDOW, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        fWindow window;
        // WINDOW_KEEP_POSITION is added to every case; without it the window would be centred and
        // the 40,30 checked below would not hold.
        ASSERT_EQ(window.create("styles", 40, 30, 320, 240, c.flags | WINDOW_KEEP_POSITION), 0);
        EXPECT_EQ(getWindowStyle(window.hwnd), c.style);
        EXPECT_EQ(getWindowExStyle(window.hwnd), c.exStyle);
        uint32_t sdl = SDL_GetWindowFlags(sdlWindow(window.hwnd));
        EXPECT_EQ(sdl & c.sdlSet, c.sdlSet);
        EXPECT_EQ(sdl & c.sdlClear, 0u);
        EXPECT_EQ(window.quitOnDestroy, c.quitOnDestroy);
        EXPECT_TRUE(window.active);
        EXPECT_FALSE(window.closed);
        // The size passed to create is that of the client area. The outer rectangle comes on top
        // of it, except in full screen.
        EXPECT_EQ(window.width, 320);
        EXPECT_EQ(window.height, 240);
        cRect client;
        getClientRect(window.hwnd, &client);
        EXPECT_EQ(client.right, 320);
        EXPECT_EQ(client.bottom, 240);
        cRect outer;
        getWindowRect(window.hwnd, &outer);
        if (c.flags & WINDOW_FULLSCREEN) {
            // At 0,0 and no larger than its client.
            EXPECT_EQ(outer.left, 0);
            EXPECT_EQ(outer.top, 0);
            EXPECT_EQ(outer.right - outer.left, 320);
            EXPECT_EQ(outer.bottom - outer.top, 240);
        } else {
            EXPECT_EQ(outer.left, 40);
            EXPECT_EQ(outer.top, 30);
        }
        // x, y: the client origin on the screen.
        cPoint origin{0, 0};
        // x and y must agree with the system's own conversion of the client corner, because the
        // mouse fractions are measured from them.
        clientToScreen(window.hwnd, &origin);
        EXPECT_EQ(window.x, origin.x);
        EXPECT_EQ(window.y, origin.y);
        window.close();
        // Quits are drained for each case, so that one left in the queue cannot be counted in the
        // next. With WINDOW_NO_QUIT there must be none.
        EXPECT_EQ(drainQuits(), c.quitOnDestroy ? 1 : 0);
    }
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(WindowCreation, CentresByTheClientSizeOnTheDesktop)
{
    // A fixed desktop size makes the centred position independent of the display the test runs on.
    setDesktopSize(1024, 768);
    fWindow window;
    ASSERT_EQ(window.create("centred", 5, 5, 640, 480, 0), 0);
    cRect outer;
    ASSERT_TRUE(getWindowRect(window.hwnd, &outer));
    // (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144. The client size is used in the sum, but it
    // is the outer corner that is placed there, and the 5,5 given to create is ignored.
    EXPECT_EQ(outer.left, 192);
    EXPECT_EQ(outer.top, 144);
    EXPECT_GT(window.x, 192);   // the client lies inside the frame
    EXPECT_GT(window.y, 144);
    window.close();
}

TEST_F(WindowCreation, ASecondWindowWithTheSameTitleOpens)
{
    fGLApp first, second;
    fWindowSettings a, b;
    std::snprintf(a.title, sizeof a.title, "twins");
    std::snprintf(b.title, sizeof b.title, "twins");
    a.width = b.width = 64;
    a.height = b.height = 48;
    EXPECT_EQ(first.create(a), 1);
    EXPECT_EQ(second.create(b), 1);
    EXPECT_TRUE(isWindow(first.hwnd));
    EXPECT_TRUE(isWindow(second.hwnd));
    EXPECT_TRUE(shownBoxes().empty());
    first.close();
    second.close();
    // Each window posts its own quit when closed, and the two are counted separately.
    EXPECT_EQ(drainQuits(), 2);
}

TEST_F(WindowCreation, AnObjectDestroyedWithoutCloseTakesItsWindowAlong)
{
    cWindowHandle left;
    {
        cRecording<fGLApp> app;
        fWindowSettings settings;
        settings.width = 64;
        settings.height = 48;
        ASSERT_EQ(app.create(settings), 1);
        left = app.hwnd;
        // Left in the queue on purpose, so that it is still waiting when the object and its window
        // go away.
        postMessage(left, WM_PAINT, 0, 0);
    }
    EXPECT_FALSE(isWindow(left));
    // The queued message finds no window, and no quit was posted.
    EXPECT_TRUE(pumpMessages());

    // Creating again while a window is still there replaces it.
    cRecording<fWindow> window;
    ASSERT_EQ(window.create("again", 0, 0, 32, 32, 0), 0);
    cWindowHandle first = window.hwnd;
    // The old window must be gone before its handle is forgotten, or its messages could still
    // reach an object that now owns another window.
    ASSERT_EQ(window.create("again", 0, 0, 48, 48, 0), 0);
    EXPECT_FALSE(isWindow(first));
    EXPECT_TRUE(isWindow(window.hwnd));
    window.calls.clear();
    sendMessage(first, WM_PAINT, 0, 0);
    EXPECT_TRUE(window.calls.empty());
    window.passClose = true;
    window.close();
    // Only the close just above posted a quit; replacing the first window added none.
    EXPECT_EQ(drainQuits(), 1);
    EXPECT_TRUE(pumpMessages());
    EXPECT_TRUE(shownBoxes().empty());
}

// These are globals because the display hook is a plain function with no object to keep them in.
// SetUp clears the two counters but not displayAnswer, so a test has to choose its answer before
// creating a window.
int displayChanges = 0;
int displayRestores = 0;
int displayAnswer = DISP_CHANGE_BADMODE;

// A null mode is the request to return to the desktop's mode. It is counted apart from real
// changes and always succeeds, whatever displayAnswer says.
int fakeDisplay(const cDisplayMode* mode, uint32_t)
{
    if (mode) {
        displayChanges++;
        return displayAnswer;
    }
    displayRestores++;
    return DISP_CHANGE_SUCCESSFUL;
}

class FullScreen : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        displayChanges = displayRestores = 0;
        // With the hook in place, mode changes are counted and answered by fakeDisplay, and the
        // real display keeps its mode.
        setDisplayChangeHook(fakeDisplay);
    }
};

TEST_F(FullScreen, RefusedModeFallsBackToAWindowedPopupAtTheOrigin)
{
    displayAnswer = DISP_CHANGE_BADMODE;
    setDesktopSize(1024, 768);
    fGLApp app;
    fWindowSettings settings;
    settings.fullscreen = true;
    // A position away from the origin, so that the zeros checked after create must have been
    // written there. create changes the caller's settings, including the flags.
    settings.x = 33;
    settings.y = 44;
    EXPECT_EQ(app.create(settings), 1);
    // A refused mode is reported in a box but is no failure: create still returns 1, and the
    // window gets its GL context.
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"ERROR: FullScreen Failed, using Windowed"});
    EXPECT_FALSE(app.fullscreen);
    EXPECT_EQ(settings.x, 0);
    EXPECT_EQ(settings.y, 0);
    EXPECT_EQ(settings.flags, WINDOW_FULLSCREEN | WINDOW_KEEP_POSITION);
    EXPECT_EQ(getWindowStyle(app.hwnd), uint32_t(WS_POPUP | WS_SYSMENU));
    EXPECT_EQ(getWindowExStyle(app.hwnd), 0u);
    cRect outer;
    getWindowRect(app.hwnd, &outer);
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 640);
    EXPECT_EQ(outer.bottom, 480);
    EXPECT_NE(app.hglrc, nullptr);
    app.close();
    // The mode is asked for once and not tried again after the refusal.
    EXPECT_EQ(displayChanges, 1);
    EXPECT_EQ(displayRestores, 0);   // closing leaves the display mode alone
    EXPECT_EQ(shownBoxes().size(), 1u);
}

TEST_F(FullScreen, AcceptedModeIsRestoredOnceWithTheCursor)
{
    displayAnswer = DISP_CHANGE_SUCCESSFUL;
    fGLApp app;
    fWindowSettings settings;
    settings.fullscreen = true;
    // showCursor changes a counter and returns the new value. Raising it and subtracting 1 gives
    // the value before, and the call after it puts the counter back.
    int cursorBefore = showCursor(true) - 1;
    showCursor(false);
    EXPECT_EQ(app.create(settings), 1);
    EXPECT_TRUE(app.fullscreen);
    EXPECT_EQ(showCursor(true) - 1, cursorBefore - 1);   // hidden by the switch
    showCursor(false);
    app.close();
    // The second close must find nothing left to undo. A second restore, or the cursor counter
    // raised twice, would fail the checks below.
    app.close();
    EXPECT_EQ(displayChanges, 1);
    EXPECT_EQ(displayRestores, 1);
    EXPECT_EQ(showCursor(true) - 1, cursorBefore);
    showCursor(false);
    EXPECT_TRUE(shownBoxes().empty());
}

class GLWindow : public PlatformTest {};

// Reads the matrix of the current GL context, in column order: m[0] and m[5] are the horizontal
// and vertical scale, m[14] the depth offset.
void projection(float m[16])
{
    glGetFloatv(GL_PROJECTION_MATRIX, m);
}

TEST_F(GLWindow, CreateResizeInitAndCloseTwice)
{
    cTempDir dir;
    getLog()->setFile("log.txt");
    getLog()->setOutputs(LOG_TO_FILE);
    getLog()->setEnabled(true);

    fGLApp app;
    fWindowSettings settings;
    settings.width = 96;
    settings.height = 64;
    // create prints the chosen pixel format, so the capture has to start before it.
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.create(settings), 1);
    std::string out = testing::internal::GetCapturedStdout();
    int colour, r, g, b, a, depth;
    // A return of 6 means that all six numbers were found, so none of the variables is left unset.
    ASSERT_EQ(std::sscanf(out.c_str(), "OpenGL| Color%ibpp RGBA(%i,%i,%i,%i) Depth: %ibpp\n", &colour, &r, &g, &b,
                          &a, &depth), 6) << out;
    EXPECT_EQ(colour, r + g + b);   // colour bits exclude alpha
    EXPECT_GE(r, 8);
    EXPECT_EQ(depth, 24);
    EXPECT_NE(app.hdc, nullptr);
    EXPECT_NE(app.hglrc, nullptr);
    EXPECT_EQ(app.width, 96);
    EXPECT_EQ(app.height, 64);

    // The default resize: viewport, 45 degree perspective, stored size.
    app.resize(80, 40);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 80);
    EXPECT_EQ(viewport[3], 40);
    float m[16];
    projection(m);
    // The vertical scale is the cotangent of half the angle: 1 / tan(22.5°) is about 2.414.
    EXPECT_NEAR(m[5], 1.0 / std::tan(22.5 * M_PI / 180.0), 1e-5);
    // The ratio of the two scales is the aspect, 80 / 40 = 2.
    EXPECT_NEAR(m[5] / m[0], 2.0, 1e-5);
    // This term fixes both clipping planes, near at 0.2 and far at 400: -2 * 400 * 0.2 / 399.8 is
    // about -0.4002.
    EXPECT_NEAR(m[14], -2.0 * 400.0 * 0.2f / (400.0 - 0.2f), 1e-5);
    // A client of height 0 keeps a finite projection with aspect 1.
    app.resize(80, 0);
    projection(m);
    EXPECT_TRUE(std::isfinite(m[0]));
    EXPECT_FLOAT_EQ(m[0], m[5]);
    EXPECT_EQ(app.height, 0);
    // Back to the true client size, which the 96 by 64 pixel read below relies on.
    app.resize(96, 64);

    // Start-up leaves both buffers black, whatever they held.
    glClearColor(1, 0, 0, 1);
    // Clearing to red and swapping twice dirties both the front and the back buffer, so init has
    // to clear the two of them.
    for (int i = 0; i < 2; i++) {
        glClear(GL_COLOR_BUFFER_BIT);
        swapBuffers(app.hdc);
    }
    app.init();
    for (int i = 0; i < 2; i++) {
        // Filled with 0x7F so that a read which delivers nothing cannot pass for black.
        std::vector<unsigned char> pixels(96 * 64 * 4, 0x7F);
        glReadPixels(0, 0, 96, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Four bytes per pixel; alpha is left out of the check because it may hold anything in a
        // black picture.
        for (size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_TRUE(pixels[p] == 0 && pixels[p + 1] == 0 && pixels[p + 2] == 0) << "pixel " << p / 4;
        // The swap brings the other buffer to the back for the second round.
        swapBuffers(app.hdc);
    }
    std::string log = dir.read("log.txt");
    EXPECT_NE(log.find("Maximum texture size: "), std::string::npos) << log;
    // init opens the audio device as well. Any state but closed will do, since a machine without a
    // sound card may end up with the silent device.
    EXPECT_NE(audioState(), AUDIO_CLOSED);
    EXPECT_NE(app.timer->lastTick, 0u);

    app.close();
    EXPECT_EQ(app.hwnd, nullptr);
    EXPECT_EQ(app.hdc, nullptr);
    EXPECT_EQ(app.hglrc, nullptr);
    EXPECT_TRUE(app.closed);
    app.close();
    EXPECT_TRUE(app.closed);
    // Two closes, one quit: the second finds no window.
    EXPECT_EQ(drainQuits(), 1);
    EXPECT_TRUE(shownBoxes().empty());
    // The log is shared with other tests, so it is switched off before the temporary folder
    // holding its file goes away.
    getLog()->setEnabled(false);
}

TEST_F(GLWindow, ReleaseOnAFreshObjectDoesNothing)
{
    fGLApp app;
    app.releaseContext();
    app.releaseContext();
    app.close();
    EXPECT_TRUE(app.closed);
    // With no window to close, the object is marked closed but posts no quit.
    EXPECT_EQ(drainQuits(), 0);
    EXPECT_TRUE(shownBoxes().empty());
}

TEST_F(GLWindow, ASixteenBitFormatGetsADrawableOfItsOwn)
{
    fGLApp app;
    fWindowSettings settings;
    settings.bpp = 16;
    settings.width = 32;
    settings.height = 32;
    testing::internal::CaptureStdout();
    ASSERT_EQ(app.create(settings), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches just at the start, so the format line must be the first thing
    // printed. The depths are left open, because the driver may choose others than asked for.
    EXPECT_EQ(out.rfind("OpenGL| Color", 0), 0u) << out;
    EXPECT_TRUE(shownBoxes().empty());
    app.close();
}

} // namespace

namespace {

// Unlike FullScreen, this fixture sets no display hook, so the mode requests are answered by the
// real display code.
class RealDisplay : public PlatformTest {};

TEST_F(RealDisplay, TheDesktopModeIsAcceptedAndAnUnknownOneRefused)
{
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    {
        fGLApp app;
        fWindowSettings settings;
        settings.fullscreen = true;
        settings.width = desktop.w;
        settings.height = desktop.h;
        // Counted by storage and not by colour bits: a format with 24 bits of colour in 4 bytes
        // gives 32.
        settings.bpp = int(SDL_BYTESPERPIXEL(desktop.format) * 8);
        EXPECT_EQ(app.create(settings), 1);
        EXPECT_TRUE(app.fullscreen);
        EXPECT_TRUE(shownBoxes().empty());
        app.close();
    }
    {
        fGLApp app;
        fWindowSettings settings;
        settings.fullscreen = true;
        // An odd size that no display is expected to offer, so the request is refused and create
        // falls back to a window, still returning 1.
        settings.width = 333;
        settings.height = 222;
        EXPECT_EQ(app.create(settings), 1);
        EXPECT_FALSE(app.fullscreen);
        EXPECT_EQ(shownBoxes(), std::vector<std::string>{"ERROR: FullScreen Failed, using Windowed"});
        app.close();
    }
    // One quit from each of the two closes; the fallback window posts its quit like the
    // full-screen one.
    EXPECT_EQ(drainQuits(), 2);
}

} // namespace
