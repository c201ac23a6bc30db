// window_errors.h - the message boxes of window and context creation and
// release, shared by the window classes' files (platform-internal).
#pragma once

// "ERROR": creating a window, pixel format or context failed.
void creationError(const char* text);
// "SHUTDOWN ERROR": releasing a context or window failed.
void shutdownError(const char* text);
