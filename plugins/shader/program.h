// program.h - shader files turned into a GL program: reading them under
// data/ within a budget, wrapping a pasted `mainImage`, compiling and
// linking, and reporting errors at the lines of the files.
//
// Call order: readShaderFile (text, or the reason it is refused) ->
// buildFragment / buildVertex (the text compiled, with a map back to the
// file's lines) -> linkProgram (the texts tried by the checker process first,
// checker.h; then a GL program, or 0 after logging every error).
// fileStamp tells whether a file changed since it was read.
//
// What the texts become:
// - GLSL version: a `#version` line in the file wins; otherwise the one the
//   context offers (defaultVersionLine(), e.g. "#version 450 compatibility").
// - A fragment source that defines `main` is compiled as it is (after the
//   version line when it has none). One that defines `mainImage` and no
//   `main` gets, after its version line, one line declaring the shader-site
//   uniforms (iResolution, iTime, iGlobalTime (older sources' iTime),
//   iTimeDelta, iFrameRate, iFrame, iMouse, iDate, iSampleRate,
//   iChannelTime[4], iChannelResolution[4], iChannel0..3), the camera uniforms (uCameraPos, uCameraView,
//   uCameraProjection, uCameraFov) and fxOrigin, and after its last line a
//   `main` that calls mainImage with the pixel inside the effect's viewport.
//   A mainImage made through a macro counts. A source that names neither
//   is refused.
// - The vertex stage is the file's, used as it is (after the version line
//   when it has none), or a default one of the fragment's version that
//   passes generic attribute 0, `fxPosition`, through as the position.
// - Inserted lines shift nothing in the reports: every error names the file
//   and its own line number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest shader file read; bigger ones are refused with a log line.
constexpr int64_t SHADER_SOURCE_MAX = int64_t(1) << 20;
// At most this many error lines are logged for one compile or link.
constexpr int SHADER_ERRORS_MAX = 20;

// Reads a shader file found under data/ by its extension (data/shaders/ for
// .glsl .frag .vert .fs .vs). False, with `error` set to what the log should
// say, when it is missing, empty, larger than SHADER_SOURCE_MAX or not text.
bool readShaderFile(const std::string& name, std::string& text, std::string& error);
// Why the file at `path` cannot be read as a source ("couldn't find ...",
// "... is a folder", "... is no regular file"), or empty for a regular file.
std::string sourceFileProblem(const char* path);

// What identifies a file's content for the reload check: its modification
// time, size and inode; all zero when the file cannot be seen.
struct cFileStamp {
    int64_t seconds = 0, nanoseconds = 0, size = 0, inode = 0;
    bool operator==(const cFileStamp& o) const
    {
        return seconds == o.seconds && nanoseconds == o.nanoseconds && size == o.size && inode == o.inode;
    }
    bool operator!=(const cFileStamp& o) const { return !(*this == o); }
};
cFileStamp fileStamp(const std::string& name);

// A text to compile and, for each of its lines, the file's line it came from
// (0 for an inserted line).
struct cBuiltSource {
    std::string text;
    std::vector<int> fileLines;
    std::string versionLine;   // the #version line in effect
    bool wrapped = false;      // mainImage, called by an inserted main
};

// "#version N" (N >= 150: "#version N compatibility") for the GLSL version
// of the current context; "#version 110" when it cannot be read.
std::string defaultVersionLine();

// False, with `error`, when the source defines neither mainImage nor main.
bool buildFragment(const std::string& source, const std::string& defaultVersion, cBuiltSource& out,
                   std::string& error);
// The file's vertex source, or the default one when `source` is empty.
cBuiltSource buildVertex(const std::string& source, const std::string& versionLine);

// One error of an info log, at a line of the file (0: none in the file;
// `inserted` when the GL placed it at a line the wrapping added).
struct cShaderError {
    int line = 0;
    bool inserted = false;
    std::string message;
};
// The errors of a compile log, mapped through fileLines; warnings are left
// out unless the log holds nothing else.
std::vector<cShaderError> parseInfoLog(const std::string& log, const std::vector<int>& fileLines);

class cDemoHost;
class cTag;

// Has the checker process compile, link and draw the texts, then, when they
// passed, compiles both stages here and links them. On any failure logs one
// line per error, "ERROR shader <effect>: <file>:<line>: <message>", reports
// each through `host` (when given) at that line of the file under data/,
// naming `tag` (the tag that set the file; null: the effect's), and
// returns 0. A shader the checker refuses (over its time or memory limit)
// gets one line, "ERROR shader <effect>: <file> <reason>", and is never
// compiled here. `vertexName` is empty for the default vertex stage.
uint32_t linkProgram(const char* effect, const cBuiltSource& vertex, const std::string& vertexName,
                     const cBuiltSource& fragment, const std::string& fragmentName, cDemoHost* host = nullptr,
                     const cTag* tag = nullptr);
