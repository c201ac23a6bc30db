// The shader effect drawing in a real offscreen GL context: the uniforms a
// shader sees, pasted and own-main sources, @frame and @previous, broken
// sources, and reloading a changed file.
#include <chrono>
#include <filesystem>
#include <thread>

#include "fixture.h"

namespace {

// The pixels of a uniform read back, one value per column of row 0.
struct cReadBack {
    const char* label;
    // Pasted into the shader as the right-hand side of an assignment, so it must be a float
    // expression. Larger quantities are divided down to fit: a width of 160 pixels is read as 160
    // / 1000 = 0.160.
    const char* glsl;                      // a value from 0 to 1
    // A plain function pointer, so the lambdas in the table can't capture anything; what they need
    // comes from the frame index or from constants.
    double (*expected)(int frame);         // at frame 0, 1, 2 of the run
};

// The run's first frame is at one step, not at zero: frame 0 has time 0.01 and frame 2 has 0.03,
// hence the f + 1 in the expected times.
constexpr double STEP = 0.01;   // seconds per frame, as "lockfps" steps

const cReadBack READ_BACK[] = {
    {"iTime", "iTime", [](int f) { return STEP * (f + 1); }},
    {"iGlobalTime (older sources' iTime)", "iGlobalTime", [](int f) { return STEP * (f + 1); }},
    {"iTimeDelta", "iTimeDelta * 10.0", [](int) { return STEP * 10; }},
    {"iFrame", "float(iFrame) / 100.0", [](int f) { return f / 100.0; }},
    {"iResolution.x", "iResolution.x / 1000.0", [](int) { return 0.160; }},
    {"iResolution.y", "iResolution.y / 1000.0", [](int) { return 0.120; }},
    {"iResolution.z", "iResolution.z / 10.0", [](int) { return 0.1; }},
    {"iMouse.x (cursor)", "iMouse.x / 1000.0", [](int) { return 0.040; }},
    {"iMouse.y (from the bottom)", "iMouse.y / 1000.0", [](int) { return 0.030; }},
    {"iMouse.z (release)", "iMouse.z / 1000.0", [](int f) { return f >= 1 ? 0.080 : 0.0; }},
    {"iSampleRate", "iSampleRate / 100000.0", [](int) { return 0.441; }},
    {"iChannelResolution[0].x", "iChannelResolution[0].x / 100.0", [](int) { return 0.08; }},
    {"iChannelTime[2]", "iChannelTime[2]", [](int f) { return STEP * (f + 1); }},
    {"u_glow (float)", "u_glow", [](int) { return 0.25; }},
    {"u_tint.z (vec3)", "u_tint.z", [](int) { return 0.75; }},
    {"uCameraPos.x", "uCameraPos.x / 10.0", [](int) { return 0.3; }},
    {"the origin's depth in uCameraView", "-(uCameraView * vec4(0.0, 0.0, 0.0, 1.0)).z / 10.0",
     [](int) { return 0.5; }},
    {"uCameraProjection[1][1]", "uCameraProjection[1][1] / 10.0", [](int) { return 1 / std::tan(M_PI / 6) / 10; }},
    {"uCameraFov", "uCameraFov / 100.0", [](int) { return 0.6; }},
    {"fragCoord at the pixel's centre", "fract(fragCoord.x)", [](int) { return 0.5; }},
};

// Turns the table into one fragment shader with an if per row, so a single draw yields every
// value. Only the two u_ uniforms are declared here; the other names have to come from the code
// the effect puts around a pasted mainImage.
std::string readBackShader()
{
    // The text of encode goes ahead of mainImage because GLSL needs a function declared before it
    // is called.
    std::string s = std::string("uniform float u_glow;\nuniform vec3 u_tint;\n") + ENCODE_GLSL +
                    "void mainImage(out vec4 color, in vec2 fragCoord) {\n  int x = int(fragCoord.x);\n"
                    "  float v = 0.0;\n";
    // Row 2, for example, becomes "if (x == 2) v = float(iFrame) / 100.0;". Columns past the last
    // row keep v at 0.
    for (size_t i = 0; i < std::size(READ_BACK); ++i)
        s += "  if (x == " + std::to_string(i) + ") v = " + READ_BACK[i].glsl + ";\n";
    // encode fills two components, so a value is spread over red and green. One 8-bit channel
    // moves in steps of 1/255, about 0.004, which is far coarser than the 2e-4 the test allows.
    return s + "  color = vec4(encode(v), 0.0, 1.0);\n}\n";
}

// One effect is kept for all three frames, because the frame counter, the time delta and the mouse
// state are carried from one render to the next.
TEST_F(ShaderTest, UniformsReadBackAtEachFrameOfAFixedStepRun)
{
    host.solidTexture("red.tga", 255, 0, 0);
    // The name is the one the effect's camera param gives below, which ties the values set here to
    // the uCamera uniforms.
    cCamera* camera = host.getCamera("cam");
    camera->pos = {3, 0, 4};   // 5 from the origin it looks at
    camera->lookat = {0, 0, 0};
    // Degrees, measured vertically: half of it is 30, so the projection's [1][1] is 1 / tan(30°) =
    // 1.732, read back as 0.173.
    camera->fov = 60;
    shaderFile("readback.glsl", readBackShader());
    cEffect* e = add({{"fragment", "readback.glsl"}, {"camera", "cam"}, {"channel0", "red.tga"},
                      {"u_glow", "0.25"}, {"u_tint", "0.25,0.5,0.75"}});
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->load(), 0) << log();
    float cursor[2] = {0.25f, 0.75f};   // from the top left: 40, 30 pixels from the bottom left
    // Sent before the first render, so that frame 0 already sees the cursor at 40, 30.
    e->mouse(0, 0, cursor);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // The clock has to move before the draw, since iTime and iTimeDelta are expected to
        // reflect this frame's time.
        host.time = float(STEP * (frame + 1));
        render(e, 1.0f);
        for (size_t i = 0; i < std::size(READ_BACK); ++i)
            EXPECT_NEAR(decode(pixel(int(i), 0)), READ_BACK[i].expected(frame), 2e-4) << READ_BACK[i].label;
        // Done after frame 0 has been checked: iMouse.z must still be 0 there and 80 in frames 1
        // and 2. Moving the cursor back keeps iMouse.x at 40, which shows that the release
        // position is held apart from the cursor.
        if (frame == 0) {
            float release[2] = {0.5f, 0.75f};
            e->mouse(0, 1, release);   // the left button released at 80, 30
            e->mouse(0, 0, cursor);    // and the cursor back
        }
    }
    EXPECT_EQ(logCount("ERROR"), 0) << log();
}

