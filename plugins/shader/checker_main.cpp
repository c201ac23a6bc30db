// tessary-shader-check: the shader effect library's checker, a process of its
// own (see checker.h). The library starts it with the socket as a descriptor
// and its own process id: tessary-shader-check FD PARENT. It draws nothing
// anyone sees: the context is offscreen, the frame SHADER_CHECK_PIXELS a side.
#include <SDL2/SDL.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker.h"
#include "gl.h"

#include "../helper_process.h"

namespace {

// Stays -1 until main has found the descriptor to be a socket. The send and receive helpers below
// all use it, so none may run earlier.
int channel = -1;

bool sendAll(const void* data, size_t n)
{
    return helper::sendAll(channel, data, n);
}

bool receiveAll(void* data, size_t n)
{
    return helper::receiveAll(channel, data, n);
}

void sendByte(uint8_t b)
{
    // A failed send means nobody is left to answer. _exit ends the process at once, without atexit
    // handlers or static destructors.
    if (!sendAll(&b, 1))
        _exit(0);
}

// Sends one message: the SHADER_CHECK_DONE byte, the answer struct, then the log. The log is cut
// first, so the length in the struct matches the bytes that follow.
void sendAnswer(eShaderCheck outcome, std::string log)
{
    if (log.size() > SHADER_CHECK_TEXT_MAX)
        log.resize(SHADER_CHECK_TEXT_MAX);
    cShaderCheckAnswer answer{uint32_t(outcome), uint32_t(log.size())};
    std::string message(1, char(SHADER_CHECK_DONE));
    message.append(reinterpret_cast<const char*>(&answer), sizeof answer).append(log);
    if (!sendAll(message.data(), message.size()))
        _exit(0);
}

// The result of the send is ignored because the process ends either way. Status 1 sets this apart
// from the quiet exits with 0.
[[noreturn]] void fail(const std::string& reason)
{
    uint32_t length = uint32_t(reason.size());
    std::string message(1, char(SHADER_CHECK_FAILED));
    message.append(reinterpret_cast<const char*>(&length), sizeof length).append(reason);
    sendAll(message.data(), message.size());
    _exit(1);
}

void check(const std::string& vertexText, const std::string& fragmentText)
{
    std::string log;
    // Each progress byte goes out before its step, so if the GL hangs or crashes, the last byte
    // sent names the step under way.
    sendByte(SHADER_CHECK_COMPILING);
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexText, log);
    if (!vs)
        return sendAnswer(SHADER_CHECK_VERTEX, log);
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentText, log);
    if (!fs) {
        // linkShaders would delete both stages, but it is not reached here, so the vertex shader
        // has to be deleted by hand.
        gl.glDeleteShader(vs);
        return sendAnswer(SHADER_CHECK_FRAGMENT, log);
    }
    sendByte(SHADER_CHECK_LINKING);
    GLuint program = linkShaders(vs, fs, log);
    if (!program)
        return sendAnswer(SHADER_CHECK_LINK, log);
    // The first frame, as the effect draws it: a quad over the viewport.
    sendByte(SHADER_CHECK_DRAWING);
    gl.glUseProgram(program);
    GLint resolution = gl.glGetUniformLocation(program, "iResolution");
    if (resolution >= 0)
        gl.glUniform3f(resolution, float(SHADER_CHECK_PIXELS), float(SHADER_CHECK_PIXELS), 1.0f);
    glViewport(0, 0, SHADER_CHECK_PIXELS, SHADER_CHECK_PIXELS);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    // Waits until the GL has executed the draw, so that SHADER_CHECK_PASSED is not sent while the
    // frame is still queued.
    glFinish();
    gl.glUseProgram(0);
    gl.glDeleteProgram(program);
    // Empties the GL's error flags, so that none carries over into the next request.
    while (glGetError() != GL_NO_ERROR) {
    }
    sendAnswer(SHADER_CHECK_PASSED, {});
}

// An offscreen window and its context: SDL's offscreen driver (whatever the
// environment names), else the environment's or the default driver with a
// hidden window.
void makeContext()
{
    // Otherwise SDL may turn SIGINT and SIGTERM into quit events, which nothing here would read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const std::string own = chosen ? chosen : "";
    std::string why;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Only override priority beats a driver named in the environment; a plain hint would lose
        // to it.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, attempt == 0 ? "offscreen" : own.c_str(), SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = SDL_GetError();
            continue;
        }
        SDL_Window* window = SDL_CreateWindow("shader check", 0, 0, SHADER_CHECK_PIXELS, SHADER_CHECK_PIXELS,
                                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (context && SDL_GL_MakeCurrent(window, context) == 0) {
            if (!loadShaderGL())
                fail("its GL offers no shaders");
            return;
        }
        // Read before the cleanup, whose own SDL calls could replace the message. If both attempts
        // fail, the second one's reason is reported.
        why = SDL_GetError();
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    fail("it has no GL context (" + why + ")");
}

}   // namespace

int main(int argc, char** argv)
{
    struct stat info {};
    int fd = argc == 3 ? std::atoi(argv[1]) : -1;
    // atoi gives 0 for text that is no number, so the socket test also turns away a terminal on
    // descriptor 0.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        std::fprintf(stderr, "%s: started by the shader effect library, not by hand\n", SHADER_CHECK_PROGRAM);
        return 2;
    }
    // Ends with the process that started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, and then no signal would come. A changed
    // parent id shows that case.
    if (getppid() != pid_t(std::atol(argv[2])))
        return 0;
    channel = fd;
    makeContext();
    sendByte(SHADER_CHECK_READY);
    for (;;) {
        cShaderCheckRequest request;
        // A closed socket ends the loop here. Both lengths are checked before they size the
        // strings.
        if (!receiveAll(&request, sizeof request) || request.vertexBytes > SHADER_CHECK_TEXT_MAX ||
            request.fragmentBytes > SHADER_CHECK_TEXT_MAX)
            _exit(0);
        std::string vertex(request.vertexBytes, '\0'), fragment(request.fragmentBytes, '\0');
        if (!receiveAll(&vertex[0], vertex.size()) || !receiveAll(&fragment[0], fragment.size()))
            _exit(0);
        check(vertex, fragment);
    }
}
