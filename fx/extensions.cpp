// The extension registry as effects read it: by name, from the registry's
// own tables (platform/extensions.h).
#include "fx/extensions.h"

#include "platform/extensions.h"

int fxExtensionFlag(const char* name)
{
    const int32_t* flag = findExtensionFlag(name);
    if (!flag)
        return -1;
    return *flag ? 1 : 0;
}

void* fxEntryPoint(const char* name)
{
    return findEntryPoint(name);
}
