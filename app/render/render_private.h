// render_private.h - private to render/: one render's settings and outcome,
// shared by the command, the frame driver, the job splitter and the sinks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "app/render/pipeline.h"
#include "app/render/plan.h"

struct cOptions;
class fDemo;

// Where the pictures of a render come from.
enum cPictureSource {
    PICTURES_DRAWN,    // drawn and read back from GL
    PICTURES_FILES,    // PNG frames written before (--frames, --jobs), read from `framesFolder`
    PICTURES_NONE,     // the draw floor of the benchmark: drawn, finished, not read
};

struct cRenderJob {
    // Asked.
    cOutput output;
    int fps = 25;
    int crf = -1;
    int encoderThreads = 4;
    long first = 0, end = 0;     // frames [first, end)
    bool quiet = false;
    cPictureSource source = PICTURES_DRAWN;
    cOutput frames;              // PICTURES_FILES: where the frames are

    // Outcome.
    bool ran = false;            // the demo reached its run
    long written = 0;            // frames handed to the output
    bool ended = false;          // the demo closed before `end`
    std::string error;           // empty: success
    double seconds = 0;          // wall time of the frame loop
};

// runRender with the pictures from `source` (the benchmark's draw floor is
// PICTURES_NONE); the job's outcome in *job.
int renderCommand(const cOptions& options, cPictureSource source, cRenderJob* job);

// The frame driver a demo's run calls (cDemoLaunch::driveFrames).
void driveRender(fDemo* demo, void* job);

// The sinks: PNG files on a pool of workers, or one video file (its
// pictures converted on `workers`, encoded in order from frame `first` on).
// `depth` frames may wait in the queue.
std::unique_ptr<cFrameSink> makePngSink(const cOutput& output, int width, int height, int workers, size_t depth);
std::unique_ptr<cFrameSink> makeVideoSink(std::unique_ptr<class cVideoFile> file, long first, int workers,
                                          size_t depth);

// Reads a PNG frame into RGBA, bottom row first; it must be width x height
// (0 x 0 takes its size). False with the reason.
bool readFramePNG(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba,
                  std::string* error);

// Splits the job's range over child processes that write PNG frames into
// `output` (one folder); false with the reason. Reports progress unless quiet.
bool runJobs(const cOptions& options, const cRenderJob& job, int jobs, const cOutput& output, std::string* error);

// Tells the findings a job printed (its file of standard error) as this
// process's own: printed, counted in the render's summary.
void relayJobFindings(const std::string& errorsFile);

// Work folders of a render (the frames of --jobs, the jobs' logs): hidden
// folders beside the output named after this machine and process, made
// private. makeWorkFolder returns the path, or empty with the reason.
// removeStaleWorkFolders removes those in `folder` that this machine's
// renders left when they were killed (their process is gone).
std::string makeWorkFolder(const std::string& folder, const char* what, std::string* error);
void removeWorkFolder(const std::string& path);
void removeStaleWorkFolders(const std::string& folder);

// The progress line: a terminal gets one line rewritten in place, anything
// else a plain line every few seconds.
class cProgress {
public:
    cProgress(bool quiet, long total, const char* what);
    void update(long done);
    void finish();

private:
    bool quiet, terminal;
    long total;
    const char* what;
    double start, lastShown = -1;
    bool shown = false;
};

// Set by SIGINT or SIGTERM during a render: the render stops as a failure,
// so its partial files are removed and its jobs stopped.
bool renderInterrupted();

// Monotonic seconds.
double renderClock();
