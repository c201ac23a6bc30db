// The application window: the frame timer and pacing, the demo clock's
// speed buttons, the mouse position, start-up with the audio device.
#include "platform/window.h"

#include <GL/gl.h>

#include "platform/audio/audio.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/settings.h"

// --- fGLApp ----------------------------------------------------------------

fGLApp::fGLApp() : timer(new cTimer) {}

fGLApp::~fGLApp()
{
    // A window handed over to another object keeps its audio device too.
    if (ownsAudio)
        freeAudio();
    delete timer;
    timer = nullptr;
}

bool fGLApp::frame()
{
    present();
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