// Each source fills its viewport's left 20 pixels with one colour and the
// rest with another: both drawn, and the pixel coordinates are the
// viewport's own.
TEST_F(ShaderTest, PastedMainImageAndOwnMainBothDraw)
{
    const struct {
        const char* label;
        const char* source;
    } sources[] = {
        {"pasted mainImage",
         "void mainImage(out vec4 fragColor, in vec2 fragCoord)\n"
         "{\n    fragColor = fragCoord.x < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"mainImage under its own #version",
         "// a comment first\n#version 330 core\nvoid mainImage(out vec4 c, in vec2 p) {\n"
         "  c = p.x < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"mainImage in GLSL ES 3.00", "#version 300 es\nvoid mainImage(out vec4 c, in vec2 p) {\n"
                                      "  c = p.x < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"mainImage named through a macro",
         "#define ENTRY mainImage\nvoid ENTRY(out vec4 c, in vec2 p) {\n"
         "  c = p.x < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"mainImage made by a function-like macro",
         "#define SHADE(name) void name(out vec4 c, in vec2 p)\nSHADE(mainImage) {\n"
         "  c = p.x < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"own main, legacy",
         "#version 120\nuniform vec2 origin;\nvoid main() {\n"
         "  gl_FragColor = gl_FragCoord.x - 80.0 < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"own main, core",
         "#version 330 core\nout vec4 color;\nvoid main() {\n"
         "  color = gl_FragCoord.x - 80.0 < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
        {"own main without #version",
         "uniform float iTime;\nvoid main() {\n"
         "  gl_FragColor = gl_FragCoord.x - 80.0 < 20.0 ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0);\n}\n"},
    };
    for (const auto& s : sources) {
        SCOPED_TRACE(s.label);
        fill(0, 0, 1);
        shaderFile("two.glsl", s.source);
        cEffect* e = add({{"fragment", "two.glsl"}, {"viewport", "0.5,0,0.5,1"}});
        ASSERT_EQ(e->load(), 0) << log();
        render(e);
        EXPECT_TRUE(near(pixel(40, 60), {0, 0, 255})) << pixel(40, 60) << ": outside its viewport";
        EXPECT_TRUE(near(pixel(85, 60), {255, 0, 0})) << pixel(85, 60);
        EXPECT_TRUE(near(pixel(150, 60), {0, 255, 0})) << pixel(150, 60);
    }
    EXPECT_EQ(logCount("ERROR"), 0) << log();
}

// A gradient that differs at every pixel, drawn with plain GL.
void drawGradient()
{
    // With both matrices at identity the corners at -1 and 1 are the window's own corners,
    // whatever an earlier draw left in them.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Otherwise depth values left by an earlier draw could reject parts of the quad.
    glDisable(GL_DEPTH_TEST);
    glBegin(GL_QUADS);
    glColor3f(0.1f, 0.9f, 0.2f);
    glVertex2f(-1, -1);
    glColor3f(0.9f, 0.8f, 0.1f);
    glVertex2f(1, -1);
    glColor3f(0.7f, 0.1f, 0.9f);
    glVertex2f(1, 1);
    glColor3f(0.2f, 0.3f, 0.6f);
    glVertex2f(-1, 1);
    glEnd();
    // The current colour is GL state that outlives the quad, and would tint later fixed-function
    // drawing.
    glColor3f(1, 1, 1);
}

TEST_F(ShaderTest, FramePassInvertsWhatWasDrawnBeforeIt)
{
    shaderFile("invert.glsl", "void mainImage(out vec4 c, in vec2 p) {\n"
                              "  c = vec4(1.0 - texture(iChannel2, p / iResolution.xy).rgb, 1.0);\n}\n");
    // In a 160 by 120 window this viewport covers columns 40 to 119 and rows 30 to 89, the bounds
    // of the check below.
    cEffect* e = add({{"fragment", "invert.glsl"}, {"channel2", "@frame"}, {"viewport", "0.25,0.25,0.5,0.5"}});
    ASSERT_EQ(e->load(), 0) << log();
    for (int frame = 0; frame < 2; ++frame) {   // the copy follows each frame
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Drawn anew for each frame, so the second pass again starts from the gradient and not
        // from its own inverted output.
        drawGradient();
        // Has to be read before the effect renders, as the effect draws over the same pixels.
        std::vector<uint8_t> before = pixels(0, 0, host.width, host.height);
        render(e);
        std::vector<uint8_t> after = pixels(0, 0, host.width, host.height);
        int worst = 0;
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                bool inside = x >= 40 && x < 120 && y >= 30 && y < 90;
                for (int c = 0; c < 3; ++c) {
                    // Three bytes a pixel, rows packed without padding: the red of pixel (40, 30)
                    // is at (30 * 160 + 40) * 3 = 14520.
                    size_t i = (size_t(y) * size_t(host.width) + size_t(x)) * 3 + size_t(c);
                    // Outside the viewport the pixels must be unchanged, which also catches a pass
                    // that draws over the whole window.
                    int want = inside ? 255 - before[i] : before[i];
                    worst = std::max(worst, std::abs(int(after[i]) - want));
                }
            }
        // Allows for rounding when 8-bit values go through a texture and floating point and back.
        EXPECT_LE(worst, 2);
    }
}

