// --jobs N: the range split over N child processes of this same program,
// each rendering its part to PNG frames in one folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/options.h"
#include "app/render/render_private.h"

namespace {

// One part of the range and the process that renders it. `end` is one past the last frame, and a
// pid of -1 means not started, which the kill loops rely on.
struct cChild {
    pid_t pid = -1;
    long first = 0, end = 0;
    long done = 0;             // frames found written, from `first` on
    std::string errors;        // its standard error, kept in a file
    bool finished = false;
    int status = 0;
};

// The running binary itself, however it was called. readlink adds no terminating zero, so one byte
// is kept free for it. Empty on failure.
std::string selfPath()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = 0;
    return path;
}

// Empty if the file is missing or has no text; runJobs then leaves out the reason.
std::string lastLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// How a job ended, for its line: "exited with status 1", "was killed by
// SIGKILL".
std::string howItEnded(int status)
{
    if (WIFSIGNALED(status)) {
        // Gives "KILL" without the "SIG", or null for a number that has no such name, which is
        // then printed as a number.
        const char* name = sigabbrev_np(WTERMSIG(status));
        return "was killed by " + (name ? "SIG" + std::string(name) : "signal " + std::to_string(WTERMSIG(status)));
    }
    return "failed";
}

// A dash becomes an underscore because dashes separate the parts of a work folder's name: "my-box"
// gives "my_box". The buffer starts zeroed and its last byte is never offered, so the name is
// always terminated.
std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !*name)
        return "host";
    // The name goes into a file name.
    for (char* c = name; *c; ++c)
        if (*c == '/' || *c == '-')
            *c = '_';
    return name;
}

const char WORK_PREFIX[] = ".tessary-";

} // namespace

std::string makeWorkFolder(const std::string& folder, const char* what, std::string* error)
{
    std::string pattern =
        folder + "/" + WORK_PREFIX + what + "-" + hostName() + "-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp writes the letters it chose over the X's, so it needs a writable, zero-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        *error = std::strerror(errno);
        return std::string();
    }
    return name.data();
}

void removeWorkFolder(const std::string& path)
{
    // Only what a render puts there: its own files and folders, no link
    // followed.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Clears away folders of renders that ended without doing so. A folder goes only if its name has
// the full pattern, it is a real directory of this user, and its process is gone.
void removeStaleWorkFolders(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    // A process id means something only on its own machine, and the folder may be shared, so other
    // hosts' folders are passed over.
    std::string host = "-" + hostName() + "-";
    // Collected first and removed after closedir, so the folder does not change while it is being
    // read.
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        // .tessary-<what>-<host>-<pid>-XXXXXX
        std::string name = entry->d_name;
        if (name.compare(0, sizeof WORK_PREFIX - 1, WORK_PREFIX) != 0)
            continue;
        size_t at = name.find(host);
        if (at == std::string::npos)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str() + at + host.size(), &end, 10);
        // For ".tessary-jobs-box-4711-a1B2c3" strtol reads 4711 and stops at "-a1B2c3": a dash and
        // mkdtemp's six characters, seven in all.
        if (pid <= 0 || *end != '-' || std::strlen(end) != 7)
            continue;
        struct stat info;
        std::string path = folder + "/" + name;
        // lstat looks at the entry itself, so a link to a directory does not pass as one.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        // Signal 0 delivers nothing and only asks whether the process exists; ESRCH alone says
        // that it does not.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;   // its render is still there (or another user's process)
        stale.push_back(path);
    }
    closedir(dir);
    for (const auto& path : stale)
        removeWorkFolder(path);
}

