/*
 * Defines the shared pointer table and fills it from one macro list.
 */
#include "gl.h"

#include <SDL2/SDL.h>

cShaderGL gl;

bool loadShaderGL()
{
    static bool complete = false;
    if (complete)
        return true;
    // One missing name clears this, so the next call fetches again.
    complete = true;
#define SHADER_GL_FETCH(type, name)                                              \
    gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));              \
    complete = complete && gl.name != nullptr;
    SHADER_GL_ENTRY_POINTS(SHADER_GL_FETCH)
#undef SHADER_GL_FETCH
    return complete;
}