// A viewport beyond the window would make copies larger than the window:
// refused with a log line, and the whole window is used.
TEST_F(ShaderTest, ViewportOutsideTheWindowIsRefused)
{
    shaderFile("copy.glsl", "void mainImage(out vec4 c, in vec2 p) {\n"
                            "  c = vec4(1.0 - texture(iChannel0, p / iResolution.xy).rgb, 1.0);\n}\n");
    // One case for each way to be outside: too large, a left edge and width that add up to 1.1, a
    // negative left edge, and a NaN, for which ordinary range comparisons are false.
    for (const char* viewport : {"0,0,100,100", "0.5,0,0.6,1", "-0.1,0,1,1", "nan,0,1,1"}) {
        SCOPED_TRACE(viewport);
        // The log keeps growing over the cases, so each one is judged by how much the count rises.
        int before = logCount("param viewport is not inside the window");
        cEffect* e = add({{"fragment", "copy.glsl"}, {"channel0", "@frame"}, {"viewport", viewport}});
        // Checked before load: the param is refused when it is set, not when the shader is
        // compiled.
        EXPECT_EQ(logCount("param viewport is not inside the window"), before + 1);
        EXPECT_EQ(e->viewport.z, 1.0f);
        ASSERT_EQ(e->load(), 0) << log();
        fill(0, 0, 0);
        render(e);
        // Near the window's top right corner, so it is white (the inverse of the black fill) only
        // if the effect covers the whole window.
        EXPECT_TRUE(near(pixel(150, 110), {255, 255, 255})) << pixel(150, 110);
    }
}

