// analysis.h - the decoded music as numbers, for effects that react to it
// (a shader's spectrum and waveform input).
//
// An analysis stream decodes a music file of its own, apart from any stream
// that a device plays: what it gives at music time t is the music at t
// whatever the device, the frame rate or the clock, so a render and a live
// play see the same numbers. It reads the file as musicOpen does (found
// under data/music/ by its extension; a module, Ogg Vorbis or WAV by
// content) and gives mono samples at ANALYSIS_RATE.
//
// Call order:
//
//   cMusicAnalysis* a = analysisOpen("tune.xm");   // null, with a log line, when unusable
//   analysisSamples(a, t, window, 2048);          // each frame, t in music seconds
//   analysisClose(a);
//
// Promises:
// - analysisSamples fills `count` samples, -1 to 1, the left and right
//   channels averaged: sample i lies at t - (count - i) / ANALYSIS_RATE, so
//   the window ends at t. Samples before the music's start or past its end
//   are 0; a null stream gives only zeros.
// - Asking for times that move forward by less than ANALYSIS_JUMP seconds
//   decodes on from where the stream stands: the samples at a time are the
//   same whatever steps led there. A jump backwards or further ahead moves
//   the decoder there (WAV and Ogg Vorbis land on the exact sample, a module
//   on its row and renders on to the time).
// - The stream keeps about ANALYSIS_KEEP seconds behind the latest window,
//   so its memory stays small however long the music is.
// One thread; a stream is not shared between threads.
#pragma once
#include <cstdint>

#include "audio.h"

struct cMusicAnalysis;

constexpr int ANALYSIS_RATE = 44100;     // samples per second
constexpr double ANALYSIS_JUMP = 5.0;    // seconds decoded on rather than seeking
constexpr double ANALYSIS_KEEP = 2.0;    // seconds kept before the latest window

TESSARY_AUDIO_API cMusicAnalysis* analysisOpen(const char* fileName);
// Over the bytes of a file (copied); `name` only names it in the log.
TESSARY_AUDIO_API cMusicAnalysis* analysisOpenMemory(const void* bytes, int64_t length, const char* name);
TESSARY_AUDIO_API void analysisClose(cMusicAnalysis* analysis);
TESSARY_AUDIO_API void analysisSamples(cMusicAnalysis* analysis, double seconds, float* out, int count);
// The music's length in seconds; 0 for null.
TESSARY_AUDIO_API double analysisLength(cMusicAnalysis* analysis);
