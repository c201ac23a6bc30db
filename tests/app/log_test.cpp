// The log line byte for byte, its options, its file handling and its limits.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/log.h"
#include "support/tempdir.h"

using testing::MatchesRegex;

namespace {

// A log as start-up configures it, writing to log.txt in a scratch folder.
struct LogTest : testing::Test {
    // Declared before the log, so the scratch folder exists before the log is built and is removed
    // only after the log is destroyed.
    cTempDir dir;
    cLog log;
    LogTest()
    {
        log.setFile("log.txt");
        log.setOutputs(LOG_TO_FILE);
        log.setEnabled(true);
    }
};

TEST_F(LogTest, LinesCarryCounterUtcTimeLevelBarAndCrLf)
{
    log.print("Parsing Script [%s]", "script.txt");
    log.print("done.");
    std::string text = dir.read("log.txt");
    // The pattern must match the whole text, so an extra byte or line fails. The second line
    // checks only the width of the time: hh:mm:ss.mmm is 12 characters.
    EXPECT_THAT(text, MatchesRegex("000000\\|\\[[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}\\]  \\*\\*\\*\\* "
                                   "Parsing Script \\[script\\.txt\\]\r\n"
                                   "000001\\|\\[[0-9:.]{12}\\]  \\*\\*\\*\\* done\\.\r\n"));
    EXPECT_EQ(log.lineCount, 2u);
}

TEST_F(LogTest, LevelBarShowsLowSixBitsOfLevel)
{
    struct Case {
        uint32_t level;
        const char* bar;
        uint32_t stored;
    };
    // Level 0 shows four stars, 1 three and 4 none. 65 keeps only its low six bits, 65 - 64 = 1,
    // so it prints and is stored like level 1.
    const Case cases[] = {
        {0, " **** ", 0},
        {1, "  *** ", 1},
        {4, "      ", 4},
        {63, "      ", 63},
        {65, "  *** ", 1},
    };
    log.options = LOG_LEVELBAR;
    std::string expected;
    for (const Case& c : cases) {
        log.write(c.level, "x");
        EXPECT_EQ(log.level, c.stored) << "level " << c.level;
        expected += std::string(c.bar) + "x\r\n";
    }
    EXPECT_EQ(dir.read("log.txt"), expected);
}

TEST_F(LogTest, DateComesBeforeTimeAndIndentAddsTabs)
{
    log.options = LOG_DATE | LOG_TIME;
    log.indent = 2;
    log.print("m");
    EXPECT_THAT(dir.read("log.txt"),
                MatchesRegex("\\[[0-3][0-9]-[01][0-9]-20[0-9]{2}\\] \\[[0-9:.]{12}\\] \t\tm\r\n"));
}

TEST_F(LogTest, MessagesAreWrittenVerbatimNeverUsedAsFormatAgain)
{
    log.options = 0;
    // The argument carries conversions of its own. A second formatting pass would look for
    // arguments that were never given, and %n would even write through one.
    log.print("%s", "file %s 100% %n.txt");
    // write() takes finished text, so both percent signs must stay, where print() would turn them
    // into one.
    log.write(0, "raw %d %%");
    EXPECT_EQ(dir.read("log.txt"), "file %s 100% %n.txt\r\nraw %d %%\r\n");
}

TEST_F(LogTest, NothingIsWrittenBeforeEnabling)
{
    cLog fresh;
    EXPECT_EQ(fresh.options, 0x340u);
    EXPECT_EQ(fresh.outputs, LOG_TO_FILE);
    EXPECT_STREQ(fresh.fileName, "log.txt");
    fresh.print("lost");
    fresh.write(0, "lost");
    EXPECT_EQ(fresh.lineCount, 0u);
    // The fixture's own log is enabled and set to this name too, so this also shows that set-up
    // alone creates no file.
    EXPECT_FALSE(dir.exists("log.txt"));
}

TEST_F(LogTest, FirstLineAfterSetFileTruncatesAndCounterKeepsCounting)
{
    dir.write("log.txt", "an earlier run\r\n");
    log.options = LOG_COUNTER;
    log.print("one");
    log.print("two");
    EXPECT_EQ(dir.read("log.txt"), "000000|one\r\n000001|two\r\n");

    // Setting the same name again makes the next line start the file afresh, while the counter
    // runs on from 2.
    log.setFile("log.txt");   // a second run of the player
    log.print("three");
    EXPECT_EQ(dir.read("log.txt"), "000002|three\r\n");
}

TEST_F(LogTest, LongMessagesAreCutAndLinesStillEndInCrLf)
{
    log.options = 0;
    std::string huge(20000, 'a');
    log.print("%s", huge.c_str());
    std::string text = dir.read("log.txt");
    EXPECT_EQ(text, std::string(16383, 'a') + "\r\n");

    log.setFile("log.txt");
    // The tabs alone exceed the line limit, so the cut falls inside the indent. The 32767 bytes
    // include the line end, which leaves 32765 for the tabs.
    log.indent = 40000;
    log.write(0, huge.c_str());
    text = dir.read("log.txt");
    EXPECT_EQ(text.size(), 32767u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(LogTest, UnwritableFileLosesTheLineForTheFileOnly)
{
    log.options = LOG_COUNTER;
    log.setFile("no-such-folder/log.txt");
    log.setOutputs(LOG_TO_FILE | LOG_TO_CONSOLE);
    testing::internal::CaptureStdout();
    log.print("still here");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "000000|still here\r\n");
    // The line still counts, although the file never received it.
    EXPECT_EQ(log.lineCount, 1u);
    EXPECT_EQ(log.fileStarted, 0);
}

// A log file that cannot be created or written is told once on the console,
// with its name and the reason, until the file is set again.
TEST_F(LogTest, UnwritableFileIsToldOnceOnTheConsole)
{
    struct {
        const char* what;
        std::function<void()> prepare;
        const char* reason;
    } cases[] = {
        {"a folder in its place", [] { std::filesystem::create_directory("log.txt"); }, "Is a directory"},
        {"no such folder", [] {}, "No such file or directory"},
        {"a full device", [] {}, "No space left on device"},
    };
    // Matched to the cases by index. /dev/full can be opened but refuses the data, so the third
    // case fails on writing rather than on opening.
    const char* names[] = {"log.txt", "no-such-folder/log.txt", "/dev/full"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        // A new folder for each case, made before prepare() runs, as that creates its obstacle
        // under a relative name.
        cTempDir scratch;
        cases[i].prepare();
        cLog other;
        other.setFile(names[i]);
        other.setOutputs(LOG_TO_FILE);
        other.setEnabled(true);
        testing::internal::CaptureStderr();
        other.print("one");
        other.print("two");
        // The exact comparison proves that two failed lines give a single warning.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Warning: log file ") + names[i] +
                                                              " cannot be written (" + cases[i].reason + ")\n");
        EXPECT_EQ(other.lineCount, 2u);
        testing::internal::CaptureStderr();
        // Even an unchanged name makes the log ready to warn again.
        other.setFile(names[i]);
        other.print("three");
        EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("Warning: log file "));
    }
    // A file that can be written says nothing.
    testing::internal::CaptureStderr();
    log.print("fine");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, SetFileKeepsAtMost255Characters)
{
    std::string name(300, 'n');
    log.setFile(name.c_str());
    EXPECT_EQ(std::string(log.fileName), name.substr(0, 255));
}

} // namespace
