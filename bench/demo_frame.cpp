// The host's own work in one frame of a demo at full capacity, against the
// frame budget of 14 ms (the goal is under 20 us): 48 trivial effects in the
// draw order, 4096 timeline events of which three fall due per frame, at
// speed 1; and one scrubbing frame (speed 100) that replays all 4096 events.
// fDemo::update runs directly: no buffer swap, no wait. The effects draw
// nothing, so what is measured is the dispatcher, the event walks, the
// "musicplay" search, the camera step and the render pass with its viewports.
// The render-pass figure is given without and with the stock render state
// (its attribute push and pop are GL work that an effect chooses).
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/headless.h"
#include "demo/demo.h"
#include "platform/messagebox.h"

namespace {

constexpr double BUDGET_US = 14000;   // one frame at most every 14 ms
constexpr uint32_t EVENTS = DEMO_EVENTS_MAX;
constexpr float EVENT_SPACING = 0.01f;  // seconds between events
constexpr uint32_t DUE_PER_FRAME = 3;
constexpr float STEP = 1.4f;            // a 14 ms frame, in hundredths of a second

class cTrivialEffect : public cEffect {
public:
    float clock = 0;
    cRenderState stock;

    void update(float step) override { clock += step; }
    void draw() override { benchmark::DoNotOptimize(clock); }
};

struct cBench {
    cTag demoTag;
    std::vector<std::unique_ptr<cTag>> eventTags;
    fDemo* demo = nullptr;
};

// One demo for the program: its first dispatch opens the window and the GL
// context (SDL's offscreen driver), then effects and events are filled in.
cBench& bench()
{
    static cBench* b = [] {
        auto* made = new cBench;
        made->demo = openBenchDemo(made->demoTag, "640", "480");
        fDemo* demo = made->demo;
        for (uint32_t i = 0; i < DEMO_EFFECTS_MAX; ++i) {
            auto* effect = new cTrivialEffect;
            effect->host = demo;
            std::snprintf(effect->name, sizeof effect->name, "fx%u", i);
            std::strcpy(effect->type, "trivial");
            demo->effects[i] = effect;
            demo->drawEffects[i] = effect;
            demo->drawKinds[i] = DRAW_EFFECT;
        }
        demo->effectCount = DEMO_EFFECTS_MAX;
        demo->drawCount = DEMO_DRAW_MAX;
        // Trivial event tags, recorded by the event command itself.
        for (uint32_t i = 0; i < EVENTS; ++i) {
            auto tag = std::make_unique<cTag>();
            std::strcpy(tag->name, "event");
            tag->addParam("time", std::to_string(double(float(i) * EVENT_SPACING)).c_str());
            demo->eventTag(tag.get());
            made->eventTags.push_back(std::move(tag));
        }
        if (demo->eventCount != EVENTS) {
            std::fprintf(stderr, "events refused\n");
            std::exit(1);
        }
        return made;
    }();
    return *b;
}

void setRenderStates(fDemo* demo, bool on)
{
    for (uint32_t i = 0; i < demo->effectCount; ++i) {
        auto* effect = static_cast<cTrivialEffect*>(demo->effects[i]);
        effect->renderState = on ? &effect->stock : nullptr;
    }
}

void report(benchmark::State& state, double seconds, int64_t frames, const char* name)
{
    double us = seconds / double(frames) * 1e6;
    state.counters[name] = us;
    state.counters["budget_us"] = BUDGET_US;
    state.counters["ratio"] = us / BUDGET_US;
}

// Speed 1: three events fall due each frame, then 48 effects are drawn.
void BM_Frame(benchmark::State& state)
{
    fDemo* demo = bench().demo;
    setRenderStates(demo, state.range(0) != 0);
    demo->speed = 1.0f;
    uint32_t first = 0;
    double spent = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Put the clock where the next three events are due.
        first = (first + DUE_PER_FRAME) % (EVENTS - DUE_PER_FRAME);
        demo->eventIndex = first;
        demo->frameStartTime = demo->events[first + DUE_PER_FRAME - 1]->time;
        demo->time = demo->frameStartTime;
        double t0 = threadSeconds();
        demo->update(STEP);
        spent += threadSeconds() - t0;
        frames++;
    }
    if (demo->eventIndex != first + DUE_PER_FRAME)
        state.SkipWithError("the due events did not run");
    setRenderStates(demo, false);
    report(state, spent, frames, "frame_us");
}
BENCHMARK(BM_Frame)->ArgName("render_states")->Arg(0)->Arg(1);

// Speed 100: every past event is replayed, all 4096 of them.
void BM_ScrubbingFrame(benchmark::State& state)
{
    fDemo* demo = bench().demo;
    const float past = float(EVENTS) * EVENT_SPACING + 1.0f;
    double spent = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        demo->speed = 100.0f;
        demo->time = past;
        demo->frameStartTime = past;
        demo->eventIndex = EVENTS;
        double t0 = threadSeconds();
        demo->update(STEP);
        spent += threadSeconds() - t0;
        frames++;
    }
    if (demo->eventIndex != EVENTS - 1)
        state.SkipWithError("the events were not replayed");
    demo->speed = 1.0f;
    report(state, spent, frames, "scrub_frame_us");
}
BENCHMARK(BM_ScrubbingFrame);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    delete bench().demo;
    return 0;
}
