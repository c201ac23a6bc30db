// The mistakes a demo maker makes, each played by the built player: the
// finding on stderr names the file, the line and the kind; the log's own
// lines are still there; the exit code says whether a demo played.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "diag/player_run.h"

namespace {

const std::string PLUGIN = "<loadplugin file=\"libfx_basic.so\"/>\n";

// Rows fill this aggregate by position and may stop early, because the later fields have defaults.
// A new field therefore belongs at the end, or the longer rows shift.
struct cMistake {
    const char* what;
    std::string body;                            // lines 2.. of t.txt, inside the demo tag
    std::vector<std::string> found;              // finding lines (their start), each printed once
    std::vector<std::string> logged = {};        // log messages (their start) that stay
    // 1 is expected where the demo tag can't be read or there is none. An error finding alone does
    // not mean 1: the rows with a missing texture or a wrong library still expect 0.
    int exitCode = 0;
    // Keyed by the path below data/, the same name the include tag uses.
    std::map<std::string, std::string> files = {};   // more files under data/
    // Options placed before the script's name on the command line.
    std::vector<std::string> args = {};
    bool whole = false;                          // body is the whole script
};

std::string script(const cMistake& m)
{
    // For mistakes in or around the demo tag itself, which the wrapper would hide; line numbers
    // then count from the body's own first line.
    if (m.whole)
        return m.body;
    // The exit event at time 0 ends the run at once, so a row whose demo plays doesn't wait for
    // the process timeout.
    return "<demo name=\"t\" width=\"64\" height=\"48\">\n" + m.body +
           "<event time=\"0\"><exit/></event>\n<run/>\n</demo>\n";
}

TEST(Mistakes, EachIsNamedWithItsFileLineAndKind)
{
    const cMistake mistakes[] = {
        {"a typo in a tag", PLUGIN + "<add type=\"image\" name=\"pic\"/>\n<ad type=\"image\" name=\"pic2\"/>\n"
                                     "<draworder effect=\"pic\" effect=\"pic2\"/>\n",
         {"t.txt:4: warning: unknown command <ad>: no command and no effect has that name (did you mean <add>?)",
          "t.txt:5: warning: <draworder> names no effect: there is no effect \"pic2\" (did you mean \"pic\"?)"},
         {"XML Error: DrawOrder"}},
        {"a command misspelt", PLUGIN + "<add type=\"clear\" name=\"sky\"/>\n<draworderr effect=\"sky\"/>\n",
         {"t.txt:4: warning: unknown command <draworderr>: no command and no effect has that name (did you mean "
          "<draworder>?)"}},
        {"a missing quote in the main file", PLUGIN + "<add type=\"image name=\"pic\"/>\n",
         {"t.txt:3: error: stray '\"' in the params of <add>"},
         {"ERROR: tag [demo] couldn't be read"}, 1},
        {"a closing quote missing in an included file", "<include file=\"part.txt\"/>\n",
         {"part.txt:3: warning: the value of \"color\" in <c> runs on to line 4: is its closing quote missing?"},
         {}, 0,
         {{"part.txt", "The part.\n" + PLUGIN + "<c color=\"0.5,0.5,0.5,1/>\n<add type=\"clear\" name=\"c\"/>\n"}}},
        {"an error inside an included file", "<include file=\"part.txt\"/>\n",
         {"part.txt:2: error: the value of \"v\" in <y> has no closing quote"},
         {"ERROR: tag [demo] couldn't be read"}, 1, {{"part.txt", "<x/>\n<y v=\"1/>\n"}}},
        {"txt for text", PLUGIN + "<add type=\"text\" name=\"title\"/>\n<title txt=\"hello\"/>\n",
         {"t.txt:4: warning: effect title [text] has no param \"txt\" (did you mean \"text\"?)"}},
        {"colour2 for color2",
         PLUGIN + "<add type=\"clear\" name=\"sky\"/>\n<sky gradient=\"1\" colour2=\"1,0,0,1\"/>\n",
         {"t.txt:4: warning: effect sky [clear] has no param \"colour2\" (did you mean \"color2\"?)"}},
        {"a value of the wrong kind", PLUGIN + "<add type=\"image\" name=\"pic\"/>\n<pic size=\"big\"/>\n",
         {"t.txt:4: warning: effect pic [image] size=\"big\" is not a list of numbers separated by commas"}},
        {"a camera that is not there",
         PLUGIN + "<camera mode=\"create\" name=\"orbit\"/>\n<add type=\"object\" name=\"knot\"/>\n"
                  "<knot camera=\"fyl\"/>\n",
         {"t.txt:5: warning: no camera is named \"fyl\": a new camera at its defaults is used"}},
        {"a missing texture file", "<texture mode=\"load\" filename=\"gone.png\"/>\n",
         {"t.txt:2: error: texture \"gone.png\": file data/textures/gone.png not found; a magenta-and-black checker "
          "stands in"}},
        {"a wrong library name", "<loadplugin file=\"libfx_basics.so\"/>\n<add type=\"image\" name=\"pic\"/>\n",
         {"t.txt:2: error: effect library libfx_basics.so cannot be loaded: ",
          "t.txt:3: error: effect pic is not made: no effect library is loaded before this add"},
         {"ERROR loadlibrary: libfx_basics.so not found", "could not find effect: pic"}},
        {"an effect type no library offers", PLUGIN + "<add type=\"imag\" name=\"pic\"/>\n",
         {"t.txt:3: error: effect pic is not made: no loaded library offers effect type \"imag\" (did you mean "
          "\"image\"?)"},
         {"could not find effect: pic"}},
        {"a texture guessed from the README", "<texture file=\"a.png\"/>\n",
         {"t.txt:2: warning: <texture> has no param \"file\" (did you mean \"filename\"?)",
          "t.txt:2: warning: <texture> without mode does nothing (load/create)"}},
        {"a loading effect that is not there", "<load effect=\"loader\"/>\n",
         {"t.txt:2: warning: <load> names no effect: there is no effect \"loader\""}, {"Loading."}},
        {"a surface never declared", "<draworder surface=\"stage\"/>\n",
         {"t.txt:2: warning: <draworder> names surface \"stage\", which no surface tag declared"}},
        {"a param of the demo tag misspelt", "<demo widht=\"64\"/>\n",
         {"t.txt:1: warning: <demo> has no param \"widht\" (did you mean \"width\"?)"}, {}, 0, {}, {}, true},
        {"an event replayed while the start is sought: told once", "<event time=\"0\"><ad/></event>\n",
         {"t.txt:2: warning: unknown command <ad>"}, {}, 0, {}, {"--start", "1"}},
        {"no demo tag", "<intro/>\n", {"t.txt:1: warning: top-level <intro> is skipped: only <demo> tags run"}, {}, 1,
         {}, {}, true},
    };
    // The checks in this loop are EXPECTs, so one failing row doesn't keep the later ones from
    // running.
    for (const cMistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        // A new folder for each row, so log.txt and the data files can't come from the row before.
        cTempDir dir;
        dir.write("data/t.txt", script(m));
        for (const auto& file : m.files)
            dir.write("data/" + file.first, file.second);
        std::vector<std::string> args = m.args;
        args.push_back("t.txt");
        cRunResult run = runTessary(dir, args);
        EXPECT_EQ(run.exitCode, m.exitCode) << run.output;
        std::vector<std::string> lines = findings(run.output);
        // Exactly one match: a finding that is missing fails, and so does one told twice, as in
        // the replayed event row. Only the start is compared, which leaves the loader's own reason
        // after "cannot be loaded: " open. Findings that no row lists go unnoticed here.
        for (const std::string& line : m.found)
            EXPECT_EQ(countOf(lines, line), 1u) << line << "\n" << run.output;
        std::vector<std::string> log = logMessages(dir.read("log.txt"));
        for (const std::string& message : m.logged)
            EXPECT_EQ(countOf(log, message), 1u) << message;
    }
}

// The console's own lines stay where they were: the reader's "**** ILLEGAL
// ****" and the lookup's "Error: file not found", beside the findings.
TEST(Mistakes, TheConsoleKeepsItsOwnLines)
{
    cTempDir dir;
    dir.write("data/t.txt", "<demo>\n<texture mode=\"load\" filename=\"gone.png\"/>\n</demo>");
    cRunResult run = runTessary(dir, {"t.txt"});
    // Searched as one string, so the two lines must also be adjacent: a finding printed between
    // them would fail this.
    EXPECT_NE(run.output.find("load[data/textures/gone.png]\nError: file not found data/textures/gone.png\n"),
              std::string::npos)
        << run.output;
    // Overwrites the first script in the same folder; the second run reads only the new one.
    dir.write("data/t.txt", "<demo>\n<add type=\"x name=\"y\"/>\n</demo>");
    run = runTessary(dir, {"t.txt"});
    EXPECT_NE(run.output.find("**** ILLEGAL ****\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 1);
}

// --quiet keeps warnings off the console, not errors.
TEST(Mistakes, QuietSilencesWarningsOnly)
{
    cTempDir dir;
    dir.write("data/t.txt", "<demo width=\"64\" height=\"48\">\n<draworderr/>\n"
                            "<texture mode=\"load\" filename=\"gone.png\"/>\n"
                            "<event time=\"0\"><exit/></event><run/></demo>");
    cRunResult run = runTessary(dir, {"--quiet", "t.txt"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> lines = findings(run.output);
    // Must stop the test on failure, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << run.output;
    // 19 characters reach just past "t.txt:3: error: " into the message, enough to show that the
    // line left is the texture's error.
    EXPECT_EQ(lines[0].substr(0, 19), "t.txt:3: error: tex");
}

} // namespace
