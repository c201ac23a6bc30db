// The shader effect library's exports: one effect type, "shader".
#include <strings.h>

#include "fx/effect.h"

cEffect* makeShader();

FX_EXPORT bool hasFX(const char* type)
{
    return type && strcasecmp(type, "shader") == 0;
}

FX_EXPORT cEffect* getFX(const char* type)
{
    return hasFX(type) ? makeShader() : nullptr;
}

FX_MODULE_VERSION()
