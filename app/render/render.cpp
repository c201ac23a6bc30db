// `tessary --render`: the checks made before anything is drawn, the demo
// played with its frames driven by the renderer, the summary.
#include "app/render/render.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>

#include "app/check.h"
#include "app/options.h"
#include "app/render/encoder.h"
#include "app/render/render_private.h"
#include "app/startup.h"
#include "demo/demo.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "script/diagnostics.h"
#include "script/script.h"

namespace {

// Carries a render command from its options to the final summary line. renderCommand() checks the
// options and the output folder, loads the script, settles the range of frames and then either
// plays the demo in this process or has runJobs() make the frames first. The cRenderJob is the
// shared state: it is filled here, passed to the frame driver as its context, and read again
// afterwards for the outcome. This flag is set by a signal and read through renderInterrupted().
volatile sig_atomic_t interrupted = 0;

// Does no more than set the flag, as little else is allowed in a signal handler. Nothing clears it
// again, so one signal counts for the rest of the process.
void interrupt(int)
{
    interrupted = 1;
}

// Returns 2 for a request that makes no sense as written; failure() returns 1 for one that could
// not be carried out.
int usage(const std::string& message)
{
    std::fprintf(stderr, "tessary: --render: %s\n%s\n", message.c_str(), usageHint());
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "tessary: render: %s\n", message.c_str());
    return 1;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Folders of devices and of the kernel's own files, where a render has no
// business even when it could write (as root); /dev/shm holds plain files.
bool isSystemFolder(const std::string& folder)
{
    char* real = realpath(folder.c_str(), nullptr);
    std::string path = real ? real : folder;
    std::free(real);
    auto under = [&](const char* top) {
        size_t n = std::strlen(top);
        return path.compare(0, n, top) == 0 && (path.size() == n || path[n] == '/');
    };
    return (under("/dev") && !under("/dev/shm")) || under("/proc") || under("/sys");
}

// The folder the output goes to exists and takes files; a folder of frames
// is made when its parent exists.
bool prepareFolder(const cOutput& output, std::string* error)
{
    const std::string& folder = output.folder;
    std::string parent = folder.substr(0, folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    if (isSystemFolder(folder) || (!isFolder(folder) && isSystemFolder(parent.empty() ? "." : parent))) {
        *error = "the output folder " + folder + " is a system folder, not one for renders";
        return false;
    }
    if (output.kind == OUTPUT_VIDEO) {
        // The finished video is renamed over its name: never over a device,
        // a FIFO or a folder (a link is replaced, not written through).
        struct stat info;
        if (lstat(output.path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            *error = output.path + " exists and is not a regular file";
            return false;
        }
    }
    if (!isFolder(folder)) {
        if (output.kind == OUTPUT_FRAMES && mkdir(folder.c_str(), 0777) == 0)
            return true;
        // Parts of one render started together may make it at the same time.
        bool madeBeside = output.kind == OUTPUT_FRAMES && errno == EEXIST && isFolder(folder);
        if (!madeBeside) {
            *error = "the output folder " + folder +
                     (access(folder.c_str(), F_OK) == 0 ? " is not a folder" : " does not exist");
            return false;
        }
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "the output folder " + folder + " is not writable";
        return false;
    }
    return true;
}

// The earliest time of a timeline event that ends the demo (an `exit` among
// its commands), or -1.
double exitTime(const cTag* demo)
{
    double earliest = -1;
    for (const auto& child : demo->children) {
        if (strcasecmp(child->name, "event") != 0)
            continue;
        // Read as the event command reads it: the last time given counts,
        // and a key makes the event a trigger, off the timeline.
        double t = -1;
        for (const auto& param : child->params) {
            if (strcasecmp(param->name, "key") == 0)
                t = -10;
            else if (strcasecmp(param->name, "time") == 0)
                t = double(float(std::atof(param->value)));
        }
        // Written this way round so that a time that reads as not-a-number is skipped too, along
        // with triggers at -10 and events without a time at -1.
        if (!(t >= 0))
            continue;
        for (const auto& command : child->children)
            if (strcasecmp(command->name, "exit") == 0 && (earliest < 0 || t < earliest))
                earliest = t;
    }
    return earliest;
}

std::string sizeText(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return "";
    char text[32];
    // Units are powers of ten: 52300 bytes print as "52 kB" and 2345678 as "2.3 MB".
    if (info.st_size < 1000000)
        std::snprintf(text, sizeof text, "%.0f kB", double(info.st_size) / 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(info.st_size) / 1e6);
    return text;
}

// The window size the demo will have, as its tag sets it (a later command
// may still change it): the --size given, else the tag's own sides.
cSize demoSize(const cTag* demo, const cOptions& options)
{
    if (options.hasSize)
        return options.size;
    cSize size{640, 480};
    for (const auto& param : demo->params) {
        int v = std::atoi(param->value);
        if (v < 1 || v > OPTION_SIDE_MAX)
            continue;
        if (strcasecmp(param->name, "width") == 0)
            size.width = v;
        else if (strcasecmp(param->name, "height") == 0)
            size.height = v;
    }
    return size;
}

// Plays the demo tag with the renderer driving its frames.
void renderDemo(cTag* tag, const cOptions& options, cRenderJob* job)
{
    // The demo lives only for this call. What came of it is read from the job, which the driver
    // receives as its context.
    std::unique_ptr<fDemo> demo(new fDemo);
    if (options.hasSize) {
        demo->launch.width = options.size.width;
        demo->launch.height = options.size.height;
    }
    demo->launch.fullscreen = 0;
    demo->launch.driveFrames = driveRender;
    demo->launch.driveContext = job;
    demo->apply(tag);
}

} // namespace

bool renderInterrupted()
{
    return interrupted != 0;
}

int runRender(const cOptions& options)
{
    // --quiet prints nothing but errors: not the console's own lines either.
    if (options.quiet && !std::freopen("/dev/null", "w", stdout))
        return failure(std::string("cannot silence standard output: ") + std::strerror(errno));
    // A job of --jobs tells every finding (its parent relays them) and
    // leaves the verdict on them to its parent.
    const char* jobMark = std::getenv("TESSARY_RENDER_JOB");
    bool isJob = jobMark && *jobMark;
    if (isJob)
        diagnostics().setQuiet(false);
    cRenderJob job;
    int code = renderCommand(options, PICTURES_DRAWN, &job);
    if (isJob || (code != 0 && diagnostics().errors() + diagnostics().warnings() == 0))
        return code;
    // The findings' summary; errors make the render fail, though it was
    // written in full.
    int errors = diagnostics().errors(), warnings = diagnostics().warnings();
    if (errors > 0 || !options.quiet) {
        // Tests pin this line's text: tests/diag/effect_findings_test.cpp.
        std::fprintf(errors > 0 ? stderr : stdout, "render: %d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s",
                     warnings, warnings == 1 ? "" : "s");
    }
    return code != 0 ? code : errors > 0 ? 1 : 0;
}

void relayJobFindings(const std::string& errorsFile)
{
    static const std::regex line(R"(^([^ :]+)(?::(\d+))?: (warning|error): (.*)$)");
    std::ifstream in(errorsFile);
    for (std::string text; std::getline(in, text);) {
        std::smatch m;
        if (!std::regex_match(text, m, line))
            continue;
        std::string file = m[1].str();
        cScriptLocation where{file == "tessary" ? nullptr : file.c_str(),
                              uint32_t(m[2].matched ? std::strtoul(m[2].str().c_str(), nullptr, 10) : 0), 0};
        diagnostics().report(where, m[3].str() == "error" ? NOTICE_ERROR : NOTICE_WARNING, nullptr, m[4].str());
    }
}

int renderCommand(const cOptions& options, cPictureSource source, cRenderJob* result)
{
    cRenderJob& job = *result;
    job = cRenderJob();
    std::string error;
    if (!parseOutput(options.render, &job.output, &error))
        return usage(error);
    if (!options.frames.empty() && job.output.kind != OUTPUT_VIDEO)
        return usage("--frames makes a video: give a .mp4, .mkv or .webm output");
    if (job.output.kind == OUTPUT_VIDEO && options.crf > 51 && std::strcmp(job.output.container->video, "libx264") == 0)
        return usage("--crf " + std::to_string(options.crf) + " is past H.264's largest, 51");
    if (job.output.kind == OUTPUT_VIDEO) {
        std::string lacking = checkContainer(*job.output.container);
        if (!lacking.empty())
            return failure(lacking);
    }
    if (!options.frames.empty()) {
        std::string folder = options.frames;
        if (folder.back() != '/')
            folder += '/';
        parseOutput(folder, &job.frames, &error);
        if (!isFolder(job.frames.folder))
            return failure("the frames folder " + options.frames + " does not exist");
        job.source = PICTURES_FILES;
    } else {
        job.source = source;
    }
    if (!prepareFolder(job.output, &error))
        return failure(error);
    // What renders killed here before left behind.
    removeStaleWorkFolders(job.output.folder);
    job.fps = options.fps;
    job.crf = options.crf;
    job.encoderThreads = options.encoderThreads;
    job.quiet = options.quiet;

    std::printf("Tessary (Build: %s %s)\n", __TIME__, __DATE__);
    std::fflush(stdout);

    // Headless whatever the environment says, and no sound device: the
    // renderer pulls the music itself.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    muteAudio = true;

    cLog* log = getLog();
    const char* logFile = std::getenv("TESSARY_RENDER_LOG");
    log->setFile(logFile && *logFile ? logFile : "log.txt");
    log->setOutputs(LOG_TO_FILE);
    log->setEnabled(true);

    if (options.script.size() >= 256)
        return failure("the script name is longer than 255 characters");
    log->print("Parsing Script [%s]", options.script.c_str());
    std::unique_ptr<cScript> script(new cScript);
    if (script->load(options.script.c_str()) != 0) {
        log->print("%s", getScriptError());
        int code = failure(getScriptError());
        hintDataFolder(options.script);
        return code;
    }
    log->print("done.");
    checkTopLevel(*script);
    cTag* demoTag = nullptr;
    int demos = 0;
    for (const auto& tag : script->children) {
        if (strcasecmp(tag->name, "demo") == 0) {
            demos += 1;
            if (!demoTag)
                demoTag = tag.get();
        }
    }
    if (!demoTag)
        return failure(options.script + " holds no demo tag");
    if (job.output.kind == OUTPUT_VIDEO && job.source == PICTURES_DRAWN) {
        // FFmpeg's pictures hold (width + 128) x (height + 128) x 8 bytes at
        // most 2 GiB: a larger one is refused by its encoders only once the
        // demo has loaded.
        cSize size = demoSize(demoTag, options);
        if (!videoPictureFits(size.width, size.height)) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "a %dx%d video is larger than FFmpeg's encoders take (16255x16255 is "
                          "the largest square); give a smaller --size",
                          size.width, size.height);
            return failure(text);
        }
    }
    if (demos > 1 && !options.quiet)
        std::fprintf(stderr, "tessary: render: %s holds %d demo tags; the first is rendered\n",
                     options.script.c_str(), demos);

