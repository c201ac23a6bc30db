// Start-up: the built player as a whole, and the walk over the demo tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "script/script.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

// exitCode stays -1 when the pipe or the spawn fails, and is -1 too for a player ended by a
// signal, so it cannot be mistaken for a real exit code. out holds stdout only.
struct cRun {
    std::string out;
    int exitCode = -1;
};

// Runs the built player in the working directory with these arguments.
cRun runBinary(const std::vector<std::string>& args)
{
    cRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout goes into the pipe; stderr stays that of the test.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    std::string binary = TESSARY_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own write end has to go before the reading starts: while it is open, read()
    // never reports the end and the loop would hang after the player exits.
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n;
        // Drained before waitpid(): a player that fills the pipe blocks until someone reads, and
        // waiting for it first would deadlock.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            run.out.append(buffer, size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeFds[0]);
    return run;
}

// The messages of log.txt, each line checked for its shape:
// counter, UTC time, level-0 bar, message, CR LF.
std::vector<std::string> logMessages(const std::string& log)
{
    std::vector<std::string> messages;
    // [^]* matches line breaks too, which a dot would not: a message may hold a bare LF, as the
    // texture size line does. Group 1 is the counter, group 2 the message.
    static const std::regex line(R"(^(\d{6})\|\[\d\d:\d\d:\d\d\.\d{3}\]  \*\*\*\* ([^]*)$)");
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos)
            break;
        std::string text = log.substr(start, end - start);
        std::smatch m;
        if (std::regex_match(text, m, line)) {
            // Counters run from 000000 without a gap. A line of the wrong shape is not stored, so
            // the counters after it are reported as well.
            EXPECT_EQ(std::stoi(m[1]), int(messages.size()));
            messages.push_back(m[2]);
        } else {
            ADD_FAILURE() << "bad log line: " << text;
        }
        start = end + 2;
    }
    return messages;
}

TEST(PlayerProcess, BannerLogAndExitCode)
{
    cTempDir dir;
    dir.write("data/script.txt", "<demo name=\"t\"/>\n");
    // This old line lacks the counter and time, so logMessages() would report it if the player
    // appended to the log instead of replacing it.
    dir.write("log.txt", "old run\r\n");
    cRun run = runBinary({});
    EXPECT_EQ(run.exitCode, 0);
    // The day may begin with a space, as __DATE__ pads days below ten. One more non-empty line and
    // a blank one must follow.
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex(R"(^Tessary \(Build: \d\d:\d\d:\d\d [A-Z][a-z]{2} [ \d]\d \d{4}\)\n[^\n]+\n\n)")))
        << run.out;
    EXPECT_NE(run.out.find("load[data/script.txt]\n"), std::string::npos);
    // The demo tag opens a window, whose start-up reports the texture size.
    std::vector<std::string> messages = logMessages(dir.read("log.txt"));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Parsing Script [script.txt]");
    EXPECT_EQ(messages[1], "done.");
    EXPECT_TRUE(std::regex_match(messages[2], std::regex("Maximum texture size: \\d+x\\d+\n"))) << messages[2];
}

