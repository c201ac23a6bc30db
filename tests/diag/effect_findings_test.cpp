// Findings that effects report through the host, and the host's findings in
// the other commands: each mistake played, checked or rendered by the built
// player gives its stderr line at its place, once, and the command's exit
// status. Other mistakes of the effect libraries add rows in files of their
// own with the same fixture (diag/player_run.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "diag/player_run.h"

namespace {

// Feeds small demo scripts to the built player, as a play, a check or a render, and matches its
// finding lines, exit status and summary. Most cases are cRow entries: script() wraps the row's
// body in a demo that ends itself, runRow() writes it to a temporary folder with the row's other
// files and starts the player, and the table test compares the result. The later tests use the
// same helpers, or call runTessary directly, where the exact output or a single message matters.
const std::string BASIC = "<loadplugin file=\"libfx_basic.so\"/>\n";
const std::string REPORT = "<loadplugin file=\"./fxreport.so\"/>\n";

// Rows are filled by position, so a new field belongs at the end with a default; anywhere else it
// would shift the values of the existing rows.
struct cRow {
    const char* what;
    std::vector<std::string> args;    // before the script's name
    std::string body;                 // lines 2.. of t.txt, inside the demo tag
    std::vector<std::string> found;   // finding lines (their start), each printed once
    int exitCode = 0;
    // Empty means that no summary is looked for. Rows that need files but no summary pass "" to
    // reach the next field.
    std::string summary = "";                        // a line the output holds
    // Keys are paths below data/, such as "music/noise.ogg". The key "t.txt" replaces the
    // generated script, which is how a row gets a tag outside <demo>.
    std::map<std::string, std::string> files = {};   // more files under data/
};

std::string script(const cRow& row)
{
    return "<demo name=\"t\" width=\"64\" height=\"48\">\n" + row.body +
           "<load/>\n<event time=\"0.2\"><exit/></event>\n<run/>\n</demo>\n";
}

cRunResult runRow(const cRow& row, const cTempDir& dir)
{
    dir.write("data/t.txt", script(row));
    // Written after t.txt so that a row's own t.txt wins over the generated one.
    for (const auto& file : row.files)
        dir.write("data/" + file.first, file.second);
    // Copied for every row, whether or not its script loads the library. Overwriting is needed
    // because a test may call this twice with one folder, and copy_file would otherwise throw the
    // second time.
    std::filesystem::copy_file(std::string(TESSARY_BUILD_DIR) + "/tests/fxreport.so", dir.root / "fxreport.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> args = row.args;
    args.push_back("t.txt");
    return runTessary(dir, args);
}

const std::vector<std::string> CHECK = {"--check"};
// No option at all: a script name alone plays the demo.
const std::vector<std::string> PLAY = {};
const std::vector<std::string> RENDER = {"--render", "out/"};

// The same mistake has a different exit status by command: an effect's error leaves a play at 0,
// but gives 1 in a check or a render. Warnings leave all three at 0.
TEST(EffectFindings, EachIsToldAtItsPlaceOnceAndCounted)
{
    const std::string reporter = REPORT + "<add type=\"reporter\" name=\"r\"/>\n";
    // A row may list fewer findings than the player prints. The row with the library that does not
    // load expects a warning in its summary that its list leaves out. Where the end of a message
    // is not part of the test, the row gives only its start.
    const cRow rows[] = {
        {"an effect's error at its tag, played",
         PLAY,
         reporter + "<r error=\"the thing is broken\"/>\n",
         {"t.txt:4: error: the thing is broken"}},
        {"an effect's error counts in --check",
         CHECK,
         reporter + "<r error=\"the thing is broken\"/>\n",
         {"t.txt:4: error: the thing is broken"},
         1,
         "t.txt: 1 error, 0 warnings"},
        {"an effect's warning leaves --check passing",
         CHECK,
         reporter + "<r warning=\"odd value\"/>\n",
         {"t.txt:4: warning: odd value"},
         0,
         "t.txt: 0 errors, 1 warning"},
        {"at a line of the effect's own file, naming the tag",
         CHECK,
         reporter + "<r file=\"bad.glsl\" line=\"7\" error=\"syntax error\"/>\n",
         {"bad.glsl:7: error: syntax error (t.txt:4)"},
         1},
        {"from load, at the effect's add tag",
         CHECK,
         reporter + "<r onload=\"cannot open it\"/>\n",
         {"t.txt:3: error: cannot open it"},
         1},
        {"from every draw, told once",
         PLAY,
         reporter + "<r ondraw=\"drawn oddly\"/>\n<draworder effect=\"r\"/>\n",
         {"t.txt:3: warning: drawn oddly"}},
        {"a module that never reports still works",
         CHECK,
         REPORT + "<add type=\"silent\" name=\"s\"/>\n<draworder effect=\"s\"/>\n",
         {},
         0,
         "t.txt: 0 errors, 0 warnings"},
        {"an effect's error fails a render that is written all the same",
         RENDER,
         reporter + "<r error=\"the thing is broken\"/>\n",
         {"t.txt:4: error: the thing is broken"},
         1,
         "render: 1 error, 0 warnings"},
        {"warnings alone leave a render passing",
         RENDER,
         reporter + "<r warning=\"odd value\"/>\n",
         {"t.txt:4: warning: odd value"},
         0,
         "render: 0 errors, 1 warning"},
        {"an effect library that does not load, then a render",
         RENDER,
         "<loadplugin file=\"libfx_basics.so\"/>\n<add type=\"clear\" name=\"c\"/>\n<draworder effect=\"c\"/>\n",
         {"t.txt:2: error: effect library libfx_basics.so cannot be loaded: ",
          "t.txt:3: error: effect c is not made: no effect library is loaded before this add"},
         1,
         "render: 2 errors, 1 warning"},
        {"a missing texture, then a render",
         RENDER,
         "<texture mode=\"load\" filename=\"gone.png\"/>\n",
         {"t.txt:2: error: texture \"gone.png\": file data/textures/gone.png not found; a magenta-and-black checker "
          "stands in"},
         1,
         "render: 1 error, 0 warnings"},
        {"the findings of a render split over jobs",
         {"--render", "out/", "--jobs", "2"},
         reporter + "<r error=\"the thing is broken\" warning=\"odd value\"/>\n",
         {"t.txt:4: error: the thing is broken", "t.txt:4: warning: odd value"},
         1,
         "render: 1 error, 1 warning"},
        {"a top-level tag beside the demo, rendered",
         RENDER,
         "",
         {"t.txt:1: warning: top-level <intro> is skipped: only <demo> tags run"},
         0,
         "render: 0 errors, 1 warning",
         {{"t.txt", "<intro/>\n<demo width=\"64\" height=\"48\"><event time=\"0.2\"><exit/></event><run/></demo>\n"}}},
        {"a keyframe tag for a camera never created",
         CHECK,
         "<camera mode=\"create\" name=\"orbit\"/>\n<camera mode=\"keyframe\" name=\"orbt\"><key t=\"0\"/></camera>\n",
         {"t.txt:3: warning: <camera mode=\"keyframe\"> names camera \"orbt\", which no <camera mode=\"create\"> "
          "made (did you mean \"orbit\"?): a new camera at its defaults is made"}},
        {"a camera tag without a mode for a camera never created",
         PLAY,
         "<camera mode=\"create\" name=\"orbit\"/>\n<camera name=\"orbitt\" fov=\"40\"/>\n",
         {"t.txt:3: warning: <camera> names camera \"orbitt\", which no <camera mode=\"create\"> made (did you mean "
          "\"orbit\"?)"}},
        {"music that no decoder takes",
         CHECK,
         BASIC + "<add type=\"musicplay\" name=\"m\"/>\n<m file=\"noise.ogg\"/>\n",
         {"t.txt:4: error: effect m: music data/music/noise.ogg cannot be played: noise.ogg is no sound file that "
          "FFmpeg's libraries decode either"},
         1,
         "",
         {{"music/noise.ogg", "this is no music at all"}}},
        {"a text font outside the fonts folder",
         CHECK,
         BASIC + "<add type=\"text\" name=\"x\"/>\n<x font=\"../../etc/passwd\" text=\"hi\"/>\n",
         {"t.txt:4: warning: effect x: param font must be a file name in "}},
        {"music an event names, checked as a play opens it",
         CHECK,
         BASIC + "<add type=\"musicplay\" name=\"m\"/>\n<draworder effect=\"m\"/>\n"
                 "<event time=\"0.1\"><m file=\"noise.ogg\"/></event>\n",
         {"t.txt:5: error: effect m: music data/music/noise.ogg cannot be played: "},
         1,
         "",
         {{"music/noise.ogg", "this is no music at all"}}},
        {"a font that cannot be opened, told by a check at the tag that named it",
         CHECK,
         BASIC + "<add type=\"text\" name=\"x\"/>\n<x text=\"hi\"/>\n<x font=\"Nope.ttf\"/>\n",
         {"t.txt:5: error: effect x: cannot open font /usr/share/fonts/truetype/dejavu/Nope.ttf; the text is not "
          "drawn"},
         1},
        {"a capture folder outside the working folder",
         CHECK,
         BASIC + "<add type=\"capture\" name=\"cap\"/>\n<cap folder=\"../up\"/>\n",
         {"t.txt:4: warning: effect cap: param folder \"../up\" is refused (absolute, empty or with ..); using "
          "frames"}},
    };
    for (const cRow& row : rows) {
        SCOPED_TRACE(row.what);
        // A new folder for each row, so that frames or files left by one run cannot satisfy or
        // disturb the next.
        cTempDir dir;
        cRunResult run = runRow(row, dir);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.output;
        std::vector<std::string> lines = findings(run.output);
        // A count of exactly one catches both a finding that is missing and one that is told
        // again, for example on every drawn frame.
        for (const std::string& line : row.found)
            EXPECT_EQ(countOf(lines, line), 1u) << line << "\n" << run.output;
        // The loop above checks nothing for an empty list, so "no findings" needs its own
        // comparison.
        if (row.found.empty()) {
            EXPECT_EQ(lines, std::vector<std::string>()) << run.output;
        }
        // The added newline ties the match to the end of the line: "1 warning" does not match "1
        // warnings".
        if (!row.summary.empty()) {
            EXPECT_NE(run.output.find(row.summary + "\n"), std::string::npos) << run.output;
        }
        // A render with errors is still written in full.
        if (row.args == RENDER) {
            // The whole argument list is compared, so the row with --jobs does not get this check.
            EXPECT_TRUE(dir.exists("out/frame00004.png")) << run.output;
        }
    }
}

// --render --quiet prints nothing but the errors and their summary.
TEST(EffectFindings, AQuietRenderPrintsOnlyErrors)
{
    cTempDir dir;
    cRow row{"",
             {"--render", "out/", "--quiet"},
             REPORT + "<add type=\"reporter\" name=\"r\"/>\n<r warning=\"odd value\"/>\n"
                      "<texture mode=\"load\" filename=\"gone.png\"/>\n",
             {}};
    cRunResult run = runRow(row, dir);
    EXPECT_EQ(run.exitCode, 1);
    // The raw output is compared, not the findings, so any other printed line fails the test. The
    // hidden warning is still counted in the summary.
    EXPECT_EQ(run.output, "t.txt:5: error: texture \"gone.png\": file data/textures/gone.png not found; a "
                          "magenta-and-black checker stands in\nrender: 1 error, 1 warning\n");
    // With the texture gone only the warning is left, and then even the summary is not printed.
    row.body = REPORT + "<add type=\"reporter\" name=\"r\"/>\n<r warning=\"odd value\"/>\n";
    run = runRow(row, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
}

// A script named with the data folder in front gets a hint.
TEST(EffectFindings, AScriptNamedWithTheDataFolderGetsAHint)
{
    cTempDir dir;
    dir.write("data/mydemo.txt", "<demo/>");
    // The first list is spelled out as a vector because it gives the braced lists after it their
    // type. The hint must be the same for a play, a check and a render.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"data/mydemo.txt"},
                                                 {"--check", "data/mydemo.txt"},
                                                 {"--render", "out/", "data/mydemo.txt"}}) {
        SCOPED_TRACE(args.front());
        cRunResult run = runTessary(dir, args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find("tessary: note: script names are relative to data/: try mydemo.txt\n"),
                  std::string::npos)
            << run.output;
    }
}

// Full screen that the display refuses says why, beside the message box.
TEST(EffectFindings, AFullScreenThatFailsSaysWhy)
{
    cTempDir dir;
    // The 64x48 in the expected message is the size that script() writes into the demo tag; the
    // two must change together. The match stops before the desktop's size, which depends on the
    // display.
    cRow row{"", {"--fullscreen"}, "", {}};
    cRunResult run = runRow(row, dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("tessary: full screen failed, playing in a window: the display has no 64x48 mode at 32 "
                              "bits; the desktop is "),
              std::string::npos)
        << run.output;
}

// --version gives the package version on the line after the build's.
TEST(EffectFindings, TheVersionStandsBesideTheBuild)
{
    cTempDir dir;
    cRunResult run = runTessary(dir, {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // regex_match must cover the whole output, so an extra line before or after fails. The version
    // needs three numbers, as in "Version 1.2.3".
    EXPECT_TRUE(std::regex_match(run.output, std::regex(R"(Tessary \(Build: [^)]+\)\nVersion \d+\.\d+\.\d+\n)")))
        << run.output;
}

}   // namespace