    // The range.
    job.first = options.fromFrame >= 0 ? options.fromFrame
                : options.from >= 0   ? frameAtOrAfter(options.from, job.fps)
                                      : 0;
    // The demo's own end: the first frame at or after its earliest exit
    // event (an exit can only come sooner, from an event's own commands).
    double ends = exitTime(demoTag);
    long demoEnd = ends >= 0 ? frameAtOrAfter(ends, job.fps) : -1;
    if (options.toFrame >= 0)
        job.end = options.toFrame;
    else if (options.to >= 0)
        job.end = frameAtOrAfter(options.to, job.fps);
    else if (demoEnd >= 0)
        job.end = demoEnd;
    else
        return failure("the demo has no exit on its timeline, so it never ends by itself: give --to or --to-frame");
    long requestedEnd = job.end;
    if (demoEnd >= 0 && job.end > demoEnd)
        job.end = demoEnd;
    if (job.end <= job.first) {
        if (job.end == demoEnd) {
            char text[160];
            std::snprintf(text, sizeof text, "nothing to render: the demo ends at %.2f s (frame %ld), before frame %ld",
                          ends, demoEnd, job.first);
            return failure(text);
        }
        return failure("nothing to render: the range starts at frame " + std::to_string(job.first) +
                       " and ends before frame " + std::to_string(job.end));
    }

