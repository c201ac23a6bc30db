// vec.h - where SDK 1.0 had plug-ins find vec3f and vec4f; kept for this
// version. New code includes <tessary/fx/effect.h>, which brings fx/vec.h.
#pragma once
// Kept in the installed copy: the player itself must not use this path.
#if defined(TESSARY_HOST)
#error "inside the player vec3f and vec4f are fx/vec.h"
#endif
#include "../fx/vec.h"