// Each frame adds to what the effect itself drew the frame before; the
// screen under it (blue, added to) does not feed back.
TEST_F(ShaderTest, PreviousFeedsBackTheEffectsOwnOutput)
{
    shaderFile("feedback.glsl", "void mainImage(out vec4 c, in vec2 p) {\n"
                                "  vec3 last = texture(iChannel0, p / iResolution.xy).rgb;\n"
                                "  c = vec4(last + vec3(0.25, 0.125, 0.0), 1.0);\n}\n");
    cEffect* e = add({{"fragment", "feedback.glsl"}, {"channel0", "@previous"}, {"blend", "2"}});
    ASSERT_EQ(e->load(), 0) << log();
    // Each frame adds 0.25 * 255 = 64 to red and 32 to green, while blue stays at the 128 of the
    // fill. Had the screen been fed back, blue would have doubled to 255 at the second frame.
    const cRGB expected[] = {{64, 32, 128}, {128, 64, 128}, {191, 96, 128}};
    for (const cRGB& want : expected) {
        // The screen is wiped every time, so the growth in red and green can only come from what
        // the effect kept.
        fill(0, 0, 0.5f);
        render(e);
        EXPECT_TRUE(near(pixel(10, 10), want)) << pixel(10, 10) << " want " << want;
        EXPECT_TRUE(near(pixel(150, 110), want)) << pixel(150, 110) << " want " << want;
    }
}

// Every broken case: its log line, nothing drawn, no crash.
TEST_F(ShaderTest, BrokenSourcesAreALogLineAndNothingDrawn)
{
    // The log has to give the line in the file as written, although the effect inserts code of its
    // own around a mainImage.
    std::string line7 = "// six good lines first\nuniform float u_x;\n\nfloat twice(float v) {\n"
                        "  return 2.0 * v;\n}\nfloat broken = ;\n"
                        "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n";
    // Valid GLSL with 2,097,152 characters of comment behind it, so its size is the only reason to
    // refuse it.
    std::string big = "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n// " + std::string(2 << 20, 'x');
    const struct {
        const char* label;
        std::string fragment;   // empty: no file
        std::string vertex;     // written as broken.vert when not empty
        tParams params;
        // Part of the expected log line. The binary case passes its length, 18, because a string
        // built from a plain literal would end at the first zero byte.
        const char* logged;
    } cases[] = {
        {"a syntax error on line 7", line7, "", {}, "ERROR shader fx: broken.glsl:7: "},
        {"an error after the file's own #version",
         "#version 330 core\nout vec4 o;\nvoid main() {\n  o = vec4(1.0);\n  o.x = undefinedThing;\n}\n", "", {},
         "ERROR shader fx: broken.glsl:5: "},
        {"neither mainImage nor main", "vec4 shade(vec2 p) { return vec4(1.0); }\n", "", {},
         "ERROR shader fx: broken.glsl defines neither mainImage nor main"},
        {"mainImage of another shape", "void mainImage(out vec4 c) { c = vec4(1.0); }\n", "", {},
         "(in the inserted code around mainImage)"},
        {"a function declared and never defined",
         "#version 120\nvoid helper();\nvoid main() { helper(); gl_FragColor = vec4(1.0); }\n", "", {},
         "ERROR shader fx: broken.glsl: link: "},
        {"an unknown channel name", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n", "",
         {{"channel1", "@musik"}}, "ERROR shader fx: channel1: unknown channel @musik"},
        {"a missing file", "", "", {}, "ERROR shader fx: couldn't find data/shaders/broken.glsl"},
        {"a 2 MB file", big, "", {}, "more than the 1 MB a shader may have"},
        {"a binary file", std::string("void main() {}\0\x01\x02\xff", 18), "", {}, "broken.glsl is not a text file"},
        {"a vertex stage with an error on line 3", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n",
         "attribute vec4 fxPosition;\nvoid main() {\n  gl_Position = fxPosition * nothing;\n}\n", {},
         "ERROR shader fx: broken.vert:3: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the case before wrote. The missing-file case depends on it, since
        // broken.glsl would otherwise still be there.
        std::filesystem::remove_all(dir.root / "data/shaders");
        if (!c.fragment.empty())
            shaderFile("broken.glsl", c.fragment);
        tParams params = {{"fragment", "broken.glsl"}};
        if (!c.vertex.empty()) {
            shaderFile("broken.vert", c.vertex);
            params.push_back({"vertex", "broken.vert"});
        }
        params.insert(params.end(), c.params.begin(), c.params.end());
        int before = logCount(c.logged);
        cEffect* e = add(params);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->load(), 0);
        fill(0, 0, 0);
        render(e);
        render(e);
        EXPECT_GE(logCount(c.logged), before + 1) << log();
        std::vector<uint8_t> all = pixels(0, 0, host.width, host.height);
        // The screen was filled with black, so the brightest byte is 0 only if no pixel was drawn
        // in a colour.
        EXPECT_EQ(*std::max_element(all.begin(), all.end()), 0) << "something was drawn";
    }
    // The error on line 7 is named once, not once per frame.
    EXPECT_EQ(logCount("broken.glsl:7: "), 1) << log();
    // Without a fragment param.
    cEffect* none = add({});
    EXPECT_NE(none->load(), 0);
    EXPECT_EQ(logCount("ERROR shader fx: no fragment file"), 1);
}