TEST(PlayerProcess, ScriptNamesAndFailedLoads)
{
    const std::string longName(300, 'n');
    // 251 + 4 = 255 characters, the longest name accepted. Its "couldn't find " message would take
    // 14 + 255 = 269 characters, so the expected text is cut to 255 and loses the last 14 of the
    // name.
    const std::string name255 = std::string(251, 'm') + ".txt";
    struct {
        const char* what;
        std::vector<std::string> args;
        std::string scriptText;   // written as data/script.txt
        std::vector<std::string> messages;
        int exitCode = 1;         // no demo played in any of these
    } cases[] = {
        {"only the first argument is used", {"other.txt", "script.txt"}, "<intro/>",
         {"Parsing Script [other.txt]", "done."}},
        {"missing file with a % in its name", {"100%s%n.txt"}, "<intro/>",
         {"Parsing Script [100%s%n.txt]", "couldn't find 100%s%n.txt"}},
        {"malformed script", {}, "<demo>\n<a></b>\n</demo>",
         {"Parsing Script [script.txt]", "ERROR: tag [demo] couldn't be read"}},
        {"error text ending in a line break", {}, "<demo/><x",
         {"Parsing Script [script.txt]", "XML Error expected > [<x]\n"}},
        {"no demo tag", {}, "<intro/>", {"Parsing Script [script.txt]", "done."}},
        {"255 characters fit", {name255}, "",
         {"Parsing Script [" + name255 + "]", ("couldn't find " + name255).substr(0, 255)}},
        {"longer names are refused", {longName}, "",
         {"ERROR: script name longer than 255 characters, not loaded"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cTempDir dir;
        // script.txt is there in every row, so the rows that report a missing file also show that
        // the player does not fall back on it.
        dir.write("data/script.txt", c.scriptText);
        dir.write("data/other.txt", "<intro/>");
        cRun run = runBinary(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(logMessages(dir.read("log.txt")), c.messages);
    }
}

TEST(PlayerProcess, BundledScriptReads)
{
    // The demo scripts that ship with the player must load, with the body
    // they include (a missing include would read as nothing).
    cTempDir dir;
    for (const char* name : {"script.txt", "render.txt", "demo.txt"}) {
        std::ifstream in(std::string(TESSARY_SOURCE_DIR) + "/data/" + name, std::ios::binary);
        dir.write(std::string("data/") + name, std::string(std::istreambuf_iterator<char>(in), {}));
    }
    for (const char* name : {"script.txt", "render.txt"}) {
        SCOPED_TRACE(name);
        cScript script;
        ASSERT_EQ(script.load(name), 0) << getScriptError();
        ASSERT_EQ(script.children.size(), 1u);
        EXPECT_STREQ(script.children[0]->name, "demo");
        std::vector<std::string> commands;
        // Only direct children count; a command nested deeper would not be found. Order and
        // repeats do not matter.
        for (const auto& child : script.children[0]->children)
            commands.push_back(child->name);
        for (const char* command : {"loadplugin", "add", "texture", "surface", "camera", "event", "draworder", "load",
                                    "run", "exit"})
            EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;
    }
}

// Which demo tags ran, told by the log: each names itself in an add tag that
// finds no module.
std::vector<std::string> ranDemos(const std::string& log)
{
    std::vector<std::string> ran;
    const std::string mark = "could not find effect: ";
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
        size_t begin = at + mark.size();
        // The name ends at the CR of the log's line end: "could not find effect: one\r\n" gives
        // "one".
        ran.push_back(log.substr(begin, log.find('\r', begin) - begin));
    }
    return ran;
}

TEST(Startup, RunsTopLevelDemoTagsInAnyCase)
{
    // The expected names leave out nested and child, whose demo tags lie inside another tag, and
    // no, whose tag only begins like demo. In the second row the declaration takes the demo tag in
    // as its child, so none is at the top. In the third the unfinished last tag fails the whole
    // load, and the complete one before it does not run either.
    struct {
        const char* what;
        const char* script;
        std::vector<std::string> ran;
        int exitCode;   // 0 only when a demo tag ran
    } cases[] = {
        {"any case, top level only",
         "<DEMO><add type=\"t\" name=\"one\"/></DEMO>"
         "<intro><demo><add type=\"t\" name=\"nested\"/></demo></intro>"
         "<Demo><add type=\"t\" name=\"two\"/><demo><add type=\"t\" name=\"child\"/></demo></Demo>"
         "<demos><add type=\"t\" name=\"no\"/></demos><demo><add type=\"t\" name=\"three\"/></demo>",
         {"one", "two", "three"}, 0},
        {"an XML declaration holds the demo tag",
         "<?xml version=\"1.0\"?>\n<demo><add type=\"t\" name=\"one\"/></demo>", {}, 1},
        {"a failed load runs nothing", "<demo><add type=\"t\" name=\"one\"/></demo><demo", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cTempDir dir;
        dir.write("data/script.txt", c.script);
        char arg0[] = "tessary";
        char* argv[] = {arg0, nullptr};
        // Runs inside the test process, without arguments, so the default script.txt is read.
        EXPECT_EQ(runPlayer(1, argv), c.exitCode);
        EXPECT_EQ(ranDemos(dir.read("log.txt")), c.ran);
    }
}

} // namespace
