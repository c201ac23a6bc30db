// The shader effect's cost per frame next to the floor for the same shader:
// a bare GL program, made from the same wrapped source, drawing a full-window
// quad with the same uniforms set every frame. Both draw the bundled demo's
// ray-marched hall through a camera at 640 x 480 and finish (glFinish); they
// run interleaved in one loop, and the counters give both figures and the
// ratio. Then the @music analysis of one frame (the analysis stream's window
// of the bundled music and its spectrum, 60 frames a second) next to its
// 0.2 ms budget.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/headless.h"
#include "fx/effect.h"
#include "platform/audio/analysis.h"
#include "platform/window.h"
#include "plugins/shader/checker.h"
#include "plugins/shader/gl.h"
#include "plugins/shader/matrix.h"
#include "plugins/shader/program.h"
#include "plugins/shader/spectrum.h"
#include "tests/support/fake_host.h"
#include "tests/support/gl_window.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr double ANALYSIS_BUDGET_US = 200;
const char* const SHADER = "hall.glsl";

using clockType = std::chrono::steady_clock;

double seconds(clockType::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A scratch folder whose data/ shows the bundled shaders and music.
struct cScratch {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "tessary-bench-shader";
    cScratch()
    {
        std::filesystem::path data = std::filesystem::path(TESSARY_SOURCE_DIR) / "data";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::create_directory_symlink(data, root / "data");
        std::filesystem::current_path(root);
    }
    ~cScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

struct cBench {
    cScratch scratch;
    cGLTestWindow<fGLApp> app{WIDTH, HEIGHT, 0};
    cFakeHost host;
    tGetFX getFX = nullptr;
    cBench()
    {
        host.width = WIDTH;
        host.height = HEIGHT;
        host.cameraPos = {5, 2.5f, 2};
        void* module = dlopen(TESSARY_SHADER_MODULE, RTLD_NOW | RTLD_LOCAL);
        getFX = module ? reinterpret_cast<tGetFX>(dlsym(module, "getFX")) : nullptr;
        if (!getFX || !app.ok() || !loadShaderGL()) {
            std::fprintf(stderr, "no shader library, GL window or GL 2.0\n");
            std::exit(1);
        }
    }
};

cBench& bench()
{
    static cBench b;
    return b;
}

// The floor: the same source, wrapped as the effect wraps it, and the same
// uniforms set by hand.
struct cBare {
    GLuint program = 0;
    GLint resolution, time, timeDelta, frameRate, frame, mouse, date, sampleRate, channelTime, channelResolution,
        origin, color, pulse, cameraPos, cameraView, cameraProjection, cameraFov;
    GLint channel[4];

    cBare()
    {
        std::string text, error;
        cBuiltSource fragment;
        if (!readShaderFile(SHADER, text, error) || !buildFragment(text, defaultVersionLine(), fragment, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        setShaderCheckProgram(TESSARY_SHADER_CHECKER);
        program = linkProgram("bare", buildVertex("", fragment.versionLine), "", fragment, SHADER);
        if (!program) {
            std::fprintf(stderr, "the bare program does not link\n");
            std::exit(1);
        }
        auto at = [this](const char* name) { return gl.glGetUniformLocation(program, name); };
        resolution = at("iResolution");
        time = at("iTime");
        timeDelta = at("iTimeDelta");
        frameRate = at("iFrameRate");
        frame = at("iFrame");
        mouse = at("iMouse");
        date = at("iDate");
        sampleRate = at("iSampleRate");
        channelTime = at("iChannelTime");
        channelResolution = at("iChannelResolution");
        origin = at("fxOrigin");
        color = at("u_color");
        pulse = at("u_pulse");
        cameraPos = at("uCameraPos");
        cameraView = at("uCameraView");
        cameraProjection = at("uCameraProjection");
        cameraFov = at("uCameraFov");
        const char* samplers[4] = {"iChannel0", "iChannel1", "iChannel2", "iChannel3"};
        for (int i = 0; i < 4; ++i)
            channel[i] = at(samplers[i]);
    }

    void draw(float t, int n, const cCamera& c)
    {
        // The state the effect draws in: every pixel shaded, none kept by a
        // depth test.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glViewport(0, 0, WIDTH, HEIGHT);
        gl.glUseProgram(program);
        gl.glUniform3f(resolution, WIDTH, HEIGHT, 1);
        gl.glUniform1f(time, t);
        gl.glUniform1f(timeDelta, 1.0f / 60);
        gl.glUniform1f(frameRate, 60);
        gl.glUniform1i(frame, n);
        gl.glUniform4f(mouse, 0, 0, 0, 0);
        gl.glUniform4f(date, 2024, 0, 1, t);
        gl.glUniform1f(sampleRate, 44100);
        const float times[4] = {t, t, t, t}, sizes[12] = {};
        gl.glUniform1fv(channelTime, 4, times);
        gl.glUniform3fv(channelResolution, 4, sizes);
        for (int i = 0; i < 4; ++i)
            gl.glUniform1i(channel[i], i);
        gl.glUniform2f(origin, 0, 0);
        gl.glUniform3f(color, 0.95f, 0.6f, 0.3f);
        gl.glUniform1f(pulse, 0.5f);
        float eye[3] = {c.pos.x, c.pos.y, c.pos.z}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
        cMat4 view = lookAt(eye, centre, up), projection = perspective(c.fov, float(WIDTH) / HEIGHT, c.znear, c.zfar);
        gl.glUniform3f(cameraPos, eye[0], eye[1], eye[2]);
        gl.glUniformMatrix4fv(cameraView, 1, GL_FALSE, view.m);
        gl.glUniformMatrix4fv(cameraProjection, 1, GL_FALSE, projection.m);
        gl.glUniform1f(cameraFov, c.fov);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        gl.glUseProgram(0);
    }
};

void BM_ShaderFrame(benchmark::State& state)
{
    cBench& b = bench();
    cEffect* e = b.getFX("shader");
    e->host = &b.host;
    std::snprintf(e->name, sizeof e->name, "hall");
    std::snprintf(e->type, sizeof e->type, "shader");
    e->params();
    cTag tag;
    tag.addParam("fragment", SHADER);
    tag.addParam("camera", "orbit");
    tag.addParam("u_color", "0.95,0.6,0.3");
    tag.addParam("u_pulse", "0.5");
    e->configure(&tag);
    if (e->load() != 0) {
        std::fprintf(stderr, "the shader effect did not load\n");
        std::exit(1);
    }
    cBare bare;
    const cCamera& camera = *b.host.getCamera("orbit");
    double effect = 0, floor = 0;
    int64_t n = 0;
    for (auto _ : state) {
        b.host.time += 1.0f / 60;
        auto t0 = clockType::now();
        e->update(100.0f / 60);
        e->renderState->begin();
        glViewport(0, 0, WIDTH, HEIGHT);
        e->draw();
        if (e->renderState->pushed)
            glPopAttrib();
        glFinish();
        auto t1 = clockType::now();
        bare.draw(b.host.time, int(n), camera);
        glFinish();
        auto t2 = clockType::now();
        effect += seconds(t1 - t0);
        floor += seconds(t2 - t1);
        ++n;
    }
    e->unload();
    delete e;
    gl.glDeleteProgram(bare.program);
    state.counters["effect_ms"] = effect / double(n) * 1e3;
    state.counters["bare_ms"] = floor / double(n) * 1e3;
    state.counters["ratio"] = floor > 0 ? effect / floor : 0;
}
BENCHMARK(BM_ShaderFrame)->Unit(benchmark::kMillisecond);

void BM_MusicAnalysis(benchmark::State& state)
{
    bench();
    cMusicAnalysis* analysis = analysisOpen("tessary.xm");
    if (!analysis) {
        std::fprintf(stderr, "no music\n");
        std::exit(1);
    }
    const double length = analysisLength(analysis);
    cSpectrum spectrum;
    std::vector<float> samples(SPECTRUM_WINDOW), texels(2 * SPECTRUM_WIDTH);
    double t = 0, total = 0;
    int64_t n = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        if (t > length - 1)
            t = 1;   // around again; the jump back is part of the cost
        auto t0 = clockType::now();
        analysisSamples(analysis, t, samples.data(), SPECTRUM_WINDOW);
        spectrum.compute(samples.data(), texels.data());
        total += seconds(clockType::now() - t0);
        benchmark::DoNotOptimize(texels.data());
        ++n;
    }
    analysisClose(analysis);
    double us = total / double(n) * 1e6;
    state.counters["analysis_us"] = us;
    state.counters["budget_us"] = ANALYSIS_BUDGET_US;
    state.counters["ratio"] = us / ANALYSIS_BUDGET_US;
}
BENCHMARK(BM_MusicAnalysis);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    return 0;
}
