// log.h - the process-wide log, as plug-ins and the player include it.
//
// The log lives with the platform services (platform/log.h), so that every
// layer may write to it; this path stays for everything written against it.
#pragma once
#include "platform/log.h"
