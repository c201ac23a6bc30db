// param_values.h - conversions of one param's value text: cTag's lookups
// use them, and so do the handlers that walk a tag's params themselves (so
// that a later param of one name wins) instead of taking the first match.
// Numbers as by atoi and atof (a float beyond the float range becomes an
// infinity), vectors scanned as "%f,%f,%f(,%f)" with every component the text
// does not give set to 0.
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fx/vec.h"

inline int paramInt(const char* value)
{
    return std::atoi(value);
}

inline float paramFloat(const char* value)
{
    // Out of the float range the value becomes an infinity, as the hardware
    // conversion would give, without the undefined cast.
    double v = std::atof(value);
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return float(v);
}

inline vec3f paramVec3(const char* value)
{
    float v[3] = {0, 0, 0};
    std::sscanf(value, "%f,%f,%f", &v[0], &v[1], &v[2]);
    return {v[0], v[1], v[2]};
}

inline vec4f paramVec4(const char* value)
{
    float v[4] = {0, 0, 0, 0};
    std::sscanf(value, "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
    return {v[0], v[1], v[2], v[3]};
}
