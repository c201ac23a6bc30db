// gl.h - the GL 2.0 and framebuffer entry points the shader effect needs.
//
// The GL library exports only GL 1.1; everything newer is fetched by name
// from the platform (SDL_GL_GetProcAddress) once a context is current.
// loadShaderGL() fetches them until one call finds every one of them, and
// answers whether it did; the pointers then serve every context of the
// process (the platform's entry points do not depend on the context).
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#define SHADER_GL_ENTRY_POINTS(X)                                      \
    X(PFNGLCREATESHADERPROC, glCreateShader)                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                           \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                             \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                   \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                           \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                         \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                           \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)               \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                             \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                           \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                 \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                               \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)               \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform)                   \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                 \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                 \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                 \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                 \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                 \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv)                               \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv)                               \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                   \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                         \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                     \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                     \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)           \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)       \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)

// The pointers, named as the functions: gl.glCreateShader(...).
struct cShaderGL {
#define SHADER_GL_MEMBER(type, name) type name = nullptr;
    SHADER_GL_ENTRY_POINTS(SHADER_GL_MEMBER)
#undef SHADER_GL_MEMBER
};

extern cShaderGL gl;

// Fetches the entry points; true when all of them are there.
bool loadShaderGL();

// The info log of a shader object, or of a program when `program`.
std::string infoLog(GLuint object, bool program);
// Compiles one stage: the shader, or 0 with the GL's log in `log`.
GLuint compileShader(GLenum kind, const std::string& text, std::string& log);
// Links two stages, fxPosition at attribute 0, and deletes them (the program
// keeps what it needs): the program, or 0 with the GL's log in `log`.
GLuint linkShaders(GLuint vertex, GLuint fragment, std::string& log);
