// The command line: a table of argument lists and what each gives, parsed
// in-process; then the built player for the exit codes and streams, and the
// time the first frame shows with --start.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/options.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

// Runs an argument list through parseOptions in this process and gives back its variant: the
// options, or the text of the one error. The list comes by value, so this function can add to it
// and owns the strings that argv points into.
std::variant<cOptions, std::string> parse(std::vector<std::string> args)
{
    // Takes the place of the program name a real main gets as argv[0]. It goes in before the
    // pointers are collected, since inserting later would move the strings and leave the pointers
    // dangling.
    args.insert(args.begin(), "tessary");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv ends in a null pointer, as the C runtime passes it. The count handed on is args.size(),
    // which includes the program name but not this null.
    argv.push_back(nullptr);
    return parseOptions(int(args.size()), argv.data());
}

// First the table, where each list must parse or give exactly its message, then a few accepted
// lists whose fields are read one by one.
TEST(Options, ArgumentListsGiveTheirOptionsOrOneErrorNamingTheOption)
{
    // The whole message is compared, so rewording an error in the parser means changing its row
    // here. Limits in the messages can be worked out: 9007199254740992 is 2^53, the last point up
    // to which a double holds every whole number, and 2^53 / 25 fps gives 360287970189639 whole
    // seconds, 2^53 / 50 gives 180143985094819. 4294967297 is 2^32 + 1, which would wrap to a
    // valid width of 1 in 32 bits.
    struct {
        std::vector<std::string> args;
        std::string error;   // empty: parses
    } cases[] = {
        {{}, ""},
        {{"other.txt", "ignored.txt"}, ""},
        {{"--start", "12.5", "--size", "800x600", "--fullscreen", "--mute", "--edit", "-C", "/tmp", "x.txt"}, ""},
        {{"--render", "out.mp4", "--fps", "30", "--from-frame", "10", "--to", "4", "--jobs", "2", "--crf", "20"}, ""},
        {{"--start", "abc"}, "--start: 'abc' is not a number of seconds from 0 up"},
        {{"--start", "-1"}, "--start: '-1' is not a number of seconds from 0 up"},
        {{"--start", "nan"}, "--start: 'nan' is not a number of seconds from 0 up"},
        {{"--size", "0x0"}, "--size: '0x0' is not WIDTHxHEIGHT with sides from 1 to 16384"},
        {{"--size", "99999x2"}, "--size: '99999x2' is not WIDTHxHEIGHT with sides from 1 to 16384"},
        {{"--size", "640x480x2"}, "--size: '640x480x2' is not WIDTHxHEIGHT with sides from 1 to 16384"},
        {{"--frobnicate"}, "The following argument was not expected: --frobnicate"},
        {{"--fullscreen", "--windowed"}, "--fullscreen excludes --windowed"},
        {{"--fps", "0"}, "--fps: '0' is not a whole number from 1 to 1000"},
        {{"--from", "5", "--to", "2"}, "--from: 5 is not before --to 2"},
        {{"--from-frame", "5", "--to-frame", "5"}, "--from-frame: 5 is not before --to-frame 5"},
        {{"--crf", "64"}, "--crf: '64' is not a whole number from 0 to 63"},
        {{"--encoder-threads", "8"}, ""},
        {{"--encoder-threads", "0"}, "--encoder-threads: '0' is not a whole number from 1 to 64"},
        {{"--encoder-threads", "auto"}, "--encoder-threads: 'auto' is not a whole number from 1 to 64"},
        {{"-C", ""}, "-C: the folder name is empty"},
        // Empty values are mistakes, never defaults.
        {{"--render", ""}, "--render: the value is empty"},
        {{"--render", "x.mp4", "--frames", ""}, "--frames: the value is empty"},
        {{"--size", ""}, "--size: the value is empty"},
        {{"--start", ""}, "--start: the value is empty"},
        {{"--list-effects", ""}, "--list-effects: the value is empty"},
        // Numbers past what they can hold.
        {{"--size", "4294967297x1"}, "--size: '4294967297x1' is not WIDTHxHEIGHT with sides from 1 to 16384"},
        {{"--size", "-640x480"}, "--size: '-640x480' is not WIDTHxHEIGHT with sides from 1 to 16384"},
        {{"--from", "1e300"}, "--from: '1e300' is past the last frame a render counts (360287970189639 s at 25 fps)"},
        {{"--to", "1e300", "--fps", "50"},
         "--to: '1e300' is past the last frame a render counts (180143985094819 s at 50 fps)"},
        {{"--to", "100000000"}, ""},
        {{"--to-frame", "9007199254740993"},
         "--to-frame: '9007199254740993' is not a frame number from 0 to 9007199254740992"},
        // What plays live does not go with a render.
        {{"--render", "x.mp4", "--check"}, "--render: --check does not go with --render"},
        {{"--render", "x.mp4", "--watch"}, "--render: --watch does not go with --render"},
        {{"--render", "x.mp4", "--edit"}, "--render: --edit does not go with --render"},
        {{"--render", "x.mp4", "--start", "3"},
         "--render: --start does not go with --render; a render begins at --from"},
        // Parts of a render.
        {{"--render", "f/", "--part", "3/8"}, ""},
        {{"--render", "f/", "--part", "8/8"}, ""},
        {{"--part", "0/8"}, "--part: '0/8' is not I/N with 1 <= I <= N <= 100000"},
        {{"--part", "9/8"}, "--part: '9/8' is not I/N with 1 <= I <= N <= 100000"},
        {{"--part", "1/"}, "--part: '1/' is not I/N with 1 <= I <= N <= 100000"},
        {{"--part", "1/-2"}, "--part: '1/-2' is not I/N with 1 <= I <= N <= 100000"},
        {{"--start", "32b"}, ""},
        {{"--start", "3:16"}, ""},
        {{"--start", "3:"}, "--start: '3:' is not a number of seconds from 0 up"},
        {{"--start", "-2b"}, "--start: '-2b' is not a number of seconds from 0 up"},
        {{"--editor"}, ""},
        {{"--editor", "10.0.0.2:1339", "x.txt"}, ""},
        {{"--editor", "host:0"}, "--editor: 'host:0' is not HOST:PORT with a port from 1 to 65535"},
        {{"--editor", ""}, "--editor: the value is empty"},
        {{"--render", "x.mp4", "--editor"}, "--render: --editor does not go with --render"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        // The rows share the same two checks below, so the joined arguments are what tells a
        // failure's row; the row without arguments shows an empty trace.
        SCOPED_TRACE(joined);
        auto result = parse(c.args);
        // gtest evaluates the streamed message only when the check fails, so std::get of the
        // string is not reached for a list that parsed. In the other branch "(parsed)" stands for
        // a list accepted against expectation, which gives a readable mismatch where std::get
        // would throw.
        if (c.error.empty())
            EXPECT_TRUE(std::holds_alternative<cOptions>(result)) << std::get<std::string>(result);
        else
            EXPECT_EQ(std::get_if<std::string>(&result) ? std::get<std::string>(result) : "(parsed)", c.error);
    }
    // std::get throws if the list is refused, which fails the test here before any field is read.
    // Two scripts are given to show that the first one counts.
    auto full = std::get<cOptions>(
        parse({"--start", "12.5", "--size", "800x600", "--windowed", "--edit", "-C", "/tmp", "x.txt", "y.txt"}));
    EXPECT_EQ(full.script, "x.txt");
    EXPECT_DOUBLE_EQ(full.start, 12.5);
    EXPECT_EQ(full.size.width, 800);
    EXPECT_EQ(full.size.height, 600);
    EXPECT_EQ(full.fullscreen, 0);
    EXPECT_TRUE(full.watch);   // --edit implies it
    EXPECT_EQ(full.folder, "/tmp");
    EXPECT_EQ(std::get<cOptions>(parse({})).script, "script.txt");
    // A start in beats stays text in startMusical and leaves hasStart false, so code that looks
    // only at hasStart and start would miss it. The value of --editor is optional: x.txt has no
    // port and is left for the script, while :1400 below is taken as an address even without a
    // host.
    auto musical = std::get<cOptions>(parse({"--start", "32b", "--editor", "x.txt"}));
    EXPECT_EQ(musical.startMusical, "32b");
    EXPECT_FALSE(musical.hasStart);
    EXPECT_TRUE(musical.editor);
    EXPECT_EQ(musical.editorAddress, "") << "a bare word is the script";
    EXPECT_EQ(musical.script, "x.txt");
    EXPECT_EQ(std::get<cOptions>(parse({"--editor", ":1400"})).editorAddress, ":1400");
    // Without a value the flag alone is set. The table refuses an explicit empty value, so an
    // empty effectLibrary can only mean that none was named.
    auto list = std::get<cOptions>(parse({"--list-effects"}));
    EXPECT_TRUE(list.listEffects);
    EXPECT_EQ(list.effectLibrary, "");
    // Parts count from 1, so 3/8 is stored as 3 and 8 with no shift to zero.
    auto part = std::get<cOptions>(parse({"--render", "f/", "--part", "3/8"}));
    EXPECT_EQ(part.part, 3);
    EXPECT_EQ(part.parts, 8);
}

// The same answers from the built program: exit code 0 for help and version, 2 for each usage
// error.
TEST(Options, ThePlayerAnswersHelpVersionAndUsageErrorsBeforeAnyWindow)
{
    struct {
        std::vector<std::string> args;
        int exitCode;
        std::string firstLine;   // of the whole output (stdout and stderr)
    } cases[] = {
        {{"--help"}, 0, "Plays a demo script: its timeline, its effects and its music."},
        {{"--version"}, 0, "Tessary (Build: "},
        {{"--start", "abc"}, 2, "tessary: --start: 'abc' is not a number of seconds from 0 up"},
        {{"--frobnicate"}, 2, "tessary: The following argument was not expected: --frobnicate"},
        {{"--render", ""}, 2, "tessary: --render: the value is empty"},
        {{"-C", "/no/such/folder"}, 2, "tessary: -C: cannot change to /no/such/folder: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        // A new folder for each case, so a log.txt found below can only come from this run.
        cTempDir dir;
        std::vector<std::string> argv = {TESSARY_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        cRunResult run = cProcess::run(argv, dir.root.string(), 30, {"SDL_VIDEODRIVER=offscreen"});
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Only the start of the output is compared, which lets the version row stop before the
        // build text. substr cuts short when there is less output, so an empty output is a
        // mismatch and not an exception.
        EXPECT_EQ(run.output.substr(0, c.firstLine.size()), c.firstLine) << run.output;
        // The hint belongs to every usage error, including a -C folder that parses well but cannot
        // be entered.
        if (c.exitCode == 2) {
            EXPECT_NE(run.output.find("Try 'tessary --help' for more information."), std::string::npos);
        }
        EXPECT_FALSE(dir.exists("log.txt")) << "nothing is written before the options are read";
    }
}

// -C runs a script in another folder; --start begins it there: the first
// frame's update already sees the start time, and the events before it ran.
TEST(Options, FolderAndStartTimeReachTheDemo)
{
    // The player starts in the root while the script lies under show, so the script and log.txt
    // are found there only if -C took effect.
    cTempDir dir;
    // With --start 3 the events at 1 and 2.5 are already past and the exit at 3.02 is two steps of
    // 0.01 s away: frames at 3.00, 3.01 and 3.02.
    dir.write("show/data/script.txt",
              "<demo width=\"64\" height=\"48\" lockfps=\"1\"><event time=\"1\"><first/></event>"
              "<event time=\"2.5\"><second/></event><event time=\"3.02\"><exit/></event><load/><run/></demo>");
    cRunResult run = cProcess::run({TESSARY_BINARY, "-C", (dir.root / "show").string(), "--start", "3", "--size",
                                    "32x24"},
                                   dir.root.string(), 30, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(dir.exists("show/log.txt"));
    // Three frames at 0.01 s from 3 s, not three hundred from 0.
    size_t locks = 0;
    // Counts the "lock " entries in the output; searching on from at + 1 keeps the loop from
    // finding the same one again.
    for (size_t at = run.output.find("lock "); at != std::string::npos; at = run.output.find("lock ", at + 1))
        locks += 1;
    // Three are expected and one more is allowed; a run that stepped through from 0 would give
    // about 300.
    EXPECT_LE(locks, 4u) << run.output;
}

} // namespace
