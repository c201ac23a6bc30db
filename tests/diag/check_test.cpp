// tessary --check: the bundled demo passes without a finding and leaves no
// file behind; the broken scripts of tests/diag/broken give exactly the
// findings of their expected.txt, sorted, each once, and exit 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diag/player_run.h"

namespace {

// Runs the built player with --check on scripts placed in a temporary folder and compares what it
// prints and its exit code with fixed expectations. Each test makes its own cTempDir, fills its
// data folder where the test needs files, calls runTessary and reduces the output to finding lines
// with findings(). Whole vectors are compared in most tests, so a missing, extra, repeated or
// reordered finding fails them. Expected lines come from the test itself or, for the broken
// scripts, from a text file that readExpected() parses.
TEST(Check, TheBundledDemoPassesWithoutAFinding)
{
    cTempDir dir;
    copyBundledData(dir);
    for (const char* script : {"script.txt", "render.txt"}) {
        SCOPED_TRACE(script);
        cRunResult run = runTessary(dir, {"--check", script});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(findings(run.output), std::vector<std::string>()) << run.output;
        // An empty findings list would also result from a player that printed nothing; the summary
        // line proves that the check ran to its end.
        EXPECT_NE(run.output.find(std::string(script) + ": 0 errors, 0 warnings\n"), std::string::npos) << run.output;
    }
    // Nothing was played or written: no log, no key log, no captured frames.
    EXPECT_FALSE(dir.exists("log.txt"));
    EXPECT_FALSE(dir.exists("keylog.txt"));
    EXPECT_FALSE(dir.exists("frames"));
}

// expected.txt: "== script" starts a script's block, then its findings in
// order, then "exit N"; "#" lines are comments.
struct cExpected {
    std::vector<std::string> findings;
    // Stays -1 when a block has no "exit N" line. No normal exit status equals it, so the
    // forgotten line shows up as a failure.
    int exitCode = -1;
};

// Keeps the script name of the last "== " line and files the lines after it under that name. "==
// a.txt", "a.txt:2: error: x", "exit 1" become one entry with one finding and exit code 1. A file
// that cannot be opened gives an empty map.
std::map<std::string, cExpected> readExpected(const std::string& path)
{
    std::map<std::string, cExpected> out;
    std::ifstream in(path);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // rfind with position 0 is a test for a prefix. The header only sets the name: the map
        // entry appears with the first finding or exit line, so a header with nothing under it
        // adds no script.
        if (line.rfind("== ", 0) == 0)
            current = line.substr(3);
        else if (line.rfind("exit ", 0) == 0)
            out[current].exitCode = std::stoi(line.substr(5));
        else
            out[current].findings.push_back(line);
    }
    return out;
}

// The blocks of expected.txt decide which scripts run, so a new broken script needs a block there
// as well as its own file.
TEST(Check, BrokenScriptsGiveEachFindingOnceSorted)
{
    const std::string folder = std::string(TESSARY_TEST_DIR) + "/diag/broken";
    std::map<std::string, cExpected> expected = readExpected(folder + "/expected.txt");
    // With an empty map the loop below would run no script and the test would pass.
    ASSERT_FALSE(expected.empty());
    cTempDir dir;
    copyBundledData(dir);
    // copy_file throws when the target exists, so a broken script must not share its name with a
    // file already in the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt" && entry.path().filename() != "expected.txt")
            std::filesystem::copy_file(entry.path(), dir.root / "data" / entry.path().filename());
    for (const auto& [script, wanted] : expected) {
        SCOPED_TRACE(script);
        cRunResult run = runTessary(dir, {"--check", script});
        EXPECT_EQ(run.exitCode, wanted.exitCode);
        EXPECT_EQ(findings(run.output), wanted.findings) << run.output;
    }
}

