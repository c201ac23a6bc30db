// script.h - where SDK 1.0 had plug-ins find the tag type; kept for this
// version. New code includes <tessary/fx/effect.h>, which brings fx/tag.h.
#pragma once
// Kept in the installed copy: the player itself must not use this path.
#if defined(TESSARY_HOST)
#error "inside the player the script reader is script/script.h"
#endif
#include "../fx/tag.h"