// A folder or a FIFO under a shader's name is named for what it is, and
// read without blocking.
TEST_F(ShaderTest, AFolderOrAFifoIsNamedForWhatItIs)
{
    std::filesystem::create_directories(dir.root / "data/shaders/folder.glsl");
    ASSERT_EQ(mkfifo((dir.root / "data/shaders/pipe.glsl").c_str(), 0600), 0);
    for (const auto& [file, said] : std::vector<std::pair<std::string, std::string>>{
             {"folder.glsl", "data/shaders/folder.glsl is a folder, not a file"},
             {"pipe.glsl", "data/shaders/pipe.glsl is no regular file"}}) {
        SCOPED_TRACE(file);
        cEffect* e = add({{"fragment", file.c_str()}});
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->load(), 0);
        EXPECT_EQ(logCount(said), 1) << log();
    }
}

// Changed files compile again at the first frame after a second of the
// demo's clock; a broken change leaves the last good program drawing.
TEST_F(ShaderTest, ChangedFileIsCompiledAgainAndABrokenOneKeepsTheLastGood)
{
    namespace fs = std::filesystem;
    const fs::path file = dir.root / "data/shaders/live.glsl";
    auto edit = [&](const std::string& text) {
        fs::file_time_type was = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::clock::now();
        shaderFile("live.glsl", text);
        fs::last_write_time(file, was + std::chrono::seconds(2));   // a change whatever the clock's grain
    };
    auto colour = [](const char* rgb) {
        return std::string("void mainImage(out vec4 c, in vec2 p) { c = vec4(") + rgb + ", 1.0); }\n";
    };
    const float second = 100.0f;   // one step of the demo's clock, in hundredths
    shaderFile("live.glsl", colour("1.0, 0.0, 0.0"));
    cEffect* e = add({{"fragment", "live.glsl"}});
    ASSERT_EQ(e->load(), 0) << log();
    render(e);
    EXPECT_TRUE(near(pixel(80, 60), {255, 0, 0})) << pixel(80, 60);

    edit(colour("0.0, 1.0, 0.0"));
    render(e, second);
    EXPECT_TRUE(near(pixel(80, 60), {0, 255, 0})) << pixel(80, 60);
    EXPECT_EQ(logCount("effect fx: live.glsl changed"), 1) << log();

    edit(colour("0.0, 0.0, 1.0") + "this does not compile\n");
    fill(0, 0, 0);
    render(e, second);
    EXPECT_TRUE(near(pixel(80, 60), {0, 255, 0})) << pixel(80, 60) << ": the last good program";
    int errors = logCount("ERROR shader fx: live.glsl:2: ");
    EXPECT_GE(errors, 1) << log();
    render(e, second);   // unchanged since: not compiled or logged again
    EXPECT_EQ(logCount("ERROR shader fx: live.glsl:2: "), errors) << log();
    EXPECT_EQ(logCount("live.glsl changed"), 2) << log();
    EXPECT_TRUE(near(pixel(80, 60), {0, 255, 0})) << pixel(80, 60);
}

