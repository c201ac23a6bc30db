// checker.h - shaders tried in a process of their own before the player
// builds them.
//
// A shader can take the GL's compiler down with it: a few nested #defines
// expand to gigabytes, a huge array makes the code generator eat memory, a
// loop that never ends holds the frame for ever. checkShader() hands the
// texts as they will be compiled to the checker program,
// tessary-shader-check, which compiles and links them and draws one tiny
// frame (SHADER_CHECK_PIXELS a side) in an offscreen GL context of its own.
// The program is watched from here: a stage that takes longer than the time
// limit, or memory past the memory limit (resident memory gained during the
// check, measured every few milliseconds), is killed, and the shader is
// refused with the reason ("takes more than 2 GB to compile", "its first
// frame did not finish in 5 s"). Compile and link errors come back as the
// GL's own logs, for the caller to report at the files' lines.
//
// The program is started on first use and kept for the next shaders; after a
// refusal that killed it, the next call starts a new one. It is found beside
// this library, else beside the player, else where the player's effect
// libraries are installed. When it cannot be started, or it has no GL, the
// shader is refused with that reason: nothing is compiled in the player
// unchecked.
//
// One call at a time (calls are serialised).
#pragma once
#include <cstdint>
#include <string>

constexpr const char* SHADER_CHECK_PROGRAM = "tessary-shader-check";
constexpr double SHADER_CHECK_SECONDS = 5.0;                  // per stage: compile, link, first frame
constexpr double SHADER_CHECK_START_SECONDS = 30.0;           // for the program to make its context
constexpr uint64_t SHADER_CHECK_MEMORY = uint64_t(2) << 30;   // bytes gained during one check
constexpr int SHADER_CHECK_PIXELS = 16;

enum eShaderCheck {
    SHADER_CHECK_PASSED,      // compiled, linked and drew a frame
    SHADER_CHECK_VERTEX,      // the vertex stage does not compile: `log` is its info log
    SHADER_CHECK_FRAGMENT,    // the fragment stage does not compile: `log`
    SHADER_CHECK_LINK,        // the stages do not link: `log`
    SHADER_CHECK_REFUSED,     // over a limit, or it brought the checker down: `reason`
    SHADER_CHECK_UNCHECKED,   // no checker to be had: `reason`
};

struct cShaderCheckResult {
    eShaderCheck outcome = SHADER_CHECK_UNCHECKED;
    std::string log;      // the GL's info log of the stage that failed
    std::string reason;   // why it was refused or not checked, after the file's name
};

cShaderCheckResult checkShader(const std::string& vertexText, const std::string& fragmentText);

// Test seam: the limits a check works with; 0 restores each default.
void setShaderCheckLimits(double seconds, uint64_t memoryBytes);
// Test seam: the checker program to start; empty restores the search.
void setShaderCheckProgram(const std::string& path);

// --- between the library and the program ------------------------------------
// The program is started as: tessary-shader-check FD PARENT, with FD a
// stream socket. It sends SHADER_CHECK_READY once its context exists (or
// SHADER_CHECK_FAILED with a reason, and ends), then serves requests: a
// cShaderCheckRequest and the two texts; for each it sends a stage byte as it
// begins compiling, linking and drawing, then SHADER_CHECK_DONE with a
// cShaderCheckAnswer and the log.
struct cShaderCheckRequest {
    uint32_t vertexBytes = 0, fragmentBytes = 0;
};
struct cShaderCheckAnswer {
    uint32_t outcome = 0;   // an eShaderCheck
    uint32_t logBytes = 0;
};
enum : uint8_t {
    SHADER_CHECK_READY = 'R',
    SHADER_CHECK_FAILED = 'F',   // then uint32 length and the reason
    SHADER_CHECK_COMPILING = 'C',
    SHADER_CHECK_LINKING = 'L',
    SHADER_CHECK_DRAWING = 'D',
    SHADER_CHECK_DONE = 'A',
};
constexpr uint32_t SHADER_CHECK_TEXT_MAX = 4u << 20;   // the longest text or log sent
constexpr int SHADER_CHECK_FD = 3;                     // the socket's descriptor in the program
