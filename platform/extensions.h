// extensions.h - the OpenGL extension registry.
//
// What it is for: the GL library exports only OpenGL 1.1; anything newer
// reaches the program as entry points that the platform hands out by name.
// The registry finds out which GL version (1.2, 1.3, 1.4) and which GL and
// WGL extensions are offered, keeps one 0/1 flag per extension in
// `extensionFlags`, and fetches the entry points of every present extension
// and core version into one process-wide pointer per entry-point name.
//
// Call order: create the window, make its GL context current, then call
// initExtensions() - again after every new context. Afterwards all code may
// read the flags and the pointers. hasGLExtension / hasWGLExtension read the
// extension text afresh on each call; hasWGLExtension answers 0 until
// initExtensions has fetched the extension-string entry points.
//
// Promises:
// - Every flag is 0 or 1, and all are 0 until the first initExtensions().
// - A pointer is null until its group loads. A group loads only when its flag
//   is 1; a group whose flag is 0 keeps its pointers as an earlier run left
//   them. An entry point the platform does not supply stays null although its
//   flag is 1: test the pointer, not the flag, before calling.
// - version12/13/14 follow the major.minor of the GL version text; any major
//   version of 2 or more sets all three.
// - Without a current context (no version text) the GL flags keep their old
//   values and the GL groups load as those say; the WGL part still runs.
// - Without either extension-string entry point every WGL flag is 0 and no
//   WGL group loads.
//
// This platform has no WGL. The registry offers, under the WGL names, what
// the platform really provides: the two extension-string functions (their
// text lists "WGL_ARB_extensions_string WGL_EXT_extensions_string
// WGL_EXT_swap_control") and swap control through the platform's swap
// interval. Separate draw and read drawables are not available, so
// wglMakeContextCurrentARB stays null and callers use the plain make-current.
// GL pointers live in namespace `ext` (see gl_entry_points.h) so they never
// stand in for the GL library's own exported symbols of the same name.
#pragma once

#include <cstdint>

// One flag per extension or core version, in the order of
// extension_list.inc; each 0 or 1.
struct cExtensionFlags {
#define WGL_EXTENSION(name) int32_t wgl_##name;
#define WGL_EXTENSION_STRING(name) int32_t wgl_##name;
#define GL_EXTENSION(name) int32_t gl_##name;
#define GL_VERSION_FLAG(minor) int32_t version1##minor;
#include "platform/extension_list.inc"
#undef WGL_EXTENSION
#undef WGL_EXTENSION_STRING
#undef GL_EXTENSION
#undef GL_VERSION_FLAG
};
static_assert(sizeof(cExtensionFlags) == 111 * sizeof(int32_t), "111 flags, no padding");

extern cExtensionFlags extensionFlags;

// Probes version and extensions, then loads the groups (see above).
void initExtensions();

// 1 when the GL (or WGL) extension text names `name` as a whole word,
// else 0. An empty name, a null name or one with a space yields 0 without
// reading any text.
int hasGLExtension(const char* name);
int hasWGLExtension(const char* name);

// The platform's entry-point lookup: our own functions for the WGL names
// emulated here, null for other WGL names, the GL library's entry point
// (through SDL) for everything else. Null when nothing is found.
void* platformGetProcAddress(const char* name);

// Test seam: where the registry reads the GL version text, the GL
// extension text and entry points. A null member, or a null `source`,
// means the platform's own (glGetString and platformGetProcAddress).
// The record is copied.
struct cExtensionSource {
    const char* (*versionText)();
    const char* (*extensionText)();
    void* (*getProcAddress)(const char* name);
};
void setExtensionSource(const cExtensionSource* source);

// Lookups by name, for effects (fx/extensions.h) and tests.
// The flag named as extension_list.inc names it ("GL_ARB_multitexture",
// "WGL_EXT_swap_control", "GL_VERSION_1_3" for version13), or null.
const int32_t* findExtensionFlag(const char* name);
// The pointer the registry holds now for a GL or WGL entry-point name: null
// when it is not loaded, or when the registry keeps no such name.
void* findEntryPoint(const char* name);
// How many entry points the group of that flag loads when every condition
// holds (all its parts); -1 for a name findExtensionFlag does not know, 0 for
// a flag without entry points.
int extensionEntryPointCount(const char* name);

// The two extension-string entry points, fetched by every initExtensions.
extern const char* (*wglGetExtensionsStringARB)(void* deviceContext);
extern const char* (*wglGetExtensionsStringEXT)();
// The other WGL entry points, null until their group loads
// (gl_entry_points.inc): wglSwapIntervalEXT and so on.
#define GL_GROUP(flag)
#define GL_GROUP_IF(part, flag, condition)
#define WGL_GROUP(flag)
#define GL_ENTRY(group, ret, name, params)
#define WGL_ENTRY(group, ret, name, params) extern ret(*name) params;
#define SHARED_ENTRY(group, name)
#include "platform/gl_entry_points.inc"
#undef GL_GROUP
#undef GL_GROUP_IF
#undef WGL_GROUP
#undef GL_ENTRY
#undef WGL_ENTRY
#undef SHARED_ENTRY

// The GL entry points: ext::glActiveTexture and so on.
#include "platform/gl_entry_points.h"