// Shader names that leave data/ are refused, though the file is there.
TEST_F(ShaderTest, NamesLeavingDataAreRefused)
{
    dir.write("outside.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    std::string absolute = (dir.root / "outside.glsl").string();
    for (const char* name : {"../../outside.glsl", absolute.c_str()}) {
        SCOPED_TRACE(name);
        cEffect* e = add({{"fragment", name}});
        EXPECT_NE(e->load(), 0);
        fill(0, 0, 0);
        render(e);
        std::vector<uint8_t> all = pixels(0, 0, host.width, host.height);
        EXPECT_EQ(*std::max_element(all.begin(), all.end()), 0) << "something was drawn";
    }
    EXPECT_EQ(logCount("climbs out of data/"), 1) << log();
    EXPECT_EQ(logCount("is an absolute name"), 1) << log();
}

// The files are looked at by the demo's clock, not the wall clock: a render
// whose frames take long reads them at the same demo times as a fast one.
// Only frames that stand still (paused) look by the wall clock.
TEST_F(ShaderTest, ChangesAreSeenByTheDemoClockNotTheWallClock)
{
    namespace fs = std::filesystem;
    const fs::path file = dir.root / "data/shaders/live.glsl";
    auto edit = [&](const char* rgb) {
        fs::file_time_type was = fs::last_write_time(file);
        shaderFile("live.glsl", std::string("void mainImage(out vec4 c, in vec2 p) { c = vec4(") + rgb + ", 1.0); }\n");
        fs::last_write_time(file, was + std::chrono::seconds(2));
    };
    shaderFile("live.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    cEffect* e = add({{"fragment", "live.glsl"}});
    ASSERT_EQ(e->load(), 0) << log();
    render(e, 0.0f);   // a render's first frame has no step
    edit("0.0, 1.0, 0.0");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // Slow frames of 1/25 s each: 24 of them stay short of a demo second.
    for (int i = 0; i < 24; ++i)
        render(e, 4.0f);
    EXPECT_TRUE(near(pixel(80, 60), {255, 0, 0})) << pixel(80, 60) << ": read by the wall clock";
    render(e, 4.0f);   // the 25th ends the demo's second
    EXPECT_TRUE(near(pixel(80, 60), {0, 255, 0})) << pixel(80, 60);

    // Paused: the clock stands still, the wall clock tells when to look.
    edit("0.0, 0.0, 1.0");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    render(e, 0.0f);
    render(e, 0.0f);
    EXPECT_TRUE(near(pixel(80, 60), {0, 0, 255})) << pixel(80, 60);
    EXPECT_EQ(logCount("live.glsl changed"), 2) << log();
}

} // namespace

namespace {

// A render of a range updates the frames before it without drawing them:
// iFrame and @previous then hold what a whole render has at that frame.
TEST_F(ShaderTest, ARangeDrawsWhatAWholeRunDrawsAtItsFrames)
{
    shaderFile("count.glsl", "void mainImage(out vec4 c, in vec2 p) {\n"
                             "  vec3 last = texture(iChannel0, p / iResolution.xy).rgb;\n"
                             "  c = vec4(last.r + 0.0625, float(iFrame) / 255.0, last.b + iTimeDelta, 1.0);\n}\n");
    const tParams params = {{"fragment", "count.glsl"}, {"channel0", "@previous"}};
    const int frames = 6;
    auto run = [&](int first) {
        cEffect* e = add(params);
        EXPECT_EQ(e->load(), 0) << log();
        for (int i = 0; i < frames; ++i) {
            host.time = float(i) * 0.04f;
            if (i < first) {
                e->update(i == 0 ? 0.0f : 4.0f);   // before the range: updated only
                continue;
            }
            fill(0, 0, 0);
            render(e, i == 0 ? 0.0f : 4.0f);
        }
        return pixels(0, 0, host.width, host.height);
    };
    const std::vector<uint8_t> whole = run(0);
    EXPECT_TRUE(near(pixel(10, 10), {96, 5, 51})) << pixel(10, 10);
    for (int first : {1, 4, 5}) {
        SCOPED_TRACE("range from frame " + std::to_string(first));
        EXPECT_EQ(run(first), whole);
    }
}

// @previous keeps two float copies of the viewport: past their budget it is
// refused with the real cause, before anything is allocated.
TEST_F(ShaderTest, PreviousPastItsBudgetNamesTheBuffers)
{
    shaderFile("feedback.glsl", "void mainImage(out vec4 c, in vec2 p) { c = texture(iChannel0, p) + 0.1; }\n");
    cEffect* e = add({{"fragment", "feedback.glsl"}, {"channel0", "@previous"}});
    ASSERT_EQ(e->load(), 0) << log();
    e->update(1.0f);
    glViewport(0, 0, 16384, 16384);
    e->draw();
    glViewport(0, 0, host.width, host.height);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const char* cause = "@previous at 16384x16384 needs two float buffers of 4096 MiB each, more than the 2048 MiB";
    EXPECT_EQ(logCount("ERROR shader fx: " + std::string(cause)), 1) << log();
    ASSERT_EQ(host.told(cause).size(), 1u);
    EXPECT_EQ(host.told(cause)[0].kind, FX_ERROR);
    EXPECT_EQ(logCount("float render targets"), 0);
    // At the window's size it draws.
    fill(0, 0, 0);
    render(e);
    EXPECT_TRUE(near(pixel(10, 10), {26, 26, 26})) << pixel(10, 10);
}

}   // namespace

namespace {

// Passes: each draws into its named output (a float texture of the
// window's size); a later pass reads an earlier one's output of this
// frame, a pass that reads its own output reads its previous frame, and
// the last draws on the screen.
TEST_F(ShaderTest, PassesDrawIntoOutputsThatLaterPassesRead)
{
    shaderFile("acc.glsl", "void mainImage(out vec4 c, in vec2 p) {\n"
                           "  c = texture(iChannel0, p / iResolution.xy) + vec4(0.125, 0.0, 0.0, 0.0);\n}\n");
    shaderFile("ramp.glsl",
               "void mainImage(out vec4 c, in vec2 p) {\n"
               "  c = vec4(0.0, p.x / iResolution.x, 0.0, 1.0) + vec4(0.0, 0.0, 0.01, 0.0) * iResolution.x;\n}\n");
    shaderFile(
        "image.glsl",
        "void mainImage(out vec4 c, in vec2 p) {\n"
        "  vec2 uv = p / iResolution.xy;\n"
        "  c = vec4(texture(iChannel0, uv).r, texture(iChannel1, uv).g, texture(iChannel1, uv).b / 2.0, 1.0);\n}\n");
    cEffect* acc = add({{"fragment", "acc.glsl"}, {"output", "acc"}, {"channel0", "acc"}}, "a");
    cEffect* ramp = add({{"fragment", "ramp.glsl"}, {"output", "Ramp"}}, "b");
    cEffect* image = add({{"fragment", "image.glsl"}, {"channel0", "acc"}, {"channel1", "ramp"}}, "image");
    for (cEffect* e : {acc, ramp, image})
        ASSERT_EQ(e->load(), 0) << log();
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        fill(0, 0, 0);
        render(acc);
        render(ramp);
        EXPECT_TRUE(near(pixel(80, 60), {0, 0, 0})) << "a pass with an output leaves the screen alone";
        render(image);
        // acc: 1/8 a frame; ramp: x across the window, 1.6 in blue (floats
        // beyond 1 kept), halved on the screen.
        EXPECT_TRUE(near(pixel(80, 60), {32 * frame, 129, 204})) << pixel(80, 60);
        EXPECT_TRUE(near(pixel(8, 60), {32 * frame, 14, 204})) << pixel(8, 60);
    }
    // Other effects find the outputs by name, at the window's size.
    cTexture* t = host.getTexture("ramp");
    EXPECT_EQ(t->gl.width, host.width);
    EXPECT_EQ(t->gl.height, host.height);
    EXPECT_TRUE(host.findings.empty()) << host.findings[0].text;
}

// At most 8 passes draw into outputs; one output name is one pass's.
TEST_F(ShaderTest, PassesAreBounded)
{
    shaderFile("p.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(1.0); }\n");
    for (int i = 0; i < 8; ++i)
        add({{"fragment", "p.glsl"}, {"output", ("buf" + std::to_string(i)).c_str()}});
    add({{"fragment", "p.glsl"}, {"output", "buf8"}});
    const cTag* ninth = lastTag;
    add({{"fragment", "p.glsl"}, {"output", "BUF0"}});
    const cTag* twice = lastTag;
    ASSERT_EQ(host.told("at most 8 passes").size(), 1u);
    EXPECT_EQ(host.told("at most 8 passes")[0].tag, ninth);
    EXPECT_EQ(host.told("at most 8 passes")[0].kind, FX_ERROR);
    ASSERT_EQ(host.told("is another pass's output already").size(), 1u);
    EXPECT_EQ(host.told("is another pass's output already")[0].tag, twice);
    // An output is a pass's for its life: another name later is a warning.
    configure(made[0], {{"output", "elsewhere"}});
    ASSERT_EQ(host.told("this pass draws into \"buf0\" already").size(), 1u);
    EXPECT_EQ(host.told("this pass draws into \"buf0\" already")[0].kind, FX_WARNING);
    // Refused outputs draw on the screen instead.
    cEffect* last = made.back();
    ASSERT_EQ(last->load(), 0);
    fill(0, 0, 0);
    render(last);
    EXPECT_TRUE(near(pixel(80, 60), {255, 255, 255})) << pixel(80, 60);
}

}   // namespace

