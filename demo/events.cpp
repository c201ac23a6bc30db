// Timeline events and key triggers, and the loading sequence.
#include <strings.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "demo/demo.h"
#include "demo/vocabulary.h"
#include "platform/log.h"

int fDemo::eventTag(cTag* tag)
{
    checkEventParams(tag);
    int32_t bank = -1;
    float eventTime = 0.0f;
    int32_t key = 0;
    float beatAt = -1.0f, rowAt = -1.0f;
    for (const auto& param : tag->params) {
        if (strcasecmp(param->name, "key") == 0) {
            key = int32_t(int8_t(param->value[0]));
            eventTime = -10.0f;
        } else if (strcasecmp(param->name, "time") == 0) {
            eventTime = float(std::atof(param->value));
        } else if (strcasecmp(param->name, "bank") == 0) {
            bank = std::atoi(param->value);
        } else if (strcasecmp(param->name, "beat") == 0 || strcasecmp(param->name, "row") == 0) {
            float at = float(std::atof(param->value));
            if (!(at >= 0) || !std::isfinite(at)) {
                diagnostics().warn(tag, param.get(), "<event> %s=\"%s\" is not a number from 0 up: it is left out",
                                   param->name, shown(param->value).c_str());
                continue;
            }
            bool beat = strcasecmp(param->name, "beat") == 0;
            beatAt = beat ? at : -1.0f;
            rowAt = beat ? -1.0f : at;
        }
    }
    // A time that is not a number would stop the timeline at this event.
    if (std::isnan(eventTime)) {
        getLog()->print("ERROR event: time is not a number, the event stays off the timeline");
        eventTime = -10.0f;
    }
    if (eventCount >= DEMO_EVENTS_MAX) {
        // Scrubbing replays event tags every frame: say it once.
        if (!eventsFullLogged)
            getLog()->print("ERROR event: %u events and key triggers already, further events are refused",
                            DEMO_EVENTS_MAX);
        eventsFullLogged = true;
        return -1;
    }
    cEvent* event = new cEvent;
    event->bank = bank;
    event->time = eventTime;
    event->key = key;
    event->tag = tag;
    event->beat = beatAt;
    event->row = rowAt;
    events[eventCount] = event;
    eventCount += 1;
    if (beatAt >= 0 || rowAt >= 0)
        retimeEvents();
    return 0;
}

void fDemo::runEvent(cEvent* event)
{
    // A record whose dispatch is still on the stack would fire itself again
    // without end.
    if (!event || event->running)
        return;
    event->running = true;
    apply(event->tag);
    event->running = false;
}

int fDemo::loadTag(cTag* tag)
{
    for (const auto& param : tag->params) {
        if (strcasecmp(param->name, "effect") != 0)
            continue;
        cEffect* effect = findEffect(param->value);
        if (!effect) {
            diagnostics().warn(tag, param.get(), "<load> names no effect: there is no effect \"%s\" to draw the "
                               "loading screen", shown(param->value).c_str());
            return -1;
        }
        loadingEffect = effect;
    }
    return 0;
}

void fDemo::loadEffects()
{
    // A load reached from inside the loading sequence (an effect's load
    // dispatching one) would start it over without end.
    if (loading) {
        getLog()->print("load: ignored inside the loading sequence");
        return;
    }
    loading = true;
    cLog* log = getLog();
    log->print("Loading.");
    // Effects load their pictures into GL: with the window gone (an exit
    // before this load) they are not loaded.
    if (!hasContext())
        log->print("ERROR load: no window, the effects are not loaded");
    if (loadingEffect && hasContext()) {
        cEffect* effect = loadingEffect;
        cDiagnosticScope scope(nullptr, effect);
        callEffect(effect, "load", [&] { effect->load(); });
    }
    showLoadingScreen();
    log->print("sorting event");
    sortEvents();
    log->print("done");
    for (uint32_t i = 0; i < effectCount; ++i) {
        cEffect* effect = effects[i];
        if (effect && effect != loadingEffect && hasContext()) {
            log->print("Loading effect %2u:[%s][%s]", i, effect->name, effect->type);
            cDiagnosticScope scope(nullptr, effect);
            callEffect(effect, "load", [&] { effect->load(); });
            log->print("done.");
        }
        showLoadingScreen();
    }
    loading = false;
}

void fDemo::sortEvents()
{
    // Events placed by beat or row land where the timebase puts them, a
    // module's rows read once its music is known.
    prepareSync();
    retimeEvents();
    // A stable insertion sort by time: equal times keep their script order,
    // and a time that compares with nothing stays where it is, as a bubble
    // sort would leave it.
    for (uint32_t i = 1; i < eventCount; ++i) {
        cEvent* moving = events[i];
        uint32_t j = i;
        while (j > 0 && events[j - 1]->time > moving->time) {
            events[j] = events[j - 1];
            j -= 1;
        }
        events[j] = moving;
    }
    for (uint32_t i = 0; i < eventCount; ++i)
        getLog()->print("event%i - %3.3f", int(i), double(events[i]->time));
}

void fDemo::showLoadingScreen()
{
    if (!hasContext() || launch.quietLoad)
        return;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (cEffect* effect = loadingEffect) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        callDepth += 1;   // a loading effect that throws is deleted after the pop
        if (callEffect(effect, "update", [&] { effect->update(1.0f); }) && loadingEffect && hasContext())
            callEffect(effect, "draw", [&] { effect->draw(); });
        callDepth -= 1;
        if (hasContext())
            glPopAttrib();
        if (callDepth == 0 && !dropped.empty())
            deleteDropped();
    }
    if (hasContext())
        fGLApp::frame();
}
