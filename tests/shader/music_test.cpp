// The music as shaders see it: the analysis stream's samples at a time, and
// the @music channel's spectrum and waveform read back from pixels.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "platform/audio/analysis.h"

namespace {

// A 16-bit mono WAV at 44100 Hz: `tone` seconds of a sine of that frequency
// and amplitude, then `quiet` seconds of silence.
std::string sineWav(double frequency, double amplitude, double tone, double quiet)
{
    const int rate = 44100;
    std::string data;
    int toneFrames = int(tone * rate), frames = toneFrames + int(quiet * rate);
    for (int i = 0; i < frames; ++i) {
        double v = i < toneFrames ? amplitude * std::sin(2 * M_PI * frequency * i / rate) : 0.0;
        int16_t s = int16_t(std::lround(v * 32767));
        data += char(s & 0xFF);
        data += char((s >> 8) & 0xFF);
    }
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(uint32_t(data.size()), 4) + data;
}

std::string sourceFile(const std::string& relative)
{
    std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bin 100 of the 2048-point spectrum at 44100 Hz.
constexpr double BIN_100_HZ = 100.0 * 44100 / 2048;

std::vector<float> window(cMusicAnalysis* a, double t, int count = 2048)
{
    std::vector<float> out(size_t(count), -9.0f);
    analysisSamples(a, t, out.data(), count);
    return out;
}

// A fixed-step render and a live play's uneven frames reach 3 s with the
// same window of music. A module is equal up to its decoder's dither, noise
// in the lowest of 16 bits that differs from one decode to the next; a WAV
// is equal to the bit.
TEST(MusicAnalysis, SamplesAtATimeDoNotDependOnTheStepsThatLedThere)
{
    const struct {
        const char* label;
        std::string bytes;
        float tolerance;
    } files[] = {
        {"tessary.xm", sourceFile("data/music/tessary.xm"), 3.0f / 32768},
        {"tone.wav", sineWav(440, 0.5, 4, 0), 0.0f},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.label);
        ASSERT_FALSE(f.bytes.empty());
        cMusicAnalysis* render = analysisOpenMemory(f.bytes.data(), int64_t(f.bytes.size()), f.label);
        cMusicAnalysis* play = analysisOpenMemory(f.bytes.data(), int64_t(f.bytes.size()), f.label);
        ASSERT_NE(render, nullptr);
        ASSERT_NE(play, nullptr);
        for (int frame = 1; frame <= 300; ++frame)   // 0.01 s a frame
            window(render, frame * 0.01);
        const double steps[] = {0.016, 0.033, 0.05, 0.007, 0.021};
        double t = 0;
        for (int i = 0; t < 2.9; ++i) {
            t += steps[i % std::size(steps)];
            window(play, t);
        }
        std::vector<float> a = window(render, 3.0), b = window(play, 3.0);
        float largest = 0, loudest = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            largest = std::max(largest, std::fabs(a[i] - b[i]));
            loudest = std::max(loudest, std::fabs(a[i]));
        }
        EXPECT_LE(largest, f.tolerance);
        EXPECT_GT(loudest, 0.01f) << "the music plays at 3 s";
        analysisClose(render);
        analysisClose(play);
    }
    EXPECT_NEAR(analysisLength(nullptr), 0.0, 0.0);
}

TEST(MusicAnalysis, JumpsLandOnTheSameSamplesAndTheEdgesAreSilent)
{
    const std::string wav = sineWav(BIN_100_HZ, 0.5, 20, 0);
    cMusicAnalysis* a = analysisOpenMemory(wav.data(), int64_t(wav.size()), "sine.wav");
    ASSERT_NE(a, nullptr);
    std::vector<float> first = window(a, 3.0);
    window(a, 15.0);   // far ahead: the decoder moves
    std::vector<float> again = window(a, 3.0);   // and back
    EXPECT_EQ(std::memcmp(first.data(), again.data(), first.size() * sizeof(float)), 0);
    // The sample at 3 s is the tone's sample 132300 (the window ends there).
    EXPECT_NEAR(first.back(), 0.5 * std::sin(2 * M_PI * BIN_100_HZ * (132300 - 1) / 44100), 1e-3);

    std::vector<float> start = window(a, 0.01, 2048);   // 441 samples of music, the rest before it
    for (int i = 0; i < 2048 - 441; ++i)
        ASSERT_EQ(start[size_t(i)], 0.0f) << i;
    EXPECT_NE(start.back(), 0.0f);
    for (float v : window(a, 25.0))
        ASSERT_EQ(v, 0.0f);
    for (float v : window(a, std::nan("")))
        ASSERT_EQ(v, 0.0f);
    analysisClose(a);
    for (float v : window(nullptr, 1.0))
        ASSERT_EQ(v, 0.0f);
}

// The @music channel drawn into a 512-pixel row: red the spectrum, green
// the waveform.
class MusicChannel : public ShaderTest {
protected:
    void SetUp() override
    {
        host.width = 512;
        host.height = 8;
        ShaderTest::SetUp();
        shaderFile("music.glsl", "void mainImage(out vec4 c, in vec2 p) {\n"
                                 "  float u = p.x / iChannelResolution[1].x;\n"
                                 "  c = vec4(texture(iChannel1, vec2(u, 0.25)).x, texture(iChannel1, vec2(u, 0.75)).x, "
                                 "0.0, 1.0);\n}\n");
        // Half a second of a quiet tone at bin 100, then silence.
        dir.write("data/music/sine.wav", sineWav(BIN_100_HZ, 0.01, 0.5, 1.5));
    }

