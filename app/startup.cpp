#include "app/startup.h"

#include <cstdio>

#include "app/log.h"

int runPlayer(int, char**)
{
    std::printf("Tessary (Build: %s %s)\n", __TIME__, __DATE__);
    cLog* log = getLog();
    log->setFile("log.txt");
    log->setOutputs(LOG_TO_FILE);
    log->setEnabled(true);
    return 0;
}
