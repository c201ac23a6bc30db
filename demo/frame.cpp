// One frame: the step, due events, the clock and the playback speed,
// cameras, the render pass.
#include <strings.h>

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdio>

#include "demo/demo.h"
#include "demo/settings.h"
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

} // namespace

bool fDemo::frame()
{
    float step = timer->getStep();
    frameStartTime = time;
    if (lockFps != 0) {
        step = 1.0f / float(lockFps);
        std::printf("lock %f\n", step);
    }
    update(step);
    fGLApp::frame();
    return false;
}

void fDemo::update(float step)
{
    if (showFps)
        std::printf("fps %3.3f\n", timer->getFps());

    // Due timeline events; key triggers (negative times) come first.
    while (eventIndex < eventCount && events[eventIndex] && events[eventIndex]->time < 0)
        eventIndex += 1;
    while (eventIndex < eventCount) {
        cEvent* event = events[eventIndex];
        if (event && !(event->time >= 0 && event->time <= frameStartTime))
            break;
        runEvent(event);
        eventIndex += 1;
    }

    float s = step * speed;
    time = time + s * 0.01f;

    if (speed != 1.0f) {
        if (time < 0) {
            time = 0;
            timer->start();
        }
        seeking = true;
        for (uint32_t i = 0; i < effectCount; ++i) {
            cEffect* effect = effects[i];
            if (effect && strcasecmp(effect->type, "musicplay") == 0)
                effect->update(s);
        }
        // Replay every past event so that the scene catches up.
        for (uint32_t i = 0; i < eventCount; ++i) {
            cEvent* event = events[i];
            if (event && event->time >= 0 && event->time <= time) {
                runEvent(event);
                eventIndex = i;
            }
        }
    }

    updateCameras(s);
    renderPass(s);
    seeking = false;
}

void fDemo::updateCameras(float step)
{
    if (resources)
        resources->update(step);
}

void fDemo::renderPass(float step)
{
    for (uint32_t i = 0; i < drawCount; ++i) {
        if (drawKinds[i] != DRAW_EFFECT)
            continue;
        cEffect* effect = drawEffects[i];
        if (!effect || !effect->enabled)
            continue;
        effect->update(step);
        if (effect->renderState)
            effect->renderState->begin();
        float w = getWidth();
        float h = getHeight();
        const vec4f& v = effect->viewport;
        glViewport(viewportInt(w * v.x), viewportInt(h * v.y), viewportInt(w * v.z), viewportInt(h * v.w));
        effect->draw();
        if (effect->renderState && effect->renderState->pushed)
            glPopAttrib();
    }
}
