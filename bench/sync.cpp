// Sync tracks in the frame: 1,000 bound components (40 effects, each with
// six vec4f params and one float bound, every component its own track of 64
// linear keys) evaluated and re-applied in one frame, against the same frame
// without the bindings. The goal is under 50 us added per frame. The clock
// moves every frame, so every value changes and every param is dispatched
// again through the effects' configure, which reads its params as the
// bundled effects do (fxReadParams). With effects_read 0 the effects take
// the tag without reading it: what is left is the host's share.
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
#include "demo/sync.h"
#include "fx/params.h"

namespace {

constexpr uint32_t EFFECTS = 40;
constexpr uint32_t VEC4_PARAMS = 6;
constexpr uint32_t COMPONENTS = EFFECTS * (VEC4_PARAMS * 4 + 1);
constexpr int KEYS = 64;
constexpr double GOAL_US = 50;
constexpr float STEP = 1.4f;   // a 14 ms frame, in hundredths of a second

class cBoundEffect : public cEffect {
public:
    cEffectParam values[VEC4_PARAMS + 1];
    cEffectParam* list[VEC4_PARAMS + 1];
    cEffectParams table{"bound", VEC4_PARAMS + 1, list};
    std::string names[VEC4_PARAMS + 1];

    cBoundEffect()
    {
        for (uint32_t i = 0; i <= VEC4_PARAMS; ++i) {
            names[i] = i < VEC4_PARAMS ? "p" + std::to_string(i) : "f";
            values[i] = cEffectParam{i < VEC4_PARAMS ? FX_PARAM_VEC4 : FX_PARAM_FLOAT, names[i].c_str(), {}};
            list[i] = &values[i];
        }
    }
    cEffectParams* params() override { return &table; }
    bool reads = true;   // false: the tag is taken and not read (the host's share alone)
    void configure(cTag* tag) override
    {
        if (reads)
            fxReadParams(&table, tag, host);
    }
    void update(float) override { benchmark::DoNotOptimize(values[0].value.v4); }
};

struct cBench {
    cTag demoTag;
    std::unique_ptr<cTag> bindings;
    fDemo* demo = nullptr;
};

cBench& bench()
{
    static cBench* b = [] {
        auto* made = new cBench;
        made->demo = openBenchDemo(made->demoTag, "64", "64");
        fDemo* demo = made->demo;
        demo->sync->declared = true;
        for (uint32_t t = 0; t < COMPONENTS; ++t) {
            cSyncTrack track;
            track.name = "fx" + std::to_string(t / 25) + ":" + std::to_string(t % 25);
            for (int k = 0; k < KEYS; ++k)
                track.keys.push_back({k * 16, float((k * 7 + int(t)) % 13), CURVE_LINEAR});
            demo->sync->fileTracks.push_back(track);
        }
        made->bindings.reset(new cTag);
        std::strcpy(made->bindings->name, "demo");
        for (uint32_t i = 0; i < EFFECTS; ++i) {
            auto* effect = new cBoundEffect;
            effect->host = demo;
            std::snprintf(effect->name, sizeof effect->name, "fx%u", i);
            std::strcpy(effect->type, "bound");
            demo->effects[i] = effect;
            demo->drawEffects[i] = effect;
            demo->drawKinds[i] = DRAW_EFFECT;
            cTag* tag = made->bindings->addChild(effect->name);
            std::string prefix = "{fx" + std::to_string(i) + ":";
            for (uint32_t p = 0; p < VEC4_PARAMS; ++p) {
                std::string value;
                for (uint32_t c = 0; c < 4; ++c)
                    value += (c ? "," : "") + prefix + std::to_string(p * 4 + c) + "}";
                tag->addParam(effect->names[p].c_str(), value.c_str());
            }
            tag->addParam("f", (prefix + "24}").c_str());
        }
        demo->effectCount = EFFECTS;
        demo->drawCount = EFFECTS;
        demo->apply(made->bindings.get());
        size_t bound = 0;
        for (const cBoundTarget& target : demo->sync->targets)
            for (const cBoundParam& param : target.params)
                for (const cBoundParam::cPiece& piece : param.pieces)
                    bound += piece.track >= 0;
        if (bound != COMPONENTS) {
            std::fprintf(stderr, "%zu components bound, not %u\n", bound, COMPONENTS);
            std::exit(1);
        }
        return made;
    }();
    return *b;
}

// Each iteration: one frame with the bindings, one without (the same
// effects in the same draw order); the clock moves on in both.
void BM_BoundFrame(benchmark::State& state)
{
    fDemo* demo = bench().demo;
    for (uint32_t i = 0; i < EFFECTS; ++i)
        static_cast<cBoundEffect*>(demo->effects[i])->reads = state.range(0) != 0;
    std::vector<cBoundTarget> targets = std::move(demo->sync->targets);
    double bound = 0, plain = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        if (demo->time > 40)
            demo->time = 0;
        demo->sync->targets.swap(targets);
        double t0 = threadSeconds();
        demo->update(STEP);
        double t1 = threadSeconds();
        demo->sync->targets.swap(targets);
        demo->update(STEP);
        double t2 = threadSeconds();
        bound += t1 - t0;
        plain += t2 - t1;
        frames++;
    }
    demo->sync->targets = std::move(targets);
    double n = double(frames);
    state.counters["components"] = COMPONENTS;
    state.counters["bound_frame_us"] = bound / n * 1e6;
    state.counters["plain_frame_us"] = plain / n * 1e6;
    state.counters["added_us"] = (bound - plain) / n * 1e6;
    state.counters["goal_us"] = GOAL_US;
}
BENCHMARK(BM_BoundFrame)->ArgName("effects_read")->Arg(1)->Arg(0);

}   // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    delete bench().demo;
    return 0;
}