// Starts one child per part, polls until all have ended, then gathers their messages and logs. The
// frames themselves are the only result passed back, as files in the output folder.
bool runJobs(const cOptions& options, const cRenderJob& job, int jobs, const cOutput& output, std::string* error)
{
    std::string self = selfPath();
    if (self.empty()) {
        *error = "cannot find this program to start the jobs";
        return false;
    }
    // The children's logs and error streams, beside the frames.
    std::string reason;
    std::string scratch = makeWorkFolder(output.folder, "jobs", &reason);
    if (scratch.empty()) {
        *error = "cannot make a folder for the jobs in " + output.folder + ": " + reason;
        return false;
    }

    // The same names as a pattern the jobs read back (a percent sign doubled).
    auto literal = [](const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '%' ? std::string("%%") : std::string(1, c);
        return out;
    };
    // With the prefix "f", 6 digits and the suffix ".png" the name ends in "f%06d.png". A folder
    // called "50%" is written "50%%", so that its sign is not read as part of the pattern.
    std::string target = literal(output.folder) + "/" + literal(output.prefix) + "%0" +
                         std::to_string(output.digits) + "d" + literal(output.suffix);
    std::vector<cChild> children;
    for (const auto& range : splitRange(job.first, job.end, jobs)) {
        cChild child;
        child.first = range.first;
        child.end = range.second;
        children.push_back(child);
    }
    std::vector<std::string> logs;
    for (size_t k = 0; k < children.size(); ++k) {
        cChild& child = children[k];
        std::vector<std::string> args = {self, "--render", target, "--fps", std::to_string(job.fps), "--from-frame",
                                         std::to_string(child.first), "--to-frame", std::to_string(child.end),
                                         "--quiet"};
        if (options.hasSize)
            args.insert(args.end(), {"--size", std::to_string(options.size.width) + "x" +
                                                   std::to_string(options.size.height)});
        args.push_back("--");
        args.push_back(options.script);
        child.errors = scratch + "/job" + std::to_string(k) + ".err";
        static char jobMark[] = "TESSARY_RENDER_JOB=1";
        std::string log = "TESSARY_RENDER_LOG=" + scratch + "/log" + std::to_string(k) + ".txt";
        logs.push_back(scratch + "/log" + std::to_string(k) + ".txt");
        // Taken before the fork, so the child can tell whether its parent died before prctl took
        // effect; no signal would come for that.
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            // The job goes when the render that started it goes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            int quiet = open("/dev/null", O_WRONLY);
            // The error stream goes to a file because its last line becomes the reason in a
            // failure message, and relayJobFindings reads it too.
            int errors = open(child.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (quiet >= 0)
                dup2(quiet, 1);
            if (errors >= 0)
                dup2(errors, 2);
            // putenv keeps the pointer instead of copying, which is fine here as both strings live
            // until execv. Done in the child, it leaves this process's environment as it was.
            putenv(const_cast<char*>(log.c_str()));
            putenv(jobMark);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(self.c_str(), argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffered output
            // inherited from the parent.
            _exit(127);
        }
        if (pid < 0) {
            *error = std::string("cannot start a job: ") + std::strerror(errno);
            // Jobs not started still have pid -1, and kill with -1 would signal every process it
            // may reach, so the test is essential.
            for (auto& started : children)
                if (started.pid > 0)
                    kill(started.pid, SIGTERM);
            for (auto& started : children)
                if (started.pid > 0)
                    waitpid(started.pid, nullptr, 0);
            return false;
        }
        child.pid = pid;
    }

    // Wait, counting the frames as they land; the first job that fails
    // stops the others.
    cProgress progress(job.quiet, job.end - job.first, "render");
    size_t running = children.size();
    std::string failure;
    // Goes on after a failure or an interrupt as well, until each child has been waited for, so
    // none is left as a zombie or still writing frames.
    while (running > 0) {
        for (auto& child : children) {
            if (child.finished)
                continue;
            int status = 0;
            pid_t r = waitpid(child.pid, &status, WNOHANG);
            if (r == child.pid) {
                child.finished = true;
                child.status = status;
                running -= 1;
                bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                // Only the first failure is described; the jobs stopped because of it also end
                // badly and must not replace its message.
                if (!ok && failure.empty()) {
                    std::string why = lastLine(child.errors);
                    failure = "the job for frames " + std::to_string(child.first) + " to " +
                              std::to_string(child.end - 1) + " " + howItEnded(status) +
                              (why.empty() ? "" : ": " + why);
                    for (auto& other : children)
                        if (!other.finished)
                            kill(other.pid, SIGTERM);
                }
                if (ok)
                    child.done = child.end - child.first;
            }
            // Counts only an unbroken run from the job's first frame: with 100, 101, 102 and 104
            // on disk it stops at 3 until 103 appears. Starting from `done` avoids checking the
            // earlier frames again on each round.
            while (!child.finished && child.first + child.done < child.end &&
                   exists(framePath(output, child.first + child.done)))
                child.done += 1;
        }
        if (renderInterrupted() && failure.empty()) {
            failure = "interrupted";
            for (auto& other : children)
                if (!other.finished)
                    kill(other.pid, SIGTERM);
        }
        long done = 0;
        for (auto& child : children)
            done += child.done;
        progress.update(done);
        if (running > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    progress.finish();
    for (size_t k = 0; k < children.size(); ++k) {
        const cChild& child = children[k];
        bool failed = !(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        // Every job plays the same demo: the first tells its findings, unless
        // this process plays it again to encode the frames.
        if (k == 0 && job.output.kind != OUTPUT_VIDEO)
            relayJobFindings(child.errors);
        unlink(child.errors.c_str());
        // A failed job's log stays, beside the render's own.
        std::string kept = "log.job" + std::to_string(k) + ".txt";
        // The rename comes early in the condition so that it happens for each failed job, whether
        // or not the message still gets a log name. Only the first kept log is named, and none if
        // the job's own last line already named one.
        if (failed && std::rename(logs[k].c_str(), kept.c_str()) == 0 && !failure.empty() &&
            failure.find("(log:") == std::string::npos)
            failure += " (log: " + kept + ")";
        unlink(logs[k].c_str());
    }
    // After the loop, which still needed the logs and error files inside.
    removeWorkFolder(scratch);
    if (!failure.empty()) {
        *error = failure;
        return false;
    }
    return true;
}
