// settings.h - the process-wide settings of the demo tag, kept here so that
// the window classes below the demo object may read them too.
//
// One set for the whole process: a second demo object starts with whatever
// the first left here. Set by the dispatcher from the demo tag's params
// ("vhs", "showfps", "lockfps", "keylog", "mouse"); read by the frame loop,
// the key log, the playback-speed buttons and window creation.
#pragma once
#include <cstdint>

extern bool vhs;         // mouse buttons drive the playback speed; off
extern bool showFps;     // print the frame rate every frame; off
extern int32_t lockFps;  // fixed frame step 1 / lockFps when not 0; 0
extern bool keyLog;      // append key presses to keylog.txt; on
extern bool showMouse;   // cursor visible when the window opens; on

// Set from the command line, not by scripts.
extern bool muteAudio;   // open the silent audio device only; off
