// extensions.h - the player's OpenGL extension registry, as effects read it.
//
// The player's GL library exports only OpenGL 1.1. Right after it makes a
// demo's window and GL context, the player probes the GL version (1.2, 1.3,
// 1.4), a fixed set of GL and WGL extensions, and fetches the entry points of
// every present extension and core version. Effects read the result by name
// from load, update, draw and the other calls the host makes into them (the
// context is current then):
//
//   if (fxExtensionFlag("GL_ARB_multitexture") == 1) ...
//   auto activeTexture = (PFNGLACTIVETEXTUREPROC)fxEntryPoint("glActiveTexture");
//   if (activeTexture) activeTexture(GL_TEXTURE1);
//
// (the PFN... types come from the GL headers, <GL/glext.h>).
//
// fxExtensionFlag: 1 or 0 for a flag the registry keeps ("GL_ARB_imaging",
// "WGL_EXT_swap_control", and "GL_VERSION_1_2", "GL_VERSION_1_3",
// "GL_VERSION_1_4" for the core versions), -1 for any other name.
// fxEntryPoint: the registry's pointer for a GL or WGL entry-point name, or
// null: its group did not load, the driver gave none (an extension's flag can
// be 1 while one of its entry points is missing: test the pointer), or the
// registry keeps no such name. Names outside the registry are the GL
// library's own business (glXGetProcAddress, for one).
#pragma once

int fxExtensionFlag(const char* name);
void* fxEntryPoint(const char* name);
