// render.h - the offline renderer: `tessary --render OUTPUT ...` draws a
// demo's frames at a fixed rate, as fast as the machine allows, into a video
// file with the music or into numbered PNG frames.
//
// runRender() is the whole command: it checks what can be known before
// drawing (the output, its folder, the codecs, the range), then plays the
// script's first demo tag on SDL's offscreen driver with its frame loop
// driven from here (fDemo::stepFrame: frame i at exactly i / fps seconds,
// steps of 100 / fps hundredths, no pacing, no swap), reads the frames back
// and hands them to the encoders. Frames before the range are updated but
// not drawn, so a frame is the same byte for byte whichever range made it.
// With --jobs N the range is split over N child processes of this program,
// which write PNG frames that are then joined (and encoded, for a video) in
// hidden work folders beside the output; --part I/N keeps only the I-th of N
// equal shares of the range, for renders spread over machines.
//
// The log goes to log.txt in the working folder, as when playing; the jobs
// of --jobs are told another file each through TESSARY_RENDER_LOG, so that
// they do not write over one another.
//
// Findings (script/diagnostics.h) are told as in a play and counted in a
// last line, "render: 1 error, 2 warnings". The jobs of --jobs
// (TESSARY_RENDER_JOB set) tell theirs to their parent, which tells those
// of the first job as its own; a job's exit code leaves them out.
// --quiet: nothing on stdout at all, only errors on stderr.
//
// Exit codes: 0 done; 1 the render could not be made or failed (one line on
// stderr says why), or it was written but an error was found; 2 the command
// line is wrong. A failed render leaves no file under the output's name that
// looks complete.
#pragma once

struct cOptions;

int runRender(const cOptions& options);
