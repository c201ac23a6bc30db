/*
 * Fetches the GL's newer entry points into one shared table and builds shader programs through it.
 * loadShaderGL must have succeeded with a context current before the other functions run, since
 * they call the pointers unchecked. compileShader makes each stage, and linkShaders takes over
 * both and joins them; on failure each returns 0, with infoLog supplying the GL's text.
 */
#include "gl.h"

#include <SDL2/SDL.h>

cShaderGL gl;

bool loadShaderGL()
{
    static bool complete = false;
    if (complete)
        return true;
    // Starts from true and drops to false at the first missing pointer, so a failed load is tried
    // again in full on the next call.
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
    // The length counts the closing null, so 1 means an empty log.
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

GLuint compileShader(GLenum kind, const std::string& text, std::string& log)
{
    GLuint shader = gl.glCreateShader(kind);
    if (!shader) {
        log = "the GL made no shader object";
        return 0;
    }
    const char* source = text.c_str();
    GLint length = GLint(text.size());
    gl.glShaderSource(shader, 1, &source, &length);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    log = infoLog(shader, false);
    gl.glDeleteShader(shader);
    return 0;
}

GLuint linkShaders(GLuint vertex, GLuint fragment, std::string& log)
{
    GLuint program = gl.glCreateProgram();
    if (program) {
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        // In immediate mode glVertex feeds attribute 0, so this binding, made before the link,
        // brings the quad's corners to fxPosition.
        gl.glBindAttribLocation(program, 0, "fxPosition");
        gl.glLinkProgram(program);
    }
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    if (program)
        gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return program;
    log = program ? infoLog(program, true) : std::string();
    if (program)
        gl.glDeleteProgram(program);
    return 0;
}
