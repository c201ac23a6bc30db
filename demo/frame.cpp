// One frame: the step, due events, the clock and the playback speed,
// cameras, the render pass.
#include <strings.h>

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "demo/demo.h"
#include "demo/watchdog.h"
#include "platform/settings.h"
#include "scene/resources.h"

namespace {

// A viewport product as GL wants it: truncated toward zero, saturated at the
// int range, 0 for NaN.
GLint viewportInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= float(INT_MAX))
        return INT_MAX;
    if (value <= float(INT_MIN))
        return INT_MIN;
    return GLint(value);
}

// The watchdog told that a frame, or a call into an effect, is over,
// whichever way it returns.
struct cWatchedFrame {
    cWatchdog* watchdog;
    ~cWatchedFrame()
    {
        if (watchdog)
            watchdog->ended();
    }
};
struct cWatchedCall {
    cWatchdog* watchdog;
    cWatchedCall(cWatchdog* w, const cEffect* effect) : watchdog(w)
    {
        if (watchdog)
            watchdog->calling(effect->name);
    }
    ~cWatchedCall()
    {
        if (watchdog)
            watchdog->calling(nullptr);
    }
};

} // namespace

bool fDemo::frame()
{
    cWatchedFrame watched{launch.watchdog};
    float step = timer->getStep();
    frameStartTime = time;
    if (lockFps != 0) {
        step = 1.0f / float(lockFps);
        // Tests pin this line's text: tests/demo/frame_test.cpp, tests/app/options_test.cpp.
        std::printf("lock %f\n", step);
    }
    pollEditor();
    if (!hasContext())
        return false;
    if (launch.edit && launch.edit->paused)
        step = 0;
    holdClose();
    update(step);
    if (closePending) {
        // An exit came during the frame: the window goes now, unswapped.
        releaseClose();
        return false;
    }
    releaseClose();
    fGLApp::frame();
    if (launch.watchdog)
        launch.watchdog->ended();   // what follows is the player's, not the frame's
    tellEditor();
    if (launch.edit && launch.edit->hasLoop() && time >= launch.edit->loopOut && hasContext())
        seekTo(launch.edit->loopIn);
    if (launch.observer)
        launch.observer->afterFrame(*this);
    return false;
}

void fDemo::update(float step)
{
    if (showFps)
        // Tests pin this line's text: tests/demo/frame_test.cpp.
        std::printf("fps %3.3f\n", timer->getFps());

    // Due timeline events; key triggers (negative times) come first. An
    // event runs at most once per pass, whatever its commands add or sort:
    // after each one the index continues behind wherever it now stands.
    timelinePass += 1;
    while (eventIndex < eventCount && events[eventIndex] && events[eventIndex]->time < 0)
        eventIndex += 1;
    while (eventIndex < eventCount) {
        cEvent* event = events[eventIndex];
        if (event && !(event->time >= 0 && event->time <= frameStartTime))
            break;
        if (event && event->firedPass != timelinePass) {
            event->firedPass = timelinePass;
            runEvent(event);
            eventIndex = indexOf(event, eventIndex);
        }
        eventIndex += 1;
    }
    if (!hasContext()) {
        // An exit outside a frame's hold (or a failed window) left no GL.
        seeking = false;
        return;
    }

    float s = step * speed;
    time = seekExact ? seekTarget : time + s * 0.01f;

    if (speed != 1.0f) {
        if (time < 0) {
            time = 0;
            timer->start();
        }
        seeking = true;
        for (uint32_t i = 0; i < effectCount; ++i) {
            cEffect* effect = effects[i];
            if (effect && strcasecmp(effect->type, "musicplay") == 0)
                callEffect(effect, "update", [&] { effect->update(s); });
        }
        // Replay every past event so that the scene catches up; once each,
        // even when one of them sorts the list.
        timelinePass += 1;
        for (uint32_t i = 0; i < eventCount; ++i) {
            cEvent* event = events[i];
            if (event && event->time >= 0 && event->time <= time && event->firedPass != timelinePass) {
                event->firedPass = timelinePass;
                runEvent(event);
                i = indexOf(event, i);
                eventIndex = i;
            }
        }
        if (!hasContext()) {
            seeking = false;
            return;
        }
    }

    // Params bound to sync tracks take their values at the new time: the
    // effects' before they update, the cameras' over what their paths set.
    applyBindings(false);
    if (hasContext()) {
        updateCameras(s);
        applyBindings(true);
    }
    if (!hasContext()) {
        seeking = false;
        return;
    }
    renderPass(s);
    seeking = false;
}

void fDemo::seekTo(float target)
{
    if (!(target >= 0))
        target = 0;
    float distance = target - time;
    float oldSpeed = speed;
    // The speed the scrub buttons set, for a step that covers the distance.
    speed = distance < 0 ? -100.0f : 100.0f;
    frameStartTime = time;
    seekExact = true;
    seekTarget = target;
    cWatchedFrame watched{launch.watchdog};
    holdClose();
    update(std::fabs(distance));
    seekExact = false;
    speed = oldSpeed;
    if (closePending) {
        releaseClose();
        return;
    }
    releaseClose();
    fGLApp::frame();
}

void fDemo::updateCameras(float step)
{
    if (resources)
        resources->update(step);
}

uint32_t fDemo::indexOf(const cEvent* event, uint32_t guess) const
{
    if (guess < eventCount && events[guess] == event)
        return guess;
    for (uint32_t i = 0; i < eventCount; ++i)
        if (events[i] == event)
            return i;
    return guess;
}

void fDemo::renderPass(float step)
{
    if (launch.watchdog)
        launch.watchdog->began();
    for (uint32_t i = 0; i < drawCount; ++i) {
        // An effect's own dispatch may have closed the window.
        if (!hasContext())
            return;
        if (drawKinds[i] != DRAW_EFFECT)
            continue;
        cEffect* effect = drawEffects[i];
        if (!effect || !effect->enabled)
            continue;
        // An effect that throws is deleted only after its entry is done, so
        // its render state can still be popped.
        callDepth += 1;
        drawEntry(effect, step);
        callDepth -= 1;
        if (callDepth == 0 && !dropped.empty())
            deleteDropped();
    }
}

void fDemo::drawEntry(cEffect* effect, float step)
{
    cWatchedCall watched(launch.watchdog, effect);
    if (!callEffect(effect, "update", [&] { effect->update(step); }) || !hasContext() || updateOnly)
        return;
    cRenderState* state = effect->renderState;
    if (state && !callEffect(effect, "begin", [&] { state->begin(); })) {
        if (state->pushed)
            glPopAttrib();
        return;
    }
    float w = getWidth();
    float h = getHeight();
    const vec4f& v = effect->viewport;
    glViewport(viewportInt(w * v.x), viewportInt(h * v.y), viewportInt(w * v.z), viewportInt(h * v.w));
    // Texturing as a fresh context has it: a texture that a load or an
    // earlier effect left bound and enabled would tint what this one draws.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    callEffect(effect, "draw", [&] { effect->draw(); });
    if (effect->renderState && effect->renderState->pushed)
        glPopAttrib();
    // So that a wait on the GL can tell whose drawing it is still doing.
    if (launch.watchdog && hasContext())
        markWork(effect->name);
}

void fDemo::waitingOn(const char* label)
{
    if (launch.watchdog)
        launch.watchdog->waitingOn(label);
}
