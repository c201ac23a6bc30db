// messagebox.h - modal message boxes with an OK button.
//
// messageBox shows caption and text and returns once the user has dismissed
// the box. Where no box can be shown (no display, a headless run on the
// offscreen or dummy video driver, or the toolkit refuses), the caption and
// text go to the error stream instead and the call returns at once: a
// headless run never waits for a person.
//
// Tests may route every box to a hook of their own (setMessageBoxHook; null
// restores the normal path).
#pragma once

enum cMessageIcon {
    MESSAGE_ICON_EXCLAMATION = 0,   // creation failures, caption "ERROR"
    MESSAGE_ICON_INFORMATION = 1,   // shutdown failures and the log, "SHUTDOWN ERROR", "LOG"
};

void messageBox(const char* text, const char* caption, cMessageIcon icon);

typedef void (*cMessageBoxHook)(const char* text, const char* caption, cMessageIcon icon);
void setMessageBoxHook(cMessageBoxHook hook);