    // --part I/N: the I-th of N equal shares of the range.
    if (options.parts > 0) {
        auto part = partOfRange(job.first, job.end, options.part, options.parts);
        job.first = part.first;
        job.end = part.second;
        if (job.first == job.end) {
            if (!options.quiet)
                std::printf("render: part %d/%d holds no frame of the range\n", options.part, options.parts);
            return 0;
        }
    }

    // Ctrl-C ends the render as a failure: no partial file stays behind.
    struct sigaction stop = {};
    stop.sa_handler = interrupt;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    double started = renderClock();
    if (options.jobs > 1 && job.source == PICTURES_DRAWN) {
        // Frames land in the output folder, or, for a video, in a folder of
        // their own beside it, encoded afterwards.
        cOutput frames = job.output;
        std::string workFolder;
        if (job.output.kind == OUTPUT_VIDEO) {
            workFolder = makeWorkFolder(job.output.folder, "frames", &error);
            if (workFolder.empty())
                return failure("cannot make a folder for the frames in " + job.output.folder + ": " + error);
            parseOutput(workFolder + "/", &frames, &error);
        }
        bool ok = runJobs(options, job, options.jobs, frames, &error);
        if (ok && job.output.kind == OUTPUT_VIDEO) {
            job.frames = frames;
            job.source = PICTURES_FILES;
            renderDemo(demoTag, options, &job);
        } else {
            job.ran = true;
            job.written = ok ? job.end - job.first : 0;
        }
        // What the jobs wrote, whatever range they were given.
        if (!workFolder.empty())
            removeWorkFolder(workFolder);
        if (!ok)
            return failure(error);
    } else {
        renderDemo(demoTag, options, &job);
    }
    script.reset();
    if (!job.ran)
        return failure("the demo has no run command, so no frame was rendered");
    if (!job.error.empty())
        return failure(job.error);
    if (job.written == 0)
        return failure("the demo ended before the first frame of the range");
    double seconds = renderClock() - started;
    if (!options.quiet) {
        std::string where = job.output.kind == OUTPUT_VIDEO
                                ? job.output.path + ", " + sizeText(job.output.path)
                                : framePath(job.output, job.first) + " ...";
        // Tests pin this line's text: tests/render/render_test.cpp.
        std::printf("render: %ld frames (%.2f s of the demo at %d fps) in %.1f s, %.1f frames a second: %s\n",
                    job.written, double(job.written) / job.fps, job.fps, seconds,
                    double(job.written) / std::max(seconds, 1e-9), where.c_str());
        if (job.ended || job.end < requestedEnd)
            std::printf("render: the demo ended at frame %ld, before the range's end\n", job.first + job.written);
    }
    log->print("render: %ld frames written", job.written);
    return 0;
}
