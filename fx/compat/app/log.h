// log.h - where SDK 1.0 had plug-ins find the log; kept for this version.
// New code includes <tessary/fx/effect.h>, which brings fxLog.
#pragma once
// Kept in the installed copy: the player itself must not use this path.
#if defined(TESSARY_HOST)
#error "inside the player the log is platform/log.h"
#endif
#include "../fx/log.h"
