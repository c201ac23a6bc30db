/*
 * Default values of the process-wide settings, in force until something assigns them.
 */
#include "platform/settings.h"

bool vhs = false;
bool showFps = false;
int32_t lockFps = 0;
bool keyLog = true;
bool showMouse = true;
bool muteAudio = false;
