// process.h - other programs run from a test: the built player, the build
// tools, an X server.
//
// cProcess starts a program at once in its own process group, in a chosen
// folder, with the test's environment plus some overrides; its standard output
// and error go to a file. Nothing here waits without a limit: waitFor() takes
// a timeout, and the destructor kills a program that is still running (its
// whole group) and reaps it. run() is the one-shot form: start, wait up to the
// limit, kill on overrun, return the exit code and the output.
//
// findProgram() looks a program up on PATH (empty when missing), for tests that
// skip when a tool is not installed. logMessages() splits a log.txt into its
// messages (the text after the level bar of each CR LF line).
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

struct cRunResult {
    int exitCode = -1;       // -1: killed, crashed or could not start
    bool timedOut = false;
    std::string output;      // standard output and error, interleaved
};

class cProcess {
public:
    // argv[0] is a path or a name looked up on PATH. env holds "NAME=value"
    // overrides. passFd, when not -1, is handed to the program as its fd 3.
    cProcess(const std::vector<std::string>& argv, const std::string& folder,
             const std::vector<std::string>& env = {}, int passFd = -1)
    {
        char pattern[] = "/tmp/tessary-output-XXXXXX";
        int out = mkstemp(pattern);
        if (out < 0)
            return;
        outputPath = pattern;

        std::vector<std::string> environment = mergedEnvironment(env);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            int in = open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            if (passFd >= 0)
                dup2(passFd, 3);
            if (!folder.empty() && chdir(folder.c_str()) != 0)
                _exit(126);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (pid > 0)
            setpgid(pid, pid);
        close(out);
    }
    ~cProcess()
    {
        kill();
        if (!outputPath.empty())
            unlink(outputPath.c_str());
    }
    cProcess(const cProcess&) = delete;
    cProcess& operator=(const cProcess&) = delete;

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }

    // True once the program has ended (within the timeout).
    bool waitFor(double seconds)
    {
        if (pid <= 0)
            return true;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int status = 0;
            pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid = 0;
                return true;
            }
            if (done < 0) {
                pid = 0;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Ends the program and everything it started, then reaps it.
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill(-pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        code = -1;
    }

    int exitCode() const { return code; }

    std::string output() const
    {
        std::ifstream in(outputPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static cRunResult run(const std::vector<std::string>& argv, const std::string& folder, double timeoutSeconds,
                          const std::vector<std::string>& env = {})
    {
        cRunResult result;
        cProcess process(argv, folder, env);
        if (!process.started())
            return result;
        result.timedOut = !process.waitFor(timeoutSeconds);
        if (result.timedOut)
            process.kill();
        result.exitCode = process.exitCode();
        result.output = process.output();
        return result;
    }

private:
    pid_t pid = -1;
    int code = -1;
    std::string outputPath;

    static std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides)
    {
        std::vector<std::string> merged;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const std::string& o : overrides)
                replaced = replaced || o.compare(0, name.size(), name) == 0;
            if (!replaced)
                merged.push_back(entry);
        }
        merged.insert(merged.end(), overrides.begin(), overrides.end());
        return merged;
    }
};

inline std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string candidate = rest.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

inline std::vector<std::string> logMessages(const std::string& log)
{
    std::vector<std::string> messages;
    const std::string bar = "**** ";
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find("\r\n", start);
        if (end == std::string::npos)
            end = log.size();
        std::string line = log.substr(start, end - start);
        size_t at = line.find(bar);
        messages.push_back(at == std::string::npos ? line : line.substr(at + bar.size()));
        start = end + 2;
    }
    return messages;
}
