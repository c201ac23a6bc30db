// messagebox.h - modal message boxes with an OK button.
//
// messageBox shows caption and text and returns once the user has dismissed
// the box. Where no box can be shown (no display, a headless run, or the
// toolkit refuses), the caption and text go to the error stream instead and
// the call returns at once: a headless run never waits for a person.
#pragma once

enum cMessageIcon {
    MESSAGE_ICON_EXCLAMATION = 0,   // creation failures, caption "ERROR"
    MESSAGE_ICON_INFORMATION = 1,   // shutdown failures and the log, "SHUTDOWN ERROR", "LOG"
};

void messageBox(const char* text, const char* caption, cMessageIcon icon);
