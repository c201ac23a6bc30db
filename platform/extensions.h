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
struct cExtensionFlags
{
#define WGL_EXTENSION(name, entryPoints) int32_t wgl_##name;
#define WGL_EXTENSION_STRING(name) int32_t wgl_##name;
#define GL_EXTENSION(name, entryPoints) int32_t gl_##name;
#define GL_VERSION_FLAG(minor, entryPoints) int32_t version1##minor;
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
struct cExtensionSource
{
    const char* (*versionText)();
    const char* (*extensionText)();
    void* (*getProcAddress)(const char* name);
};
void setExtensionSource(const cExtensionSource* source);

// WGL entry points, null until their group loads. Device contexts, pbuffers
// and buffer regions are opaque handles here.
extern const char* (*wglGetExtensionsStringARB)(void* deviceContext);
extern const char* (*wglGetExtensionsStringEXT)();
// WGL_ARB_make_current_read. Never offered on this platform.
extern int (*wglMakeContextCurrentARB)(void* drawDC, void* readDC, void* context);
extern void* (*wglGetCurrentReadDCARB)();
// WGL_EXT_swap_control. Vertical sync: 1 on, 0 off; returns 1 on success.
extern int (*wglSwapIntervalEXT)(int interval);
extern int (*wglGetSwapIntervalEXT)();
// WGL_ARB_render_texture
extern int (*wglBindTexImageARB)(void* pbuffer, int buffer);
extern int (*wglReleaseTexImageARB)(void* pbuffer, int buffer);
extern int (*wglSetPbufferAttribARB)(void* pbuffer, const int* attribs);
// WGL_ARB_pixel_format
extern int (*wglGetPixelFormatAttribivARB)(void* deviceContext, int pixelFormat, int layerPlane,
                                           unsigned attributeCount, const int* attributes, int* values);
extern int (*wglGetPixelFormatAttribfvARB)(void* deviceContext, int pixelFormat, int layerPlane,
                                           unsigned attributeCount, const int* attributes, float* values);
extern int (*wglChoosePixelFormatARB)(void* deviceContext, const int* intAttribs, const float* floatAttribs,
                                      unsigned maxFormats, int* formats, unsigned* formatCount);
// WGL_ARB_pbuffer
extern void* (*wglCreatePbufferARB)(void* deviceContext, int pixelFormat, int width, int height,
                                    const int* attribs);
extern void* (*wglGetPbufferDCARB)(void* pbuffer);
extern int (*wglReleasePbufferDCARB)(void* pbuffer, void* deviceContext);
extern int (*wglDestroyPbufferARB)(void* pbuffer);
extern int (*wglQueryPbufferARB)(void* pbuffer, int attribute, int* value);
// WGL_ARB_buffer_region
extern void* (*wglCreateBufferRegionARB)(void* deviceContext, int layerPlane, unsigned type);
extern void (*wglDeleteBufferRegionARB)(void* region);
extern int (*wglSaveBufferRegionARB)(void* region, int x, int y, int width, int height);
extern int (*wglRestoreBufferRegionARB)(void* region, int x, int y, int width, int height,
                                        int sourceX, int sourceY);
// GL_NV_vertex_array_range's two WGL functions (loaded with that GL group)
extern void* (*wglAllocateMemoryNV)(int size, float readFrequency, float writeFrequency, float priority);
extern void (*wglFreeMemoryNV)(void* pointer);

// The GL entry points: ext::glActiveTexture and so on.
#include "platform/gl_entry_points.h"
