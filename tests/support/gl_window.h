// gl_window.h - an offscreen window with a current GL context, made by the
// player's own window classes, for every test and benchmark that draws.
//
//   cGLTestWindow<fGLApp> app(640, 480);   // the window, its context current
//   if (!app.ok()) ...                     // no video or no GL: app.error says why
//   app->frame();                          // the window object itself
//
// The video driver is SDL's offscreen one unless the environment names
// another (tests/support/environment.cpp, bench/headless.h). Creating prints
// the pixel-format line on standard output, as the player does. Destroying
// closes the window and drops the messages its closing queued (a quit
// message, unless WINDOW_NO_QUIT), so the next window starts with an empty
// queue.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"
#include "platform/winapi.h"

template <class tWindow = fGLWindow>
class cGLTestWindow {
public:
    explicit cGLTestWindow(int width = 64, int height = 64, int32_t flags = WINDOW_NO_QUIT)
    {
        if (!initVideo()) {
            error = "no video driver";
            return;
        }
        fWindowSettings settings;
        settings.width = width;
        settings.height = height;
        settings.flags = flags;
        made = window.create(settings) == 1;
        if (!made)
            error = "no GL window or context";
    }
    ~cGLTestWindow()
    {
        window.close();
        flushMessages();
    }
    cGLTestWindow(const cGLTestWindow&) = delete;
    cGLTestWindow& operator=(const cGLTestWindow&) = delete;

    bool ok() const { return made; }
    tWindow* operator->() { return &window; }
    tWindow& operator*() { return window; }

    std::string error;   // why ok() is false

private:
    tWindow window;
    bool made = false;
};
