// The shader effect's cost per frame next to the floor for the same shader:
// a bare GL program, made from the same wrapped source, drawing a full-window
// quad with the same uniforms set every frame. Both draw the bundled demo's
// ray-marched hall through a camera at 640 x 480 and finish (glFinish); they
// run interleaved in one loop, and the counters give both figures and the
// ratio. The same for a shader site's project of two passes (site=, a
// buffer drawn into a float texture and an image pass reading it) against
// two bare programs drawing the same through a framebuffer of their own.
// Then the @music analysis of one frame (the analysis stream's window
// of the bundled music and its spectrum, 60 frames a second) next to its
// 0.2 ms budget.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// Times two per-frame workloads and reports them through counters. Both benchmarks first call
// bench(), which on first use builds the one shared set-up: working folder, window with its GL
// context, fake host and the shader module's getFX. The frame benchmark loads one effect and one
// cBare, then times them back to back in every iteration, so both meet the same clock, camera and
// machine load. The music benchmark needs only the working folder from that set-up. A set-up step
// that is seen to fail prints a line and ends the process with status 1.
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
        // A folder left by an earlier run has to go first: making the link throws when root /
        // "data" already exists.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        std::filesystem::create_directory_symlink(data, root / "data");
        std::filesystem::current_path(root);
    }
    ~cScratch()
    {
        std::error_code ignored;
        // remove_all deletes the data link itself and does not follow it, so the source tree stays
        // intact. The error_code overload keeps a filesystem error from being thrown out of a
        // destructor.
        std::filesystem::remove_all(root, ignored);
    }
};

struct cBench {
    // Declared first, so the working directory is set before the window is made, and the folder is
    // removed only after the window is gone.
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
        // The handle is tested first because glibc takes a null one as RTLD_DEFAULT and would
        // search the whole process. The module is not closed, as the effects it makes run its
        // code.
        getFX = module ? reinterpret_cast<tGetFX>(dlsym(module, "getFX")) : nullptr;
        // The order matters: loadShaderGL() runs only once app.ok() has confirmed the window.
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

void fullQuad()
{
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
}

// A shader effect made, configured with these params and loaded, as the
// host does it; the run ends when it does not load.
cEffect* loadedEffect(cBench& b, const char* name, const std::vector<std::pair<const char*, const char*>>& params)
{
    cEffect* e = b.getFX("shader");
    e->host = &b.host;
    std::snprintf(e->name, sizeof e->name, "%s", name);
    std::snprintf(e->type, sizeof e->type, "shader");
    e->params();
    cTag tag;
    for (const auto& p : params)
        tag.addParam(p.first, p.second);
    e->configure(&tag);
    if (e->load() != 0) {
        std::fprintf(stderr, "the shader effect %s did not load\n", name);
        std::exit(1);
    }
    return e;
}

// The effect's frames and the floor's, side by side.
struct cTimes {
    double effect = 0, floor = 0;
    int64_t n = 0;
    void add(clockType::duration e, clockType::duration f)
    {
        effect += seconds(e);
        floor += seconds(f);
        ++n;
    }
    void report(benchmark::State& state) const
    {
        state.counters["effect_ms"] = effect / double(n) * 1e3;
        state.counters["bare_ms"] = floor / double(n) * 1e3;
        state.counters["ratio"] = floor > 0 ? effect / floor : 0;
    }
};

// One frame of the effect as the render pass runs it, finished.
void effectFrame(cEffect* e)
{
    e->update(100.0f / 60);
    e->renderState->begin();
    glViewport(0, 0, WIDTH, HEIGHT);
    e->draw();
    if (e->renderState->pushed)
        glPopAttrib();
    glFinish();
}

// Frames of the effect, each followed by one of the floor (both finished),
// until the state ends; then the figures, and the effect goes.
template <typename tFloor>
void interleave(benchmark::State& state, cEffect* e, tFloor floor)
{
    cTimes times;
    cBench& b = bench();
    for (auto _ : state) {
        b.host.time += 1.0f / 60;
        auto t0 = clockType::now();
        effectFrame(e);
        auto t1 = clockType::now();
        floor();
        glFinish();
        times.add(t1 - t0, clockType::now() - t1);
    }
    e->unload();
    delete e;
    times.report(state);
}

// The floor: the same source, wrapped as the effect wraps it, and the same
// uniforms set by hand.
struct cBare {
    GLuint program = 0;
    // A location is -1 when the linked program does not use that uniform, and GL ignores values
    // set at -1, so draw() can set them all for any shader.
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
        fullQuad();
        gl.glUseProgram(0);
    }
};

void BM_ShaderFrame(benchmark::State& state)
{
    cBench& b = bench();
    cEffect* e = loadedEffect(
        b, "hall", {{"fragment", SHADER}, {"camera", "orbit"}, {"u_color", "0.95,0.6,0.3"}, {"u_pulse", "0.5"}});
    cBare bare;
    const cCamera& camera = *b.host.getCamera("orbit");
    int frame = 0;
    interleave(state, e, [&] { bare.draw(b.host.time, frame++, camera); });
    gl.glDeleteProgram(bare.program);
}
BENCHMARK(BM_ShaderFrame)->Unit(benchmark::kMillisecond);

