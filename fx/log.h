// log.h - the player's log, as effects write to it.
//
// fxLog writes one printf-style line to the player's log (log.txt) the way
// the player's own lines are written: time-stamped, CR LF at the end, cut at
// 16383 characters, nothing when the log is off. The text is formatted once
// and written as it comes out ("%" in a file name stays "%"). There is one log
// in the process, in the SDK library, so effect lines and player lines
// interleave in the order they happen. One thread: call it from inside the
// calls the host makes into the effect.
#pragma once

void fxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

#ifdef TESSARY_HOST
// The host's own view: the whole log with its settings.
#include "platform/log.h"
#endif // TESSARY_HOST

#ifndef TESSARY_HOST
// Effects written for SDK 1.0 log with getLog()->print(...); that keeps
// working in this version (the log's settings are the player's alone).
// New code calls fxLog.
class cLog {
public:
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    cLog() = delete;
    cLog(const cLog&) = delete;
    cLog& operator=(const cLog&) = delete;
};
cLog* getLog();
#endif // !TESSARY_HOST