    struct cRow {
        std::vector<int> spectrum, wave;
        int peak = 0;
    };
    cRow drawAt(cEffect* e, float time)
    {
        host.time = time;
        fill(0, 0, 0);
        render(e);
        cRow row;
        std::vector<uint8_t> p = pixels(0, 0, 512, 1);
        for (int x = 0; x < 512; ++x) {
            row.spectrum.push_back(p[size_t(x) * 3]);
            row.wave.push_back(p[size_t(x) * 3 + 1]);
            if (row.spectrum.back() > row.spectrum[size_t(row.peak)])
                row.peak = x;
        }
        return row;
    }
};

TEST_F(MusicChannel, SineToneSpectrumPeaksInItsBinAndSilenceIsZero)
{
    cEffect* e = add({{"fragment", "music.glsl"}, {"channel1", "@music"}, {"music", "sine.wav"}, {"musicstart", "0"}});
    ASSERT_EQ(e->load(), 0) << log();

    cRow tone = drawAt(e, 0.3f);
    EXPECT_EQ(tone.peak, 100);
    EXPECT_GT(tone.spectrum[100], 128);   // about -54 dB: two thirds of the way up
    for (int x = 0; x < 512; ++x) {
        if (std::abs(x - 100) > 4) {
            ASSERT_LT(tone.spectrum[size_t(x)], 20) << "bin " << x;
        }
    }
    int low = *std::min_element(tone.wave.begin(), tone.wave.end());
    int high = *std::max_element(tone.wave.begin(), tone.wave.end());
    EXPECT_GE(low, 125);
    EXPECT_LE(high, 130);
    EXPECT_GT(high, low) << "the waveform moves";

    cRow quiet = drawAt(e, 1.2f);
    EXPECT_EQ(*std::max_element(quiet.spectrum.begin(), quiet.spectrum.end()), 0);
    for (int v : quiet.wave)
        ASSERT_NEAR(v, 128, 1);
    EXPECT_EQ(logCount("ERROR"), 0) << log();
}

// Without a musicstart param the music's time 0 is the musicplay effect's
// start: at demo time 0.6 the tone (0 to 0.5 s of music) sounds only when
// the music started at 0.2.
TEST_F(MusicChannel, MusicStartsWhereTheMusicplayEffectStartsIt)
{
    cModule& basic = cModule::get();
    ASSERT_NE(basic.getFX, nullptr);
    cEffect* player = basic.getFX("musicplay");
    ASSERT_NE(player, nullptr);
    std::snprintf(player->type, sizeof player->type, "musicplay");
    std::snprintf(player->name, sizeof player->name, "music");
    player->host = &host;
    player->params();
    host.effects.push_back(player);
    made.push_back(player);

    cEffect* e = add({{"fragment", "music.glsl"}, {"channel1", "@music"}, {"music", "sine.wav"}});
    ASSERT_EQ(e->load(), 0) << log();
    configure(player, {{"file", "sine.wav"}, {"start", "0"}});
    cRow before = drawAt(e, 0.6f);
    EXPECT_EQ(*std::max_element(before.spectrum.begin(), before.spectrum.end()), 0);
    configure(player, {{"start", "0.2"}});
    EXPECT_EQ(drawAt(e, 0.6f).peak, 100);
    configure(e, {{"musicstart", "0"}});   // a param of its own wins
    cRow own = drawAt(e, 0.6f);
    EXPECT_EQ(*std::max_element(own.spectrum.begin(), own.spectrum.end()), 0);
}

// iChannelTime of a @music channel is the music's own time; of any other
// channel, the demo's. A music file that does not decode is told.
TEST_F(MusicChannel, ChannelTimeOfTheMusicIsTheMusicsOwn)
{
    shaderFile("times.glsl",
               std::string(ENCODE_GLSL) +
                   "void mainImage(out vec4 c, in vec2 p) {\n"
                   "  c = vec4(encode(p.x < 1.0 ? iChannelTime[1] : iChannelTime[0] / 10.0), 0.0, 1.0);\n}\n");
    host.solidTexture("red.tga", 255, 0, 0);
    cEffect* e = add({{"fragment", "times.glsl"},
                      {"channel0", "red.tga"},
                      {"channel1", "@music"},
                      {"music", "sine.wav"},
                      {"musicstart", "1.5"}});
    ASSERT_EQ(e->load(), 0) << log();
    host.time = 2.0f;
    render(e);
    EXPECT_NEAR(decode(pixel(0, 0)), 0.5, 2e-4);
    EXPECT_NEAR(decode(pixel(1, 0)), 0.2, 2e-4);

    dir.write("data/music/noise.wav", "RIFF this is no sound");
    cEffect* bad = add({{"fragment", "times.glsl"}, {"channel1", "@music"}, {"music", "noise.wav"}});
    EXPECT_EQ(bad->load(), 0);
    ASSERT_EQ(host.told("music: noise.wav cannot be opened or decoded").size(), 1u);
    EXPECT_EQ(host.told("music: noise.wav")[0].kind, FX_ERROR);
    EXPECT_EQ(host.told("music: noise.wav")[0].tag, lastTag);
}

} // namespace
