// log.h - where SDK 1.0 had plug-ins find the log; kept for this version.
// New code includes <tessary/fx/effect.h>, which brings fxLog.
#pragma once
#include "../fx/log.h"
