// The bundled demo played whole, headless, as ./play.sh plays it without a
// display: it ends by itself, every part comes in order with the music, and
// nothing in the log or on standard output reports a fault in the script or
// its files. In the sanitizer build (test.sh's second run) the player under
// test carries AddressSanitizer and UndefinedBehaviorSanitizer, so the same
// play also shows that no report comes from the player or its effects.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/demo_data.h"
#include "support/tempdir.h"
#include "support/xplayer.h"

namespace {

namespace fs = std::filesystem;
using xplayer::messagesAfter;

constexpr double PLAY_SECONDS = 240;   // the demo is 54 s long

const std::vector<std::string> PARTS = {
    "part 1: title",
    "part 2: the knot on its orbit",
    "part 3: two cameras",
    "part 4: the plasma texture",
    "part 5: the stage",
    "part 6: a model and a video",
    "part 7: credits",
};

// Plays data/script.txt with this player in a scratch folder and checks the
// run.
void playBundledDemo(const std::string& binary)
{
    cTempDir dir;
    layBundledData(dir.root);
    const std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    cRunResult run = cProcess::run({binary}, dir.root.string(), PLAY_SECONDS, environment);
    EXPECT_FALSE(run.timedOut) << "the demo did not end by itself";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const fs::path log = dir.root / "log.txt";
    EXPECT_EQ(messagesAfter(log, "effect note: "), PARTS);
    EXPECT_EQ(messagesAfter(log, "effect music: "), std::vector<std::string>{"playing from 0.00 s"});
    EXPECT_EQ(faultMessages(dir.read("log.txt")), std::vector<std::string>{});
    EXPECT_EQ(faultLines(run.output), std::vector<std::string>{});
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << run.output;
}

TEST(DemoPlay, BundledScriptPlaysToItsEndHeadless)
{
    playBundledDemo(TESSARY_BINARY);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    RecordProperty("peak_rss_kb", std::to_string(usage.ru_maxrss));
}

} // namespace
