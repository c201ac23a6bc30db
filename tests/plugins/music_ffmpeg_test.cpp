// Music that FFmpeg's libraries decode (MP3, FLAC, Opus, AAC in M4A) through
// the same streams as modules, Ogg Vorbis and WAV: found in data/music/,
// in time from the start, after a seek and in the offline mix, with the same
// rate checks and budgets; damaged files are refused with a reason.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/audio/analysis.h"
#include "platform/audio/audio.h"
#include "sound_clips.h"

namespace {

constexpr double ONSET = 1.0;    // where the clips' tone turns loud
constexpr double LENGTH = 2.0;   // the clips' length

struct cClip {
    const char* file;
    const char* muxer;
    const char* encoder;
    int rate;
    const char* kind;
};

const cClip clips[] = {
    {"clip.mp3", "mp3", "libmp3lame", 44100, "MP3 (MPEG audio layer 3)"},
    {"clip.flac", "flac", "flac", 44100, "FLAC (Free Lossless Audio Codec)"},
    {"clip.opus", "ogg", "libopus", 48000, "Opus (Opus Interactive Audio Codec)"},
    {"clip.m4a", "ipod", "aac", 44100, "AAC (Advanced Audio Coding)"},
};

std::string clipBytes(const cClip& clip, int channels = 2)
{
    return encodeSound(clip.muxer, clip.encoder, clip.rate, channels, toneWithOnset(clip.rate, LENGTH, ONSET));
}

std::vector<int16_t> readFrames(cMusic* music, int frames)
{
    std::vector<int16_t> out(size_t(frames) * 2);
    int made = musicRead(music, out.data(), frames);
    out.resize(size_t(std::max(made, 0)) * 2);
    return out;
}

// Seconds from the start of the stereo samples to the first loud one (half
// the loud tone's peak), or -1.
double onsetIn(const std::vector<int16_t>& stereo, uint32_t rate)
{
    for (size_t i = 0; i < stereo.size(); ++i)
        if (std::abs(int(stereo[i])) > 9000)
            return double(i / 2) / rate;
    return -1;
}

class FFmpegMusic : public ScratchTest {
protected:
    void TearDown() override
    {
        audioFree();
        ScratchTest::TearDown();
    }
};

// Lossy coders smear a step by a few milliseconds; the position may not be
// further off than that.
constexpr double IN_TIME = 0.004;

TEST_F(FFmpegMusic, PlaysInTimeFromTheStartAfterASeekAndInTheOfflineMix)
{
    for (const cClip& clip : clips) {
        SCOPED_TRACE(clip.file);
        std::string bytes = clipBytes(clip);
        ASSERT_FALSE(bytes.empty()) << "FFmpeg's libraries could not make the clip";
        dir.write(std::string("data/music/") + clip.file, bytes);
        cMusic* music = musicOpen(clip.file);
        ASSERT_NE(music, nullptr) << log();
        EXPECT_STREQ(musicError(), "");
        EXPECT_TRUE(logHas(std::string("music: ") + clip.file + ", " + clip.kind + ", " + std::to_string(clip.rate) +
                           " Hz, 2 channels"))
            << log();
        EXPECT_NEAR(musicLength(music), LENGTH, 0.03);

        // From the start: quiet, then loud at the onset; the whole length.
        std::vector<int16_t> all;
        for (std::vector<int16_t> more; !(more = readFrames(music, 4096)).empty();)
            all.insert(all.end(), more.begin(), more.end());
        EXPECT_NEAR(onsetIn(all, MUSIC_DEFAULT_RATE), ONSET, IN_TIME);
        EXPECT_NEAR(double(all.size() / 2) / MUSIC_DEFAULT_RATE, LENGTH, 0.03);

        // After a seek, forwards and back: the onset where it belongs.
        for (double at : {0.9, 0.5, 0.95, 0.0}) {
            SCOPED_TRACE(at);
            ASSERT_TRUE(musicSeek(music, at));
            EXPECT_NEAR(musicPosition(music), at, 1e-3);
            std::vector<int16_t> part = readFrames(music, int((ONSET - at + 0.1) * MUSIC_DEFAULT_RATE));
            EXPECT_NEAR(at + onsetIn(part, MUSIC_DEFAULT_RATE), ONSET, IN_TIME);
        }
        musicClose(music);

        // The offline renderer's pull, following the demo clock at 48 kHz.
        ASSERT_TRUE(audioInit(AUDIO_DEVICE_SILENT, 48000, 0, nullptr, nullptr));
        music = musicOpen(clip.file);
        ASSERT_NE(music, nullptr);
        musicPlay(music);
        musicFollow(music, 0.8);
        std::vector<int16_t> mixed(48000 / 2 * 2);
        ASSERT_TRUE(audioRenderMix(mixed.data(), 48000 / 2));
        EXPECT_NEAR(0.8 + onsetIn(mixed, 48000), ONSET, IN_TIME);
        musicClose(music);
        audioFree();

        // Opened without a device, then played on one of another rate: it
        // goes on where it was, at the new rate (neither faster nor slower).
        music = musicOpen(clip.file);
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(readFrames(music, int(MUSIC_DEFAULT_RATE / 2)).size(), size_t(MUSIC_DEFAULT_RATE / 2) * 2);
        ASSERT_TRUE(audioInit(AUDIO_DEVICE_SILENT, 32000, 0, nullptr, nullptr));
        EXPECT_EQ(musicRate(music), 32000u);
        EXPECT_NEAR(0.5 + onsetIn(readFrames(music, 32000), 32000), ONSET, IN_TIME);
        musicClose(music);
        audioFree();
    }
}

TEST_F(FFmpegMusic, TheSameRateChecksAndBudgets)
{
    // Rates FLAC cannot hold go in Sun AU files, which hold any rate.
    struct {
        const char* what;
        const char* muxer;
        const char* encoder;
        int rate, channels;
        uint32_t output;    // the silent device's rate
        const char* line;   // null: opens and stays within its budget
    } cases[] = {
        {"FLAC at 4000 Hz", "flac", "flac", 4000, 1, 0, "has a sample rate of 4000 Hz, outside 8000-192000 Hz"},
        {"AU at 7999 Hz", "au", "pcm_s16be", 7999, 1, 0, "has a sample rate of 7999 Hz, outside 8000-192000 Hz"},
        {"AU at 192001 Hz", "au", "pcm_s16be", 192001, 2, 0, "has a sample rate of 192001 Hz, outside 8000-192000 Hz"},
        {"AU at 2^31 - 1 Hz", "au", "pcm_s16be", 2147483647, 1, 0, "has a sample rate of 2147483647 Hz"},
        {"FLAC at 8000 Hz to 192000 Hz", "flac", "flac", 8000, 1, AUDIO_RATE_MAX, nullptr},
        {"FLAC at 192000 Hz to 8000 Hz", "flac", "flac", 192000, 2, AUDIO_RATE_MIN, nullptr},
        {"AU at 8000 Hz", "au", "pcm_s16be", 8000, 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes =
            encodeSound(c.muxer, c.encoder, c.rate, c.channels, toneWithOnset(std::min(c.rate, 200000), 1.0, 0.5));
        ASSERT_FALSE(bytes.empty());
        if (c.output) {
            ASSERT_TRUE(audioInit(AUDIO_DEVICE_SILENT, c.output, 0, nullptr, nullptr));
        }
        cMusic* music = musicOpenMemory(bytes.data(), bytes.size(), c.what);
        if (c.line) {
            EXPECT_EQ(music, nullptr) << log();
            std::string text = std::string(c.what) + " " + c.line;
            EXPECT_TRUE(logHas("ERROR music: " + text)) << log();
            EXPECT_EQ(std::string(musicError()).rfind(text, 0), 0u) << musicError();
            continue;
        }
        ASSERT_NE(music, nullptr) << log();
        uint32_t rate = musicRate(music);
        // In time at the other rate too.
        EXPECT_NEAR(onsetIn(readFrames(music, int(rate)), rate), 0.5, IN_TIME);
        musicSeek(music, 0);
        size_t total = 0;
        int largest = 0;
        // Small reads, a device's worth and a large one, then on to the end.
        for (int frames : {1, 7, 1024, 12000}) {
            total += readFrames(music, frames).size() / 2;
            largest = std::max(largest, musicHeld(music));
        }
        for (std::vector<int16_t> more; !(more = readFrames(music, 4096)).empty();) {
            total += more.size() / 2;
            largest = std::max(largest, musicHeld(music));
        }
        EXPECT_LE(largest, MUSIC_HELD_MAX);
        EXPECT_NEAR(double(total) / rate, 1.0, 0.02);
        musicClose(music);
        audioFree();
    }
}

// The music that effects analyse (spectrum, waveform) is read by the same
// decoders, within the same rates.
TEST_F(FFmpegMusic, TheAnalysisReadsTheSameFilesWithinTheSameRates)
{
    std::string mp3 = clipBytes(clips[0]);
    cMusicAnalysis* analysis = analysisOpenMemory(mp3.data(), int64_t(mp3.size()), "clip.mp3");
    ASSERT_NE(analysis, nullptr) << log();
    EXPECT_NEAR(analysisLength(analysis), LENGTH, 0.03);
    // Quiet before the onset, loud after it.
    std::vector<float> before(256), after(256);
    analysisSamples(analysis, ONSET - 0.1, before.data(), int(before.size()));
    analysisSamples(analysis, ONSET + 0.1, after.data(), int(after.size()));
    auto peak = [](const std::vector<float>& v) {
        float p = 0;
        for (float x : v)
            p = std::max(p, std::fabs(x));
        return p;
    };
    EXPECT_LT(peak(before), 0.1f);
    EXPECT_GT(peak(after), 0.4f);
    analysisClose(analysis);

    std::string fast = encodeSound("au", "pcm_s16be", 192001, 1, toneWithOnset(8000, 0.5, 0.2));
    EXPECT_EQ(analysisOpenMemory(fast.data(), int64_t(fast.size()), "fast.au"), nullptr);
    EXPECT_TRUE(logHas("ERROR music analysis: fast.au has a sample rate of 192001 Hz, outside 8000-192000 Hz"))
        << log();
}

// Damaged or hostile files: refused with the usual line and a reason beside
// it, or played as far as they go; never a crash or a hang.
TEST_F(FFmpegMusic, DamagedFilesAreRefusedWithAReason)
{
    std::string mp3 = clipBytes(clips[0]);
    std::string flac = clipBytes(clips[1]);
    std::string m4a = clipBytes(clips[3]);
    std::string monoMp3 = clipBytes(clips[0], 1);
    ASSERT_FALSE(mp3.empty() || flac.empty() || m4a.empty() || monoMp3.empty());
    size_t moov = m4a.find("moov");   // the index, after the sound
    ASSERT_NE(moov, std::string::npos);
    std::string moovless = m4a.substr(0, moov - 4);
    struct {
        const char* what;
        std::string bytes;
        bool plays;           // opens, and reading it ends
        const char* reason;   // part of musicError() when refused
    } cases[] = {
        {"FLAC cut in its header", flac.substr(0, 30), false, "FFmpeg's libraries decode either"},
        {"FLAC cut in half", flac.substr(0, flac.size() / 2), true, nullptr},
        {"MP3 cut after a few frames", mp3.substr(0, 2000), true, nullptr},
        // The music ends where the format changes; nothing reads the new one
        // as the old.
        {"MP3 going from stereo to mono", mp3 + monoMp3, true, nullptr},
        {"M4A without its index", moovless, false, "FFmpeg's libraries decode either"},
        {"ID3 tag then noise", "ID3\x04\0\0\0\0\0\x0a" + std::string(4000, '\x5a'), false, "decode either"},
        {"a concatenation list", "ffconcat version 1.0\nfile 'clip.flac'\n", false, "decode either"},
        {"a playlist", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nclip.flac\n#EXT-X-ENDLIST\n", false,
         "decode either"},
        // The frames tell their rate again.
        {"FLAC with its header's rate zeroed", flac.substr(0, 18) + std::string(3, '\0') + flac.substr(21), true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("data/music/clip.flac", flac);   // what a list would name
        cMusic* music = musicOpenMemory(c.bytes.data(), c.bytes.size(), c.what);
        if (c.plays) {
            ASSERT_NE(music, nullptr) << log();
            size_t total = 0;
            for (int i = 0; i < 1000; ++i) {
                size_t n = readFrames(music, 4096).size();
                if (n == 0)
                    break;
                total += n / 2;
            }
            EXPECT_GT(total, 0u);
            EXPECT_LT(double(total) / MUSIC_DEFAULT_RATE, LENGTH + 0.1);
            musicSeek(music, 0.7);
            readFrames(music, 4096);
            musicClose(music);
            continue;
        }
        EXPECT_EQ(music, nullptr);
        EXPECT_TRUE(logHas(std::string("ERROR music: ") + c.what + " is not a module, Ogg Vorbis or WAV file"))
            << log();
        EXPECT_NE(std::string(musicError()), "");
        if (c.reason) {
            EXPECT_NE(std::string(musicError()).find(c.reason), std::string::npos) << musicError();
        }
        musicClose(music);
    }
}

}   // namespace
