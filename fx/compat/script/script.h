// script.h - where SDK 1.0 had plug-ins find the tag type; kept for this
// version. New code includes <tessary/fx/effect.h>, which brings fx/tag.h.
#pragma once
#include "../fx/tag.h"
