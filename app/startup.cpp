#include "app/startup.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "app/log.h"
#include "demo/demo.h"
#include "script/script.h"

namespace {

// The name handed to the script reader and shown in the log.
char scriptFileName[256] = "script.txt";

// Each demo tag gets a fresh demo object, destroyed before the next tag.
void runDemo(cTag* tag)
{
    std::unique_ptr<fDemo> demo(new fDemo);
    demo->apply(tag);
}

} // namespace

int runPlayer(int argc, char** argv)
{
    std::strcpy(scriptFileName, "script.txt");
    bool nameFits = true;
    if (argc > 1 && argv[1]) {
        size_t length = std::strlen(argv[1]);
        if (length < sizeof scriptFileName)
            std::memcpy(scriptFileName, argv[1], length + 1);
        else
            nameFits = false;
    }

    std::printf("Tessary (Build: %s %s)\n", __TIME__, __DATE__);
    std::printf("Player by the Tessary authors: script, effects, scenes and images\n\n");
    std::fflush(stdout);

    cLog* log = getLog();
    log->setFile("log.txt");
    log->setOutputs(LOG_TO_FILE);
    log->setEnabled(true);

    if (!nameFits) {
        log->print("ERROR: script name longer than %d characters, not loaded",
                   int(sizeof scriptFileName) - 1);
        return 0;
    }

    log->print("Parsing Script [%s]", scriptFileName);
    std::unique_ptr<cScript> script(new cScript);
    if (script->load(scriptFileName) != 0) {
        log->print("%s", getScriptError());
    } else {
        log->print("done.");
        size_t count = script->children.size();
        for (size_t i = 0; i < count; ++i) {
            cTag* tag = script->children[i].get();
            if (strcasecmp(tag->name, "demo") == 0)
                runDemo(tag);
        }
    }
    script.reset();
    return 0;
}
