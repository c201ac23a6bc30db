// The bundled demo played whole, headless, as ./play.sh plays it without a
// display: it ends by itself, every part comes in order with the music, and
// nothing in the log or on standard output reports a fault in the script or
// its files. Then the same play by a build of the player and its effect
// library with AddressSanitizer and UndefinedBehaviorSanitizer, when one is
// configured (TESSARY_SANITIZED_PLAYER, which test.sh sets). System
// libraries stay mapped to the end (keep_system_libraries.c) so that leaks of
// the GL and video drivers keep their names, and those are suppressed by
// library name in sanitizer_leaks.supp, never ours.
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

constexpr double PLAY_SECONDS = 240;   // the demo is 46 s long

const std::vector<std::string> PARTS = {
    "part 1: title",
    "part 2: the knot on its orbit",
    "part 3: two cameras",
    "part 4: the plasma texture",
    "part 5: the stage",
    "part 6: credits",
};

// Plays data/script.txt with this player in a scratch folder and checks the
// run; the player's output, for further checks.
std::string playBundledDemo(const std::string& binary, const std::vector<std::string>& env)
{
    cTempDir dir;
    layBundledData(dir.root);
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), env.begin(), env.end());
    cRunResult run = cProcess::run({binary}, dir.root.string(), PLAY_SECONDS, environment);
    EXPECT_FALSE(run.timedOut) << "the demo did not end by itself";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const fs::path log = dir.root / "log.txt";
    EXPECT_EQ(messagesAfter(log, "effect note: "), PARTS);
    EXPECT_EQ(messagesAfter(log, "effect music: "), std::vector<std::string>{"playing from 0.00 s"});
    EXPECT_EQ(faultMessages(dir.read("log.txt")), std::vector<std::string>{});
    EXPECT_EQ(faultLines(run.output), std::vector<std::string>{});
    return run.output;
}

TEST(DemoPlay, BundledScriptPlaysToItsEndHeadless)
{
    playBundledDemo(TESSARY_BINARY, {});
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    RecordProperty("peak_rss_kb", std::to_string(usage.ru_maxrss));
}

TEST(DemoPlay, BundledScriptUnderAddressAndUndefinedSanitizers)
{
    const std::string binary = TESSARY_SANITIZED_PLAYER;
    if (binary.empty())
        GTEST_SKIP() << "no sanitizer build configured (TESSARY_SANITIZED_PLAYER)";
    ASSERT_TRUE(fs::exists(binary)) << binary;
    const std::string suppressions = std::string(TESSARY_TEST_DIR) + "/e2e/sanitizer_leaks.supp";
    std::string output = playBundledDemo(
        binary, {"LD_PRELOAD=" + std::string(TESSARY_KEEP_SYSTEM_LIBRARIES),
                 "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0",
                 "LSAN_OPTIONS=suppressions=" + suppressions + ":print_suppressions=0",
                 "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"});
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(output.find(report), std::string::npos) << output;
}

} // namespace
