// check.h - tessary --check: the script checked as it would play, without
// playing it.
//
// runCheck(options) reads the script and its includes, and for every
// top-level demo tag makes a demo object on SDL's offscreen driver with the
// silent audio device: its commands run (libraries load, effects are made,
// configured and loaded, textures and cameras made), but `run` plays no frame
// and `exit` closes nothing. Then every timeline event runs once in time
// order and every key trigger once, so their tags are checked too. Nothing is
// drawn or played; log.txt and keylog.txt are left alone.
//
// On top of the findings of the run (script/diagnostics.h), the timeline is
// checked: events that come after the exit (they never run), key triggers of
// banks no keybank tag reaches, effects in a draw order that are never
// enabled, a demo without a run. Every finding is printed once, sorted by
// file and line, on stderr; a summary line follows on stdout.
//
// Returns 1 when there is an error (or the script cannot be read, or holds
// no demo tag), else 0. Call it once, before SDL starts.
#pragma once

struct cOptions;
class cScript;

int runCheck(const cOptions& options, const char* scriptName);

// Top-level tags other than demo tags, which nothing runs: one warning each.
void checkTopLevel(const cScript& script);
