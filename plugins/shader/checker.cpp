/*
 * Runs shader checks in a child process over a socket and turns its answers, or its failure to
 * answer, into a result. checkShader() has the child started or reuses the one running, sends both
 * texts in one message, then reads stage bytes until the final answer. Reading goes through
 * receive(), which watches the deadline and the child's memory between short polls. When a limit
 * is met, the child ends or an answer makes no sense, the child is stopped and refusal() words the
 * reason from the last stage announced. One mutex covers the child, the limits and the program
 * override.
 */
#include "checker.h"

#include "../helper_process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using cClock = std::chrono::steady_clock;

// How often the checker's memory is looked at while it works.
constexpr int POLL_MS = 5;

double limitSeconds = SHADER_CHECK_SECONDS;
uint64_t limitBytes = SHADER_CHECK_MEMORY;
std::string programOverride;

// The checker program, beside this library, the player or the installed
// effect libraries; empty when there is none.
std::string checkerProgram()
{
    if (!programOverride.empty())
        return programOverride;
    return helper::findProgram(reinterpret_cast<void*>(&checkShader), SHADER_CHECK_PROGRAM, TESSARY_INSTALL_LIBDIR);
}

// "2 GB", "512 MB": a limit as the refusal names it.
std::string bytesText(uint64_t bytes)
{
    // Whole gigabytes are written as GB, anything else as MB rounded down: 2147483648 gives "2
    // GB", 1610612736 gives "1536 MB".
    char text[32];
    if (bytes >= (uint64_t(1) << 30) && bytes % (uint64_t(1) << 30) == 0)
        std::snprintf(text, sizeof text, "%llu GB", static_cast<unsigned long long>(bytes >> 30));
    else
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    return text;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// Resident bytes of a process; 0 when it cannot be read.
uint64_t residentBytes(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
    unsigned long long size = 0, resident = 0;
    FILE* statm = std::fopen(path, "r");
    if (!statm)
        return 0;
    // The second field of statm is the resident size in pages, hence the page size below: 25600
    // pages of 4096 bytes are 100 MB. The 0 returned on failure never counts as over the limit in
    // receive().
    if (std::fscanf(statm, "%llu %llu", &size, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

class cChecker {
public:
    ~cChecker() { stop(); }

    // What stands in the way of a check ("" when the checker is ready).
    std::string start()
    {
        // A positive `pid` means a checker is running and has reported ready; stop() and ended()
        // both set it back to -1, so that the next check starts a new one.
        if (pid > 0)
            return "";
        const std::string program = checkerProgram();
        if (program.empty())
            return std::string("the shader checker (") + SHADER_CHECK_PROGRAM + ") is not installed";
        int ends[2];
        // Both ends are close-on-exec, so the child inherits just the copy that dup2 makes for it,
        // and programs the player starts elsewhere do not get the socket.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return std::string("the shader checker could not be started (") + std::strerror(errno) + ")";
        // dup2 onto itself would keep close-on-exec: move it first.
        int moved = ends[1] == SHADER_CHECK_FD ? fcntl(ends[1], F_DUPFD_CLOEXEC, SHADER_CHECK_FD + 1) : ends[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, moved, SHADER_CHECK_FD);
        std::string path = program, socketArg = std::to_string(SHADER_CHECK_FD), parent = std::to_string(getpid());
        char* argv[] = {path.data(), socketArg.data(), parent.data(), nullptr};
        pid_t child = -1;
        // posix_spawn returns its error number instead of setting errno, so `spawned` is what
        // strerror gets below. The strings behind argv are locals that outlive the call.
        int spawned = moved < 0 ? errno : posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (moved >= 0 && moved != ends[1])
            close(moved);
        // The parent must not keep the child's end open: recv would then never report the end of
        // the stream when the child dies.
        close(ends[1]);
        if (spawned != 0) {
            close(ends[0]);
            return std::string("the shader checker could not be started (") + std::strerror(spawned) + ")";
        }
        // Set before the first receive(), which reads from `fd`, and so that stop() can clean up
        // if the start fails.
        pid = child;
        fd = ends[0];
        uint8_t stage = 0;
        std::string why;
        auto deadline = cClock::now() + std::chrono::duration_cast<cClock::duration>(
                                            std::chrono::duration<double>(SHADER_CHECK_START_SECONDS));
        // No base is passed, so memory is not watched while the child sets itself up.
        if (receive(&stage, 1, deadline, nullptr, why) && stage == SHADER_CHECK_READY)
            return "";
        std::string reason = "the shader checker did not start";
        uint32_t length = 0;
        // The length comes from the child, so it is checked before a string of that size is made.
        if (why.empty() && stage == SHADER_CHECK_FAILED && receive(&length, sizeof length, deadline, nullptr, why) &&
            length <= SHADER_CHECK_TEXT_MAX) {
            std::string text(length, '\0');
            if (receive(&text[0], length, deadline, nullptr, why))
                reason = "the shader checker cannot check: " + text;
        } else if (!why.empty()) {
            reason += " (" + why + ")";
        }
        // Harmless if receive() already went through ended(), as both fields are then -1.
        stop();
        return reason;
    }

    // Reads n bytes by the deadline, watching the checker's memory when
    // `base` is given. False with `why` set (a limit: "time", "memory"; or
    // how the checker ended).
    bool receive(void* data, size_t n, cClock::time_point deadline, const uint64_t* base, std::string& why)
    {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            // Looked at on each turn of the loop, so about every POLL_MS while waiting. With a
            // base of 300 MB and a limit of 2048 MB, the check fails above 2348 MB. The child is
            // not killed here; the caller does that with stop().
            if (base && residentBytes(pid) > *base + limitBytes) {
                why = "memory";
                return false;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - cClock::now()).count();
            if (left <= 0) {
                why = "time";
                return false;
            }
            pollfd wait = {fd, POLLIN, 0};
            // Waits for the shorter of the time left and POLL_MS: with 3 ms to go it polls for 3,
            // otherwise for 5.
            int ready = poll(&wait, 1, int(left < POLL_MS ? left : POLL_MS));
            if (ready < 0 && errno != EINTR) {
                why = std::strerror(errno);
                return false;
            }
            // Neither a quiet interval nor an interrupting signal is an error; both go round again
            // to look at memory and time.
            if (ready <= 0)
                continue;
            ssize_t got = recv(fd, p, n, 0);
            if (got < 0 && errno == EINTR)
                continue;
            // 0 bytes means that the child's end has closed, so its exit status is collected to
            // explain why.
            if (got <= 0) {
                why = ended();
                return false;
            }
            p += got;
            n -= size_t(got);
        }
        return true;
    }

    // How the checker ended, once its end of the socket closed.
    std::string ended()
    {
        close(fd);
        fd = -1;
        int status = 0;
        std::string how = "it stopped";
        if (pid > 0 && waitpid(pid, &status, 0) == pid) {
            if (WIFSIGNALED(status))
                how = "it stopped with signal " + std::to_string(WTERMSIG(status));
            else if (WIFEXITED(status))
                how = "it ended with status " + std::to_string(WEXITSTATUS(status));
        }
        // The process has been reaped, so its number may be given to another one; forgetting it
        // keeps stop() from killing a stranger.
        pid = -1;
        return how;
    }

    void stop()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        if (pid > 0) {
            kill(pid, SIGKILL);
            // Waiting after the kill collects the child, which would otherwise stay behind as a
            // zombie.
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    pid_t pid = -1;
    int fd = -1;
};

std::mutex checkerLock;
cChecker checker;

// The refusal for a limit met, or for an end, in a stage.
std::string refusal(uint8_t stage, const std::string& why)
{
    // "memory" and "time" are the exact words receive() sets; any other text tells how the child
    // ended and goes in brackets. A time limit of 5 s met while linking reads "takes more than 5 s
    // to link".
    const char* doing = stage == SHADER_CHECK_LINKING ? "to link" : "to compile";
    if (why == "memory")
        return stage == SHADER_CHECK_DRAWING ? "its first frame takes more than " + bytesText(limitBytes)
                                             : "takes more than " + bytesText(limitBytes) + " " + doing;
    if (why == "time")
        return stage == SHADER_CHECK_DRAWING ? "its first frame did not finish in " + secondsText(limitSeconds)
                                             : "takes more than " + secondsText(limitSeconds) + " " + doing;
    const char* where = stage == SHADER_CHECK_DRAWING   ? "drawing its first frame"
                        : stage == SHADER_CHECK_LINKING ? "linking it"
                                                        : "compiling it";
    return std::string("brings the shader checker down while ") + where + " (" + why + ")";
}

}   // namespace

void setShaderCheckLimits(double seconds, uint64_t memoryBytes)
{
    std::lock_guard<std::mutex> lock(checkerLock);
    limitSeconds = seconds > 0 ? seconds : SHADER_CHECK_SECONDS;
    limitBytes = memoryBytes > 0 ? memoryBytes : SHADER_CHECK_MEMORY;
}

void setShaderCheckProgram(const std::string& path)
{
    std::lock_guard<std::mutex> lock(checkerLock);
    // A running checker would be reused by start() whatever the path says, so it is stopped for
    // the new one to take effect.
    checker.stop();
    programOverride = path;
}

cShaderCheckResult checkShader(const std::string& vertexText, const std::string& fragmentText)
{
    // Held for the whole exchange: requests and answers share one stream and carry no number to
    // tell them apart.
    std::lock_guard<std::mutex> lock(checkerLock);
    cShaderCheckResult result;
    // Returning here, or after a failed start, leaves the outcome at its default,
    // SHADER_CHECK_UNCHECKED.
    if (vertexText.size() > SHADER_CHECK_TEXT_MAX || fragmentText.size() > SHADER_CHECK_TEXT_MAX) {
        result.reason = "too long to check";
        return result;
    }
    result.reason = checker.start();
    if (!result.reason.empty())
        return result;
    // Measured after the start and before the texts are sent, so that what the child already
    // holds, such as its GL context, is not charged to this shader.
    const uint64_t base = residentBytes(checker.pid);
    cShaderCheckRequest request{uint32_t(vertexText.size()), uint32_t(fragmentText.size())};
    std::string message(reinterpret_cast<const char*>(&request), sizeof request);
    message += vertexText;
    message += fragmentText;
    for (size_t done = 0; done < message.size();) {
        // send may take part of the message, hence the loop. MSG_NOSIGNAL turns a dead checker
        // into an error return; without it SIGPIPE could end the player.
        ssize_t sent = send(checker.fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            checker.stop();
            result.reason = "the shader checker stopped before it could check";
            return result;
        }
        done += size_t(sent);
    }
    // If the child fails before it announces a stage, the refusal speaks of compiling.
    uint8_t stage = SHADER_CHECK_COMPILING;
    std::string why;
    for (;;) {
        // Each stage has the whole time limit, from the moment it begins.
        auto deadline =
            cClock::now() + std::chrono::duration_cast<cClock::duration>(std::chrono::duration<double>(limitSeconds));
        uint8_t next = 0;
        if (!checker.receive(&next, 1, deadline, &base, why))
            break;
        if (next == SHADER_CHECK_COMPILING || next == SHADER_CHECK_LINKING || next == SHADER_CHECK_DRAWING) {
            stage = next;
            continue;
        }
        cShaderCheckAnswer answer;
        // SHADER_CHECK_LINK is the last outcome the child may report; the two after it are decided
        // on this side. The size limit keeps a bad length from becoming a huge allocation.
        if (next != SHADER_CHECK_DONE || !checker.receive(&answer, sizeof answer, deadline, &base, why) ||
            answer.logBytes > SHADER_CHECK_TEXT_MAX || answer.outcome > SHADER_CHECK_LINK) {
            if (why.empty())
                why = "its answer was garbled";
            break;
        }
        result.log.assign(answer.logBytes, '\0');
        // For an empty log receive() has nothing to read and succeeds at once.
        if (!checker.receive(&result.log[0], answer.logBytes, deadline, &base, why))
            break;
        result.outcome = eShaderCheck(answer.outcome);
        return result;
    }
    // Reached by each break above. Even a child that is still alive cannot be kept: it may be busy
    // with this shader, or its leftover bytes would be read as the answer to the next one.
    checker.stop();
    result.outcome = SHADER_CHECK_REFUSED;
    result.reason = refusal(stage, why);
    return result;
}
