#include "app/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <variant>

#include "app/check.h"
#include "app/options.h"
#include "app/player.h"
#include "app/reference.h"
#include "demo/demo.h"
#include "platform/stream.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "script/diagnostics.h"
#include "app/render/render.h"
#include "script/script.h"

namespace {

// The name handed to the script reader and shown in the log.
char scriptFileName[256] = "script.txt";

void printBanner()
{
    // Tests pin this line's text: tests/app/options_test.cpp.
    std::printf("Tessary (Build: %s %s)\n", __TIME__, __DATE__);
}

// Returns the usage exit status, so a caller can report and leave in one statement.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "tessary: %s\n%s\n", message.c_str(), usageHint());
    return 2;
}

} // namespace

// A script name given with the data folder in front ("data/demo.txt") is
// looked for in data/data/: say so beside the reader's error.
void hintDataFolder(const std::string& name)
{
    if (name.rfind("data/", 0) == 0)
        std::fprintf(stderr, "tessary: note: script names are relative to data/: try %s\n", name.c_str() + 5);
}

int runPlayer(int argc, char** argv)
{
    // Live reload loads a changed library in a process of its own first, so
    // that one that crashes as it loads takes only that process down.
    if (argc == 3 && std::strcmp(argv[1], PROBE_LIBRARY_ARGUMENT) == 0)
        return probeLibrary(argv[2]);
    auto parsed = parseOptions(argc, argv);
    if (auto* message = std::get_if<std::string>(&parsed))
        return usageError(*message);
    const cOptions& options = std::get<cOptions>(parsed);
    if (options.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        printBanner();
        std::printf("Version %s\n", TESSARY_VERSION);
        return 0;
    }
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
        return usageError("-C: cannot change to " + options.folder + ": " + std::strerror(errno));
    if (options.listEffects)
        return runListEffects(options.effectLibrary);

    // Findings about the script go to stderr beside the log's own lines, in
    // a play, a check and a render alike.
    diagnostics().setQuiet(options.quiet);
    diagnostics().listenToReader();
    setDataFileMissingObserver(reportMissingFile);
    setDataFileCaseObserver(reportCaseMatchedFile);

    if (!options.render.empty())
        return runRender(options);
    if (!options.frames.empty())
        return usageError("--frames: goes with --render OUTPUT");
    muteAudio = options.mute;

    std::strcpy(scriptFileName, "script.txt");
    bool nameFits = options.script.size() < sizeof scriptFileName;
    if (nameFits)
        std::memcpy(scriptFileName, options.script.c_str(), options.script.size() + 1);
    if (options.check) {
        if (!nameFits) {
            std::fprintf(stderr, "tessary: error: script name longer than %d characters\n",
                         int(sizeof scriptFileName) - 1);
            return 1;
        }
        return runCheck(options, scriptFileName);
    }

    printBanner();
    std::printf("Player by the Tessary authors: script, effects, scenes and images\n\n");
    std::fflush(stdout);

    cLog* log = getLog();
    log->setFile("log.txt");
    log->setOutputs(LOG_TO_FILE);
    log->setEnabled(true);

    if (!nameFits) {
        log->print("ERROR: script name longer than %d characters, not loaded",
                   int(sizeof scriptFileName) - 1);
        return 1;
    }

    log->print("Parsing Script [%s]", scriptFileName);
    std::unique_ptr<cScript> script(new cScript);
    int demos = 0;
    int errorsBefore = diagnostics().errors();
    if (script->load(scriptFileName) != 0) {
        log->print("%s", getScriptError());
        // The reader told where and why; its own text is the fallback.
        if (diagnostics().errors() == errorsBefore)
            std::fprintf(stderr, "tessary: %s\n", getScriptError());
        hintDataFolder(options.script);
        return 1;
    }
    log->print("done.");
    checkTopLevel(*script);
    {
        cPlayer player(options);
        demos = player.run(script);
    }
    script.reset();
    if (demos == 0) {
        std::fprintf(stderr, "tessary: %s holds no demo tag\n", scriptFileName);
        return 1;
    }
    return 0;
}
