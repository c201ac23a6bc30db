// The audio library's music streams: decoding the bundled module and Ogg and
// a WAV, seeking, following a clock, playing on the (dummy) device, and
// broken files.
#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "fixture.h"
#include "platform/audio/audio.h"

namespace {

std::string sourceFile(const std::string& relative)
{
    std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A WAV of `seconds` of a 440 Hz tone, 16-bit stereo at 22050 Hz.
std::string toneWav(double seconds)
{
    const int rate = 22050;
    int frames = int(seconds * rate);
    std::string data;
    for (int i = 0; i < frames; ++i) {
        int16_t v = int16_t(std::sin(2 * M_PI * 440 * i / rate) * 12000);
        for (int c = 0; c < 2; ++c) {
            data += char(v & 0xFF);
            data += char((v >> 8) & 0xFF);
        }
    }
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    return "RIFF" + le(uint32_t(36 + data.size()), 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(2, 2)
        + le(rate, 4) + le(rate * 4, 4) + le(4, 2) + le(16, 2) + "data" + le(uint32_t(data.size()), 4) + data;
}

double rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

std::vector<int16_t> readFrames(cMusic* music, int frames)
{
    std::vector<int16_t> out(size_t(frames) * 2);
    int made = musicRead(music, out.data(), frames);
    out.resize(size_t(made > 0 ? made : 0) * 2);
    return out;
}

// Waits (bounded) until the device has played the stream past `seconds`.
bool playsPast(cMusic* music, double seconds)
{
    for (int i = 0; i < 300; ++i) {
        if (musicPosition(music) > seconds)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class Music : public ScratchTest {
protected:
    void TearDown() override
    {
        audioFree();
        ScratchTest::TearDown();
    }
};

struct cMusicFile {
    const char* what;
    std::string bytes;
    const char* kind;
    double length;
    double seekTo;
};

std::vector<cMusicFile> musicFiles()
{
    return {
        {"tracker module", sourceFile("data/music/tessary.xm"), "module", 46.08, 20.0},
        {"Ogg Vorbis", sourceFile("data/music/chime.ogg"), "Ogg Vorbis", 4.0, 1.5},
        {"WAV", toneWav(1.5), "WAV", 1.5, 0.6},
    };
}

TEST_F(Music, DecodesToTheExpectedLengthAndSound)
{
    for (const cMusicFile& f : musicFiles()) {
        SCOPED_TRACE(f.what);
        ASSERT_FALSE(f.bytes.empty());
        cMusic* music = musicOpenMemory(f.bytes.data(), f.bytes.size(), f.what);
        ASSERT_NE(music, nullptr);
        EXPECT_TRUE(logHas(std::string("music: ") + f.what + ", " + f.kind));
        EXPECT_NEAR(musicLength(music), f.length, 0.02);
        EXPECT_EQ(musicRate(music), MUSIC_DEFAULT_RATE);
        // The first second is sound, not silence.
        std::vector<int16_t> first = readFrames(music, int(MUSIC_DEFAULT_RATE));
        EXPECT_EQ(first.size(), size_t(MUSIC_DEFAULT_RATE) * 2);
        EXPECT_GT(rms(first), 300.0);
        EXPECT_NEAR(musicPosition(music), 1.0, 1e-6);
        // Reading on to the end delivers the whole length, then nothing.
        size_t total = first.size() / 2;
        for (;;) {
            std::vector<int16_t> more = readFrames(music, 8192);
            if (more.empty())
                break;
            total += more.size() / 2;
        }
        EXPECT_NEAR(double(total) / MUSIC_DEFAULT_RATE, f.length, 0.05);
        EXPECT_TRUE(readFrames(music, 100).empty());
        musicClose(music);
    }
    EXPECT_EQ(musicCount(), 0);
}

TEST_F(Music, SeekingLandsWhereAskedAndPlaysTheMusicFromThere)
{
    for (const cMusicFile& f : musicFiles()) {
        SCOPED_TRACE(f.what);
        cMusic* music = musicOpenMemory(f.bytes.data(), f.bytes.size(), f.what);
        ASSERT_NE(music, nullptr);
        // What plays at seekTo when the music is read from the start ...
        int skip = int(std::lround(f.seekTo * MUSIC_DEFAULT_RATE));
        while (skip > 0)
            skip -= int(readFrames(music, std::min(skip, 8192)).size() / 2);
        std::vector<int16_t> straight = readFrames(music, 4096);
        // ... is what plays after a seek there.
        ASSERT_TRUE(musicSeek(music, f.seekTo));
        EXPECT_NEAR(musicPosition(music), f.seekTo, 1e-3);
        std::vector<int16_t> seeked = readFrames(music, 4096);
        ASSERT_EQ(seeked.size(), straight.size());
        double difference = 0;
        for (size_t i = 0; i < seeked.size(); ++i)
            difference += std::abs(double(seeked[i]) - straight[i]);
        EXPECT_LT(difference / double(seeked.size()), rms(straight) * 0.05);
        EXPECT_NEAR(musicPosition(music), f.seekTo + 4096.0 / MUSIC_DEFAULT_RATE, 1e-3);

        // Out of range and not-a-number clamp.
        musicSeek(music, -5);
        EXPECT_EQ(musicPosition(music), 0.0);
        musicSeek(music, f.length + 10);
        EXPECT_NEAR(musicPosition(music), f.length, 0.01);
        EXPECT_TRUE(readFrames(music, 100).size() < 200);
        musicSeek(music, std::nan(""));
        EXPECT_EQ(musicPosition(music), 0.0);
        musicClose(music);
    }
}

TEST_F(Music, MissingOrDamagedFilesAreALogLineAndSilence)
{
    std::string ogg = sourceFile("data/music/chime.ogg");
    std::string module = sourceFile("data/music/tessary.xm");
    struct {
        const char* what;
        std::string bytes;
        const char* line;
    } cases[] = {
        {"empty", "", "ERROR music: empty is empty"},
        {"plain text", "this is not music at all", "ERROR music: plain text is not a module, Ogg Vorbis or WAV file"},
        {"Ogg cut in its headers", ogg.substr(0, 200), "ERROR music: Ogg cut in its headers is not"},
        {"Ogg page of noise", "OggS" + std::string(300, '\x5A'), "ERROR music: Ogg page of noise is not"},
        {"WAV without chunks", "RIFF\x10\0\0\0WAVEjunkjunk", "ERROR music: WAV without chunks is not"},
        {"module cut in its header", module.substr(0, 50), "ERROR music: module cut in its header is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(musicOpenMemory(c.bytes.data(), c.bytes.size(), c.what), nullptr);
        EXPECT_TRUE(logHas(c.line)) << log();
    }
    EXPECT_EQ(musicOpen("nothing.xm"), nullptr);
    EXPECT_TRUE(logHas("ERROR music: couldn't find nothing.xm"));
    EXPECT_EQ(musicOpen(nullptr), nullptr);

    // A null stream is silence: every operation is harmless.
    EXPECT_FALSE(musicPlay(nullptr));
    EXPECT_FALSE(musicStop(nullptr));
    EXPECT_FALSE(musicSeek(nullptr, 3));
    musicFollow(nullptr, 3);
    musicSetVolume(nullptr, 1);
    int16_t buffer[8];
    EXPECT_EQ(musicRead(nullptr, buffer, 4), 0);
    EXPECT_EQ(musicPosition(nullptr), 0.0);
    EXPECT_EQ(musicLength(nullptr), 0.0);
    musicClose(nullptr);
    EXPECT_EQ(musicCount(), 0);
}

TEST_F(Music, OpensFromTheDataFolder)
{
    dir.write("data/music/tune.ogg", sourceFile("data/music/chime.ogg"));
    cMusic* music = musicOpen("tune.ogg");
    ASSERT_NE(music, nullptr);
    EXPECT_NEAR(musicLength(music), 4.0, 0.02);
    musicClose(music);
}

TEST_F(Music, TheDeviceConsumesAPlayingStream)
{
    std::string bytes = sourceFile("data/music/tessary.xm");
    ASSERT_TRUE(audioInit(AUDIO_DEVICE_DEFAULT, 48000, 0, nullptr, nullptr));   // SDL's dummy driver
    cMusic* music = musicOpenMemory(bytes.data(), bytes.size(), "tessary.xm");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(musicRate(music), 48000u);
    EXPECT_EQ(musicPosition(music), 0.0);   // not playing yet
    ASSERT_TRUE(musicPlay(music));
    EXPECT_TRUE(musicIsPlaying(music));
    EXPECT_TRUE(playsPast(music, 0.1));

    // A seek lands at once; playing goes on from there.
    musicSeek(music, 30);
    double landed = musicPosition(music);
    EXPECT_GE(landed, 30.0);
    EXPECT_LT(landed, 30.2);
    EXPECT_TRUE(playsPast(music, 30.1));

    // Stopped, it stays where it is.
    musicStop(music);
    double stopped = musicPosition(music);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(musicPosition(music), stopped);

    // Following a clock: a device in step is left alone, one far off moves.
    musicPlay(music);
    double now = musicPosition(music);
    musicFollow(music, now + MUSIC_FOLLOW_TOLERANCE / 2);
    EXPECT_EQ(musicPosition(music), now + MUSIC_FOLLOW_TOLERANCE / 2);
    musicFollow(music, 10);
    EXPECT_EQ(musicPosition(music), 10.0);
    musicSeek(music, 10);   // the tie ends; the device's time counts again
    EXPECT_TRUE(playsPast(music, 10.05));

    // The stream outlives the device and goes on at the next one's rate.
    audioFree();
    EXPECT_EQ(musicRate(music), MUSIC_DEFAULT_RATE);
    musicClose(music);
    EXPECT_EQ(musicCount(), 0);
}

TEST_F(Music, OnTheSilentDeviceOnlyTheClockMovesAStream)
{
    std::string bytes = sourceFile("data/music/chime.ogg");
    ASSERT_TRUE(audioInit(AUDIO_DEVICE_SILENT, 44100, 0, nullptr, nullptr));
    cMusic* music = musicOpenMemory(bytes.data(), bytes.size(), "chime.ogg");
    ASSERT_NE(music, nullptr);
    musicPlay(music);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(musicPosition(music), 0.0);
    musicFollow(music, 2.5);
    EXPECT_EQ(musicPosition(music), 2.5);
    musicFollow(music, 99);   // clamped to the music
    EXPECT_NEAR(musicPosition(music), 4.0, 0.01);

    // What a reader gets after following is the music at the clock.
    musicFollow(music, 1.5);
    std::vector<int16_t> followed = readFrames(music, 2048);
    musicSeek(music, 1.5);
    std::vector<int16_t> seeked = readFrames(music, 2048);
    EXPECT_EQ(followed, seeked);
    musicClose(music);
}

TEST_F(Music, VolumeScalesTheStream)
{
    std::string bytes = sourceFile("data/music/chime.ogg");
    cMusic* music = musicOpenMemory(bytes.data(), bytes.size(), "chime.ogg");
    ASSERT_NE(music, nullptr);
    double full = rms(readFrames(music, 8192));
    musicSeek(music, 0);
    musicSetVolume(music, 0.5f);
    EXPECT_NEAR(rms(readFrames(music, 8192)), full / 2, full * 0.01);
    musicSeek(music, 0);
    musicSetVolume(music, std::nanf(""));   // not a number: back to 1
    EXPECT_NEAR(rms(readFrames(music, 8192)), full, full * 0.01);
    musicClose(music);
}

} // namespace
