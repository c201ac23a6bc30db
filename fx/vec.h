// vec.h - small vectors of 32-bit floats as the script writes them.
//
// vec3f and vec4f are three and four consecutive floats; params give them as
// "x,y,z" and "x,y,z,w" (see cTag::getVec3 and cTag::getVec4 in tag.h).
// Effects read these fields directly, so their order and width are fixed.
#pragma once

struct vec3f {
    float x, y, z;
};

struct vec4f {
    float x, y, z, w;
};