// An effect is held to the params it declares; one that declares none is not
// checked. An effect of the draw order that never gets enabled is named.
TEST(Check, EffectsAreHeldToWhatTheyDeclare)
{
    cTempDir dir;
    std::filesystem::copy_file(std::string(TESSARY_BUILD_DIR) + "/tests/fxrecord.so", dir.root / "fxrecord.so");
    dir.write("data/t.txt", "<demo>\n"
                            "<loadplugin file=\"./fxrecord.so\"/>\n"
                            "<add type=\"bare\" name=\"b\"/>\n"
                            "<b anything=\"1\" enabled=\"0\"/>\n"
                            "<add type=\"recorder\" name=\"r\"/>\n"
                            "<r sped=\"1\" speed=\"fast\"/>\n"
                            "<add type=\"bare\" name=\"later\"/>\n"
                            "<later enabled=\"0\"/>\n"
                            "<event time=\"1\"><later enabled=\"1\"/></event>\n"
                            "<draworder effect=\"b\" effect=\"r\" effect=\"later\"/>\n"
                            "<run/>\n"
                            "</demo>\n");
    cRunResult run = runTessary(dir, {"--check", "t.txt"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(findings(run.output),
              (std::vector<std::string>{
                  "t.txt:3: warning: effect b stands in a draw order but is never enabled: it is never drawn",
                  "t.txt:6: warning: effect r [recorder] has no param \"sped\" (did you mean \"speed\"?)",
                  "t.txt:6: warning: effect r [recorder] speed=\"fast\" is not a number (read as 0); a float is "
                  "expected",
              }))
        << run.output;
}

TEST(Check, SyncFindingsNameTheirLine)
{
    cTempDir dir;
    // Key 0 is at row 4 and key 1 at row 2; the step backwards makes the whole file unread.
    dir.write("data/sync/bad.rocket", "<sync><tracks><track name=\"a\"><key row=\"4\" value=\"1\"/>"
                                      "<key row=\"2\" value=\"1\"/></track></tracks></sync>");
    const std::string body = "<loadplugin file=\"libfx_basic.so\"/>\n"
                             "<add type=\"clear\" name=\"c\"/>\n"
                             "<c color=\"{a},{b},0,1\"/>\n"
                             "<event beat=\"4\"><c color=\"1,1,1,1\"/></event>\n"
                             "<run/>\n";
    dir.write("data/nosync.txt", "<demo>\n" + body + "</demo>\n");
    dir.write("data/badsync.txt", "<demo>\n<sync file=\"bad.rocket\"/>\n" + body + "</demo>\n");
    cRunResult none = runTessary(dir, {"--check", "nosync.txt"});
    EXPECT_EQ(findings(none.output),
              (std::vector<std::string>{
                  "nosync.txt:4: warning: track \"a\" is in no sync file (the demo has no <sync>): it stays 0",
                  "nosync.txt:4: warning: track \"b\" is in no sync file (the demo has no <sync>): it stays 0",
                  "nosync.txt:5: warning: <event> placed by beat in a demo without a <sync>: it follows 120 bpm and "
                  "8 rows a beat",
              }))
        << none.output;
    // Track a is named in the rejected file and still counts as missing. The event placed by beat
    // gives no warning here, because the demo does have a <sync> tag.
    cRunResult bad = runTessary(dir, {"--check", "badsync.txt"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(findings(bad.output),
              (std::vector<std::string>{
                  "badsync.txt:2: error: sync file data/sync/bad.rocket is not read: track \"a\": key 1 (row 2) comes "
                  "after row 4; its tracks are 0",
                  "badsync.txt:5: warning: track \"a\" is in no sync file: it stays 0",
                  "badsync.txt:5: warning: track \"b\" is in no sync file: it stays 0",
              }))
        << bad.output;
}

TEST(Check, QuietKeepsTheErrors)
{
    cTempDir dir;
    dir.write("data/t.txt", "<demo>\n<draworderr/>\n<loadplugin file=\"libfx_nothere.so\"/>\n<run/></demo>");
    cRunResult run = runTessary(dir, {"--check", "--quiet", "t.txt"});
    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> lines = findings(run.output);
    // Stops the test before lines[0] is read from an empty vector.
    ASSERT_EQ(lines.size(), 1u) << run.output;
    EXPECT_EQ(lines[0].rfind("t.txt:3: error: effect library libfx_nothere.so cannot be loaded", 0), 0u);
    // Warnings are counted all the same.
    EXPECT_NE(run.output.find("t.txt: 1 error, 1 warning\n"), std::string::npos) << run.output;
}

// The folder holds no script at all. The finding has no line number, since there is no line to
// point at.
TEST(Check, AScriptThatCannotBeReadFails)
{
    cTempDir dir;
    cRunResult run = runTessary(dir, {"--check", "gone.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(findings(run.output),
              std::vector<std::string>{"gone.txt: error: cannot read the script: data/gone.txt is missing or empty"});
}

} // namespace
