// log.h - the one process-wide log (reached as app/log.h by plug-ins).
//
// getLog() returns the log; it exists from the first call to the end of the
// process and starts disabled. Start-up calls setFile("log.txt"),
// setOutputs(LOG_TO_FILE) and setEnabled(true); from then on every print()
// writes one line:
//
//   000000|[hh:mm:ss.mmm]  **** message\r\n
//
// (counter, UTC time, level bar, indent tabs, the message, CR LF). The file is
// opened, written, flushed and closed for every line, so it is complete up to
// the last line even if the process dies. The first line after setFile
// truncates the file; later lines append. Messages are formatted exactly once
// and written verbatim ("%" in a file name stays "%"). Messages are cut at
// 16383 characters. The log never reports an error to its caller: a file that
// cannot be written loses the line for the file only, and the first such
// failure after setFile() is told once on standard error:
//   Warning: log file log.txt cannot be written (Permission denied)
// Not re-entrant; one thread.
#pragma once
#include <cstdint>

enum : uint32_t {
    LOG_TIME = 0x40,
    LOG_DATE = 0x80,
    LOG_COUNTER = 0x100,
    LOG_LEVELBAR = 0x200,
};

enum : uint32_t {
    LOG_TO_FILE = 1,
    LOG_TO_CONSOLE = 2,
    LOG_TO_MESSAGEBOX = 8,
};

class cLog {
public:
    uint32_t options = LOG_COUNTER | LOG_LEVELBAR | LOG_TIME;
    uint32_t outputs = LOG_TO_FILE;
    uint32_t indent = 0;
    uint32_t lineCount = 0;
    char fileName[256] = "log.txt";
    uint32_t level = 0;
    uint8_t fileStarted = 0;
    uint8_t enabled = 0;

    ~cLog();

    void setFile(const char* name);
    void setOutputs(uint32_t bits);
    void setEnabled(bool flag);
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void write(uint32_t level, const char* text);
};

cLog* getLog();
