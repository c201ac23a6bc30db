// Every test program runs headless unless told otherwise: SDL's offscreen
// video driver and its silent audio driver, set before any test starts.
// A variable already set (e.g. SDL_VIDEODRIVER=x11 under Xvfb) is kept.
#include <cstdlib>

namespace {

const bool headless = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

} // namespace
