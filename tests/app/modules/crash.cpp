// A module whose own load code crashes: its static constructor faults as
// the dynamic loader runs it.
#include <signal.h>
#include <strings.h>

#include "fx/effect.h"

namespace {

__attribute__((constructor)) void crashOnLoad()
{
    raise(SIGSEGV);
}

}   // namespace

FX_EXPORT bool hasFX(const char* type)
{
    return strcasecmp(type, "constant") == 0;
}
FX_EXPORT cEffect* getFX(const char*)
{
    return nullptr;
}
