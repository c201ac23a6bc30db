/*
 * Shows a message by the first way that works: a hook if one is set, an SDL box on a real display,
 * or a line on standard error.
 */
#include "platform/messagebox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

cMessageBoxHook hook = nullptr;

bool isHeadlessDriver(const char* name)
{
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// A box can be shown only on a real display.
bool displayAvailable()
{
    // Once video runs, the driver SDL chose decides; before that, the environment has to tell.
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !isHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (isHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

void messageBox(const char* text, const char* caption, cMessageIcon icon)
{
    if (hook) {
        hook(text, caption, icon);
        return;
    }
    if (displayAvailable()) {
        uint32_t flags = icon == MESSAGE_ICON_EXCLAMATION ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0)
            return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void setMessageBoxHook(cMessageBoxHook newHook)
{
    hook = newHook;
}