namespace {

// common="FILE" goes before the pass's own code, as a site's Common tab
// does: a mainImage and an own main both see it, and errors in the pass's
// file keep their lines.
TEST_F(ShaderTest, CommonCodeComesBeforeThePassesOwn)
{
    shaderFile("common.glsl", "// shared by the passes\nvec3 tint() { return vec3(0.0, 1.0, 0.0); }\n");
    shaderFile("site.glsl", "void mainImage(out vec4 c, in vec2 p) { c = vec4(tint(), 1.0); }\n");
    shaderFile("own.glsl",
               "#version 330 compatibility\n// own main\nvoid main() { gl_FragColor = vec4(tint().grb, 1.0); }\n");
    shaderFile("broken.glsl", "// fine\nvoid mainImage(out vec4 c, in vec2 p) { c = vec4(tint(), nothing); }\n");
    const struct {
        const char* fragment;
        cRGB colour;
    } draws[] = {{"site.glsl", {0, 255, 0}}, {"own.glsl", {255, 0, 0}}};
    for (const auto& d : draws) {
        SCOPED_TRACE(d.fragment);
        cEffect* e = add({{"fragment", d.fragment}, {"common", "common.glsl"}});
        ASSERT_EQ(e->load(), 0) << log();
        fill(0, 0, 0);
        render(e);
        EXPECT_TRUE(near(pixel(80, 60), d.colour)) << pixel(80, 60);
    }
    cEffect* broken = add({{"fragment", "broken.glsl"}, {"common", "common.glsl"}});
    EXPECT_NE(broken->load(), 0);
    EXPECT_GE(logCount("ERROR shader fx: broken.glsl:2: "), 1) << log();
    EXPECT_EQ(logCount("ERROR shader fx: broken.glsl:4: "), 0) << "shifted by the common file's lines";
    cEffect* missing = add({{"fragment", "site.glsl"}, {"common", "nope.glsl"}});
    EXPECT_NE(missing->load(), 0);
    ASSERT_EQ(host.told("common: couldn't find data/shaders/nope.glsl").size(), 1u);
    EXPECT_EQ(host.told("common: couldn't find")[0].tag, lastTag);
}

}   // namespace