// Two passes: a buffer of some arithmetic a pixel, and the image reading it.
const char* const BUFFER_PASS =
    "void mainImage(out vec4 c, in vec2 p) {\n"
    "  vec2 uv = p / iResolution.xy; float v = 0.0;\n"
    "  for (int i = 1; i < 24; ++i) v += sin(uv.x * float(i) + iTime) * cos(uv.y * float(i));\n"
    "  c = vec4(v, uv, 1.0);\n}\n";
const char* const IMAGE_PASS = "void mainImage(out vec4 c, in vec2 p) {\n"
                               "  vec4 b = texture(iChannel0, p / iResolution.xy);\n"
                               "  c = vec4(0.5 + 0.05 * b.x, b.yz, 1.0);\n}\n";

// A JSON string of GLSL.
std::string quoted(const char* code)
{
    std::string out = "\"";
    for (const char* p = code; *p; ++p)
        out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return out + "\"";
}

struct cBarePass {
    GLuint program = 0;
    GLint resolution = -1, time = -1, channel = -1;
    explicit cBarePass(const char* source)
    {
        std::string error;
        cBuiltSource fragment;
        if (!buildFragment(source, defaultVersionLine(), fragment, error) ||
            !(program = linkProgram("bare", buildVertex("", fragment.versionLine), "", fragment, "pass"))) {
            std::fprintf(stderr, "a bare pass does not build: %s\n", error.c_str());
            std::exit(1);
        }
        resolution = gl.glGetUniformLocation(program, "iResolution");
        time = gl.glGetUniformLocation(program, "iTime");
        channel = gl.glGetUniformLocation(program, "iChannel0");
    }
    void draw(float t)
    {
        gl.glUseProgram(program);
        gl.glUniform3f(resolution, WIDTH, HEIGHT, 1);
        gl.glUniform1f(time, t);
        gl.glUniform1i(channel, 0);
        fullQuad();
        gl.glUseProgram(0);
    }
};

void BM_TwoPassProject(benchmark::State& state)
{
    cBench& b = bench();
    std::string project = std::string("{\"Shader\": {\"renderpass\": [") +
                          "{\"type\": \"buffer\", \"name\": \"Buffer A\", \"outputs\": [{\"id\": \"a\"}], \"code\": " +
                          quoted(BUFFER_PASS) + "}, {\"type\": \"image\", \"inputs\": [{\"id\": \"a\", \"ctype\": " +
                          "\"buffer\", \"channel\": 0}], \"code\": " + quoted(IMAGE_PASS) + "}]}}";
    std::filesystem::remove(b.scratch.root / "data");
    std::filesystem::create_directory(b.scratch.root / "data");
    FILE* out = std::fopen("data/two.json", "wb");
    if (!out || std::fwrite(project.data(), 1, project.size(), out) != project.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write the project\n");
        std::exit(1);
    }
    cEffect* e = loadedEffect(b, "two", {{"site", "two.json"}});
    cBarePass buffer(BUFFER_PASS), image(IMAGE_PASS);
    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, WIDTH, HEIGHT, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    interleave(state, e, [&] {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glViewport(0, 0, WIDTH, HEIGHT);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        buffer.draw(b.host.time);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, target);
        image.draw(b.host.time);
    });
    gl.glDeleteProgram(buffer.program);
    gl.glDeleteProgram(image.program);
    gl.glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    std::filesystem::remove(b.scratch.root / "data/two.json");
    std::filesystem::remove(b.scratch.root / "data");
    std::filesystem::create_directory_symlink(std::filesystem::path(TESSARY_SOURCE_DIR) / "data",
                                              b.scratch.root / "data");
}
BENCHMARK(BM_TwoPassProject)->Unit(benchmark::kMillisecond);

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
        // With a length of 120, t runs to 119 and then restarts at 1. A length of 2 or less leaves
        // t standing at 1.
        if (t > length - 1)
            t = 1;   // around again; the jump back is part of the cost
        auto t0 = clockType::now();
        analysisSamples(analysis, t, samples.data(), SPECTRUM_WINDOW);
        spectrum.compute(samples.data(), texels.data());
        total += seconds(clockType::now() - t0);
        // Keeps the compiler from discarding the spectrum as unused; it sits outside the timed
        // span.
        benchmark::DoNotOptimize(texels.data());
        ++n;
    }
    analysisClose(analysis);
    double us = total / double(n) * 1e6;
    state.counters["analysis_us"] = us;
    state.counters["budget_us"] = ANALYSIS_BUDGET_US;
    // Below 1 is within budget: 150 us gives 0.75.
    state.counters["ratio"] = us / ANALYSIS_BUDGET_US;
}
BENCHMARK(BM_MusicAnalysis);

} // namespace

int main(int argc, char** argv)
{
    runHeadlessBenchmarks(argc, argv);
    return 0;
}
