// The audio library's music streams: decoding the bundled module and Ogg, a
// WAV, and MP3, FLAC, Opus and M4A clips made with FFmpeg's libraries,
// seeking, following a clock, playing on the (dummy) device, and broken
// files.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "fixture.h"
#include "platform/audio/audio.h"
#include "sound_clips.h"

namespace {

std::string sourceFile(const std::string& relative)
{
    std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string littleEndian(uint32_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A WAV of `frames` frames of a 440 Hz tone (at 8000 Hz or more), with any
// rate in its header; 8-bit or 16-bit, mono or stereo.
std::string wav(uint32_t rate, int channels, int bits, int frames)
{
    double toneRate = std::max(rate, 8000u);
    std::string data;
    for (int i = 0; i < frames; ++i) {
        int16_t v = int16_t(std::sin(2 * M_PI * 440 * i / toneRate) * 12000);
        for (int c = 0; c < channels; ++c)
            data += bits == 8 ? littleEndian(uint32_t(128 + v / 256), 1) : littleEndian(uint16_t(v), 2);
    }
    uint32_t frameBytes = uint32_t(channels * bits / 8);
    return "RIFF" + littleEndian(uint32_t(36 + data.size()), 4) + "WAVE" + "fmt " + littleEndian(16, 4)
        + littleEndian(1, 2) + littleEndian(uint32_t(channels), 2) + littleEndian(rate, 4)
        + littleEndian(rate * frameBytes, 4) + littleEndian(frameBytes, 2) + littleEndian(uint32_t(bits), 2) + "data"
        + littleEndian(uint32_t(data.size()), 4) + data;
}

// A WAV of `seconds` of the tone, 16-bit stereo at 22050 Hz.
std::string toneWav(double seconds)
{
    return wav(22050, 2, 16, int(seconds * 22050));
}

// The bundled Ogg Vorbis file with its header claiming another sample rate;
// the first page's checksum is made good again, so the claim is believed.
std::string oggAtRate(uint32_t rate)
{
    std::string ogg = sourceFile("data/music/chime.ogg");
    size_t segments = uint8_t(ogg.at(26));
    size_t body = 27 + segments;
    size_t end = body;
    for (size_t i = 0; i < segments; ++i)
        end += uint8_t(ogg[27 + i]);
    ogg.replace(body + 12, 4, littleEndian(rate, 4));   // after "\x01vorbis", version, channels
    ogg.replace(22, 4, std::string(4, '\0'));
    uint32_t crc = 0;
    for (size_t i = 0; i < end; ++i) {
        crc ^= uint32_t(uint8_t(ogg[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    ogg.replace(22, 4, littleEndian(crc, 4));
    return ogg;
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
        {"tracker module", sourceFile("data/music/tessary.xm"), "module", 53.76, 20.0},
        {"Ogg Vorbis", sourceFile("data/music/chime.ogg"), "Ogg Vorbis", 4.0, 1.5},
        {"WAV", toneWav(1.5), "WAV", 1.5, 0.6},
        {"MP3", encodeSound("mp3", "libmp3lame", 44100, 2, toneWithOnset(44100, 2.0, 1.0)), "MP3 (MPEG audio layer 3)",
         2.0, 1.5},
        {"FLAC", encodeSound("flac", "flac", 44100, 1, toneWithOnset(44100, 2.0, 1.0)),
         "FLAC (Free Lossless Audio Codec)", 2.0, 0.7},
        {"Opus", encodeSound("ogg", "libopus", 48000, 2, toneWithOnset(48000, 2.0, 1.0)),
         "Opus (Opus Interactive Audio Codec)", 2.0, 1.2},
        {"AAC in M4A", encodeSound("ipod", "aac", 44100, 2, toneWithOnset(44100, 2.0, 1.0)),
         "AAC (Advanced Audio Coding)", 2.0, 0.4},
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
    // A file that is not there, is empty, or is a folder: each says which.
    dir.write("data/music/empty.xm", "");
    std::filesystem::create_directories(dir.root / "data/music/folder.ogg");
    struct {
        const char* file;
        const char* line;
    } files[] = {
        {"nothing.xm", "ERROR music: couldn't find nothing.xm"},
        {"empty.xm", "ERROR music: empty.xm is empty"},
        {"folder.ogg", "ERROR music: folder.ogg is a folder, not a music file"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(musicOpen(f.file), nullptr);
        EXPECT_TRUE(logHas(f.line)) << log();
    }
    // The reason stands beside the usual line, which scripts' tools read.
    EXPECT_TRUE(logHas("couldn't find empty.xm"));
    EXPECT_TRUE(logHas("couldn't find folder.ogg"));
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

TEST_F(Music, SampleRatesOutsideTheSaneRangeAreRefused)
{
    struct {
        const char* what;
        std::string bytes;
        const char* line;   // null: opens
    } cases[] = {
        {"64 KB 8-bit mono WAV at 1 Hz", wav(1, 1, 8, 65536), "has a sample rate of 1 Hz, outside 8000-192000 Hz"},
        {"16-bit stereo WAV at 1 Hz", wav(1, 2, 16, 16384), "has a sample rate of 1 Hz"},
        {"WAV at 7999 Hz", wav(7999, 1, 16, 8000), "has a sample rate of 7999 Hz"},
        {"WAV at 192001 Hz", wav(192001, 2, 16, 8000), "has a sample rate of 192001 Hz"},
        {"Ogg at 1 Hz", oggAtRate(1), "has a sample rate of 1 Hz"},
        {"Ogg at 192001 Hz", oggAtRate(192001), "has a sample rate of 192001 Hz"},
        {"Ogg at 2^32 - 1 Hz", oggAtRate(0xFFFFFFFFu), "has a sample rate of"},
        {"WAV at 8000 Hz", wav(8000, 1, 8, 8000), nullptr},
        {"WAV at 192000 Hz", wav(192000, 2, 16, 8000), nullptr},
        {"Ogg at 8000 Hz", oggAtRate(8000), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cMusic* music = musicOpenMemory(c.bytes.data(), c.bytes.size(), c.what);
        if (c.line) {
            EXPECT_EQ(music, nullptr);
            EXPECT_TRUE(logHas(std::string("ERROR music: ") + c.what + " " + c.line)) << log();
        } else {
            EXPECT_NE(music, nullptr) << log();
        }
        musicClose(music);
    }

    // The device takes the same range.
    for (int device : {AUDIO_DEVICE_SILENT, AUDIO_DEVICE_DEFAULT}) {
        SCOPED_TRACE(device);
        for (uint32_t rate : {1u, AUDIO_RATE_MIN - 1, AUDIO_RATE_MAX + 1, 0xFFFFFFFFu})
            EXPECT_FALSE(audioInit(device, rate, 0, nullptr, nullptr)) << rate;
        for (uint32_t rate : {AUDIO_RATE_MIN, AUDIO_RATE_MAX}) {
            EXPECT_TRUE(audioInit(device, rate, 0, nullptr, nullptr)) << rate;
            EXPECT_EQ(audioFrequency(), rate);
            audioFree();
        }
    }
}

TEST_F(Music, WhatAStreamHoldsStaysWithinItsBudgetWhateverTheRates)
{
    struct {
        const char* what;
        std::string bytes;
        uint32_t output;   // the silent device's rate; 0: no device
        double length;
    } cases[] = {
        {"8-bit mono at 8000 Hz to 192000 Hz", wav(8000, 1, 8, 16000), AUDIO_RATE_MAX, 2.0},
        {"16-bit stereo at 192000 Hz to 8000 Hz", wav(192000, 2, 16, 384000), AUDIO_RATE_MIN, 2.0},
        {"Ogg at 8000 Hz to 192000 Hz", oggAtRate(8000), AUDIO_RATE_MAX, 4.0 * 22050 / 8000},
        {"16-bit stereo at 22050 Hz without a device", toneWav(2.0), 0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.output) {
            ASSERT_TRUE(audioInit(AUDIO_DEVICE_SILENT, c.output, 0, nullptr, nullptr));
        }
        cMusic* music = musicOpenMemory(c.bytes.data(), c.bytes.size(), c.what);
        ASSERT_NE(music, nullptr);
        uint32_t rate = musicRate(music);
        // Small reads, a device's worth, and a large one; each gets what it
        // asked for and leaves the stream within its budget.
        size_t total = 0;
        int largest = 0;
        for (int frames : {1, 7, 1024, 12000}) {
            std::vector<int16_t> got = readFrames(music, frames);
            EXPECT_EQ(got.size(), size_t(frames) * 2);
            total += got.size() / 2;
            largest = std::max(largest, musicHeld(music));
        }
        // Then on to the end, where the whole length has come out.
        for (;;) {
            std::vector<int16_t> more = readFrames(music, 4096);
            if (more.empty())
                break;
            total += more.size() / 2;
            largest = std::max(largest, musicHeld(music));
        }
        EXPECT_LE(largest, MUSIC_HELD_MAX);
        EXPECT_NEAR(double(total) / rate, c.length, 0.07);
        musicClose(music);
        audioFree();
    }

    // A device at the highest rate playing the lowest: its own thread pulls.
    std::string low = wav(8000, 1, 8, 16000);
    ASSERT_TRUE(audioInit(AUDIO_DEVICE_DEFAULT, AUDIO_RATE_MAX, 0, nullptr, nullptr));   // SDL's dummy driver
    cMusic* music = musicOpenMemory(low.data(), low.size(), "low.wav");
    ASSERT_NE(music, nullptr);
    musicPlay(music);
    int largest = 0;
    for (int i = 0; i < 30 && musicPosition(music) < 0.3; ++i) {
        largest = std::max(largest, musicHeld(music));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(musicPosition(music), 0.0);
    EXPECT_LE(largest, MUSIC_HELD_MAX);
    musicClose(music);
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
