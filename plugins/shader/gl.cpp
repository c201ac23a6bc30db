#include "gl.h"

#include <SDL2/SDL.h>

cShaderGL gl;

bool loadShaderGL()
{
    static bool complete = false;
    if (complete)
        return true;
    complete = true;
#define SHADER_GL_FETCH(type, name)                                              \
    gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));              \
    complete = complete && gl.name != nullptr;
    SHADER_GL_ENTRY_POINTS(SHADER_GL_FETCH)
#undef SHADER_GL_FETCH
    return complete;
}

std::string infoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return {};
    std::string text(size_t(length), '\0');
    GLsizei got = 0;
    if (program)
        gl.glGetProgramInfoLog(object, length, &got, &text[0]);
    else
        gl.glGetShaderInfoLog(object, length, &got, &text[0]);
    text.resize(size_t(got > 0 ? got : 0));
    return text;
}
