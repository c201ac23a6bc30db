// vec.h - where SDK 1.0 had plug-ins find vec3f and vec4f; kept for this
// version. New code includes <tessary/fx/effect.h>, which brings fx/vec.h.
#pragma once
#include "../fx/vec.h"
