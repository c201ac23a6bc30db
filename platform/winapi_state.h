// winapi_state.h - what the pieces of the windowing services share (private
// to platform/winapi_*.cpp): the window records, the class and context
// registries, the message queue and the input state, gathered in one struct,
// and the helpers that more than one piece calls.
//
//   winapi_window.cpp    windows and the handle registry
//   winapi_events.cpp    SDL event translation, the message queue, the cursor
//   winapi_keyboard.cpp  virtual keys, keyboard state, characters
//   winapi_gl.cpp        pixel formats, GL contexts, desktop and display modes
#pragma once
#include "platform/winapi.h"

#include <SDL2/SDL.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace winapi {

struct cNativeWindow {
    uintptr_t id = 0;
    cWindowProc procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    void* userData = nullptr;
    int clientX = 0, clientY = 0;       // client origin on the screen
    int clientWidth = 0, clientHeight = 0;
    bool minimized = false;
    bool shownOnce = false;
    bool formatSet = false;
    cPixelFormat format{};              // the format asked for (or the default)
};

struct cState {
    std::map<uintptr_t, std::unique_ptr<cNativeWindow>> windows;   // by handle value; never reused
    std::map<uint32_t, uintptr_t> windowsBySdlId;
    uintptr_t nextWindowId = 1;
    std::map<std::string, cWindowClass> classes;
    std::map<cGLContext, uintptr_t> contexts;   // context -> window it was made on
    std::deque<cMessage> queue;

    uint8_t keyState[256] = {};
    cPoint cursor{0, 0};
    int cursorCounter = 0;
    int desktopWidth = 0, desktopHeight = 0;   // set by setDesktopSize; 0: the real display
    cDisplayChangeHook displayHook = nullptr;
};

extern cState state;

// Windows (winapi_window.cpp).
cNativeWindow* find(cWindowHandle handle);
cWindowHandle handleOf(const cNativeWindow* w);
cRect frameOf(uint32_t style, uint32_t exStyle);
bool makeSdlWindow(cNativeWindow* w, const char* title);
void dropSdlWindow(cNativeWindow* w);

// Messages (winapi_events.cpp).
void enqueue(cWindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void pollSdl();

// Keyboard (winapi_keyboard.cpp).
uint32_t virtualKeyOf(const SDL_Keysym& key);

// GL (winapi_gl.cpp).
cPixelFormat defaultFormat();
void applyFormat(const cPixelFormat& f);

} // namespace winapi