namespace {

// A video effect as the shader effect sees one: its type and its params.
class cClipEffect : public cEffect {
public:
    cEffectParam texture{FX_PARAM_TEXT, "texture", {}}, start{FX_PARAM_FLOAT, "start", {}},
        speed{FX_PARAM_FLOAT, "speed", {}};
    cEffectParam* list[3] = {&texture, &start, &speed};
    cEffectParams table{"video", 3, list};
    cEffectParams* params() override { return &table; }
};

// iChannelTime of a video effect's texture is the clip's time; of another
// picture, the demo time.
TEST_F(ShaderTest, ChannelTimeOfAVideoTextureIsTheClipsTime)
{
    cClipEffect clip;
    std::snprintf(clip.type, sizeof clip.type, "video");
    std::snprintf(clip.name, sizeof clip.name, "player");
    clip.texture.value.text = "Clip";
    clip.start.value.f = 1.5f;
    clip.speed.value.f = 2.0f;
    host.effects.push_back(&clip);
    host.solidTexture("clip", 0, 0, 0);
    host.solidTexture("still", 0, 0, 0);
    shaderFile("times.glsl",
               std::string(ENCODE_GLSL) +
                   "void mainImage(out vec4 c, in vec2 p) {\n"
                   "  c = vec4(encode((p.x < 1.0 ? iChannelTime[0] : iChannelTime[1]) / 10.0), 0.0, 1.0);\n}\n");
    cEffect* e = add({{"fragment", "times.glsl"}, {"channel0", "clip"}, {"channel1", "still"}});
    ASSERT_EQ(e->load(), 0) << log();
    const struct {
        float at;
        double clipTime;
    } times[] = {{2.0f, 1.0}, {1.0f, 0.0}, {4.0f, 5.0}};   // before its start: its first frame
    for (const auto& t : times) {
        SCOPED_TRACE(t.at);
        host.time = t.at;
        render(e);
        EXPECT_NEAR(decode(pixel(0, 0)), t.clipTime / 10, 2e-4);
        EXPECT_NEAR(decode(pixel(1, 0)), t.at / 10, 2e-4);
    }
    host.effects.erase(std::find(host.effects.begin(), host.effects.end(), &clip));
}

}   // namespace
