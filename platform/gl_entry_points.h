// gl_entry_points.h - the registry's GL entry-point pointers, one per name,
// each typed with the function's own prototype and null until the extension
// registry (extensions.h) loads its group. They live in namespace `ext`:
// the GL library exports many of these names itself, and a global object of
// the same name would be taken for that function by other libraries.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace ext {
#define GL_GROUP(flag)
#define GL_GROUP_IF(part, flag, condition)
#define WGL_GROUP(flag)
#define GL_ENTRY(group, ret, name, params) extern ret(APIENTRYP name) params;
#define WGL_ENTRY(group, ret, name, params)
#define SHARED_ENTRY(group, name)
#include "platform/gl_entry_points.inc"
#undef GL_GROUP
#undef GL_GROUP_IF
#undef WGL_GROUP
#undef GL_ENTRY
#undef WGL_ENTRY
#undef SHARED_ENTRY
} // namespace ext
