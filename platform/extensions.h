// extensions.h - the OpenGL extension registry (placeholder until the
// registry lands): the two entry points the host itself calls.
#pragma once

void initExtensions();

// Vertical sync: 1 on, 0 off. Null when the platform offers no swap control.
extern int (*wglSwapIntervalEXT)(int interval);
// Makes a context current with separate draw and read drawables. Null when
// the platform does not offer it; callers then use the plain make-current.
extern int (*wglMakeContextCurrentARB)(void* drawDC, void* readDC, void* context);
