// fxLog: the effects' way into the process-wide log.
#include "fx/log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/log.h"

void fxLog(const char* format, ...)
{
    cLog* log = getLog();
    if (!log->enabled || !format)
        return;
    // The log cuts its lines at 16383 characters as well.
    char message[16384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    log->write(0, message);
}
