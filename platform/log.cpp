#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/messagebox.h"

namespace {

char messageArea[16384];
char lineArea[32768];

// Whether the console has been told that the log file cannot be written;
// told once for each file set.
bool fileWarned = false;

void warnFileFailed(const char* fileName, int error)
{
    if (fileWarned)
        return;
    fileWarned = true;
    std::fprintf(stderr, "Warning: log file %s cannot be written (%s)\n", fileName, std::strerror(error));
    std::fflush(stderr);
}

// Writes one line to the file. `opened` tells whether the file could be
// opened; the result is 0, or the reason the line is not in the file.
int writeToFile(const char* fileName, bool append, const char* bytes, size_t length, bool& opened)
{
    errno = 0;
    FILE* file = std::fopen(fileName, append ? "ab" : "wb");
    opened = file != nullptr;
    if (!file)
        return errno ? errno : EIO;
    size_t written = std::fwrite(bytes, 1, length, file);
    int error = written == length ? 0 : (errno ? errno : EIO);
    if (std::fflush(file) != 0 && !error)
        error = errno ? errno : EIO;
    if (std::fclose(file) != 0 && !error)
        error = errno ? errno : EIO;
    return error;
}

// Appends text to the line, keeping room for the closing CR LF and the
// terminator; whatever does not fit is cut.
struct cLineBuilder {
    char* line;
    size_t length = 0;
    static constexpr size_t limit = sizeof(lineArea) - 3;

    explicit cLineBuilder(char* area) : line(area) { line[0] = 0; }

    void append(const char* text, size_t n)
    {
        if (length + n > limit)
            n = limit - length;
        std::memcpy(line + length, text, n);
        length += n;
        line[length] = 0;
    }
    void append(const char* text) { append(text, std::strlen(text)); }
    void appendf(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char cell[64];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(cell, sizeof cell, format, args);
        va_end(args);
        if (n > 0)
            append(cell, size_t(n) < sizeof cell ? size_t(n) : sizeof cell - 1);
    }
    void finish()
    {
        line[length++] = '\r';
        line[length++] = '\n';
        line[length] = 0;
    }
};

} // namespace

cLog::~cLog()
{
    // The process is ending: reset everything, touch no file.
    options = outputs = indent = lineCount = level = 0;
    fileStarted = enabled = 0;
}

cLog* getLog()
{
    static cLog log;
    return &log;
}

void cLog::setFile(const char* name)
{
    std::snprintf(fileName, sizeof fileName, "%s", name ? name : "");
    fileStarted = 0;
    fileWarned = false;
}

void cLog::setOutputs(uint32_t bits)
{
    outputs = bits;
}

void cLog::setEnabled(bool flag)
{
    enabled = flag ? 1 : 0;
}

void cLog::print(const char* format, ...)
{
    if (!enabled)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(messageArea, sizeof messageArea, format, args);
    va_end(args);
    write(0, messageArea);
}

void cLog::write(uint32_t newLevel, const char* text)
{
    if (!enabled)
        return;

    cLineBuilder line(lineArea);
    if (options & LOG_COUNTER)
        line.appendf("%06u|", lineCount);
    if (options & (LOG_DATE | LOG_TIME)) {
        cSystemTime now;
        getSystemTime(&now);
        if (options & LOG_DATE)
            line.appendf("[%02u-%02u-%04u] ", now.day, now.month, now.year);
        if (options & LOG_TIME)
            line.appendf("[%02u:%02u:%02u.%03u] ", now.hour, now.minute, now.second, now.milliseconds);
    }
    level = newLevel & 63;
    if (options & LOG_LEVELBAR) {
        char bar[7];
        for (uint32_t i = 0; i < 5; ++i)
            bar[i] = level >= i ? ' ' : '*';
        bar[5] = ' ';
        bar[6] = 0;
        line.append(bar);
    }
    for (uint32_t i = 0; i < indent && line.length < cLineBuilder::limit; ++i)
        line.append("\t", 1);
    if (text)
        line.append(text);
    line.finish();

    if (outputs & LOG_TO_FILE) {
        // A file that cannot be created stays "not started", so the next line
        // tries to create (and truncate) it again. The console hears of the
        // first failure, so that an older log is not taken for this run's.
        bool opened = false;
        int error = writeToFile(fileName, fileStarted != 0, line.line, line.length, opened);
        if (opened)
            fileStarted = 1;
        if (error != 0)
            warnFileFailed(fileName, error);
    }
    if (outputs & LOG_TO_CONSOLE) {
        std::fwrite(line.line, 1, line.length, stdout);
        std::fflush(stdout);
    }
    if (outputs & LOG_TO_MESSAGEBOX)
        messageBox(line.line, "LOG", MESSAGE_ICON_INFORMATION);
    ++lineCount;
}
