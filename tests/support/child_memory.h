// child_memory.h - runs a piece of work in a child process and reports what
// it answered and how much its peak resident memory grew meanwhile (from
// getrusage), so that tests can bound the memory hostile input costs.
// Under AddressSanitizer peak memory says little (shadow memory, quarantine):
// MEMORY_MEASURABLE is false there and tests skip the bound.
#pragma once
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MEMORY_MEASURABLE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MEMORY_MEASURABLE = false;
#else
constexpr bool MEMORY_MEASURABLE = true;
#endif
#else
constexpr bool MEMORY_MEASURABLE = true;
#endif

struct cChildRun {
    bool finished = false;   // the child exited normally
    std::string answer;      // what the work returned
    long grownKB = -1;       // peak resident size over the size at the start
};

inline cChildRun runInChild(const std::function<std::string()>& work)
{
    cChildRun result;
    int channel[2];
    if (pipe(channel) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::string answer = work();
        getrusage(RUSAGE_SELF, &after);
        std::string text = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + answer;
        ssize_t written = write(channel[1], text.data(), text.size());
        _exit(written == ssize_t(text.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    size_t newline = text.find('\n');
    result.finished = true;
    result.grownKB = std::stol(text.substr(0, newline));
    result.answer = text.substr(newline + 1);
    return result;
}
