/*
 * Turns shader text into a GL program while keeping every compiled line tied to the file line it
 * came from. The build functions write their output through emit, which adds one text line and one
 * map entry together; parseInfoLog later reads that map backwards to place the compiler's
 * messages. Text is searched in a copy with the comments blanked, but the lines compiled are the
 * original ones. linkProgram runs last: it tries the built texts in the checker, and only texts
 * that pass reach this process's GL. Each failure ends in a log line, and in a report to the host
 * when there is one.
 */
#include "program.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checker.h"
#include "fx/effect.h"
#include "fx/host.h"
#include "gl.h"
#include "platform/stream.h"

namespace {

// The declarations a pasted mainImage expects, on one line.
const char* const PRELUDE =
    "uniform vec3 iResolution; uniform float iTime; uniform float iTimeDelta; uniform float iFrameRate; "
    "uniform int iFrame; uniform vec4 iMouse; uniform vec4 iDate; uniform float iSampleRate; "
    "uniform float iChannelTime[4]; uniform vec3 iChannelResolution[4]; "
    "uniform sampler2D iChannel0; uniform sampler2D iChannel1; uniform sampler2D iChannel2; "
    "uniform sampler2D iChannel3; uniform vec3 uCameraPos; uniform mat4 uCameraView; "
    "uniform mat4 uCameraProjection; uniform float uCameraFov; uniform vec2 fxOrigin; "
    "uniform float iGlobalTime;";

// What the wrapping needs to know of a #version line. The defaults describe a text without one,
// which GLSL treats as version 110.
struct cVersion {
    int number = 110;
    bool es = false;
    bool compatibility = false;
};

// Reads "#version 300 es" as number 300 with `es` set, and "#version 450 compatibility" as 450
// with `compatibility` set. A line without the word "version" keeps the defaults.
cVersion parseVersion(const std::string& line)
{
    cVersion v;
    const char* p = std::strstr(line.c_str(), "version");
    if (!p)
        return v;
    // Steps over the seven letters of "version"; atoi then skips the blanks before the number and
    // stops at the first character that is no digit.
    p += 7;
    v.number = std::atoi(p);
    v.es = std::strstr(p, " es") != nullptr;
    v.compatibility = std::strstr(p, "compatibility") != nullptr;
    return v;
}

// Index i in the result is file line i + 1, which the line maps rely on. Empty lines are kept, but
// a final line break starts no extra line: "a\n\nb\n" gives "a", "" and "b". A '\r' before the
// break stays in the line.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // For a last line without a break this passes text.size(), which ends the loop.
        start = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    // The cast matters: isspace is undefined for negative values, which a plain char can hold for
    // bytes above 127. A text of blanks only ends with a equal to b and gives an empty string.
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// A preprocessor line of that directive ("#  version 330")?
bool isDirective(const std::string& line, const char* directive)
{
    std::string t = trimmed(line);
    if (t.empty() || t[0] != '#')
        return false;
    size_t i = 1;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    // Compares only the beginning of what follows '#' and its blanks; the rest of the line is not
    // looked at.
    return t.compare(i, std::strlen(directive), directive) == 0;
}

// The text with its comments turned into spaces (line breaks kept).
std::string withoutComments(const std::string& text)
{
    // Works on a copy of the same length, so a removed comment still separates the words on either
    // side of it, as GLSL requires.
    std::string out = text;
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '/' && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '*') {
            out[i] = out[i + 1] = ' ';
            i += 2;
            while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) {
                if (out[i] != '\n')
                    out[i] = ' ';
                ++i;
            }
            // An unclosed comment leaves i at the end of the text, so both closing characters are
            // written only where they exist.
            if (i < out.size())
                out[i] = ' ';
            if (i + 1 < out.size())
                out[i + 1] = ' ';
        }
    }
    return out;
}

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Does the code (comments removed) hold "void <name> (" ?
bool definesFunction(const std::string& code, const char* name)
{
    const size_t n = std::strlen(name);
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        // Only whole words count: a search for "main" passes over "mainImage" and "domain", and
        // goes on from the next character.
        if ((at > 0 && isIdentifierChar(code[at - 1])) ||
            (at + n < code.size() && isIdentifierChar(code[at + n])))
            continue;
        size_t after = at + n;
        while (after < code.size() && std::isspace(static_cast<unsigned char>(code[after])))
            ++after;
        if (after >= code.size() || code[after] != '(')
            continue;
        size_t before = at;
        while (before > 0 && std::isspace(static_cast<unsigned char>(code[before - 1])))
            --before;
        // Whatever blanks or line breaks stand between, the word before the name must be "void",
        // and whole: "avoid main(" does not count. The first test keeps the index from running
        // below 0, the last allows "void" at the very start.
        if (before >= 4 && code.compare(before - 4, 4, "void") == 0 &&
            (before == 4 || !isIdentifierChar(code[before - 5])))
            return true;
    }
    return false;
}

// Does the code name that identifier anywhere, macros included?
bool mentions(const std::string& code, const char* name)
{
    const size_t n = std::strlen(name);
    for (size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1))
        if ((at == 0 || !isIdentifierChar(code[at - 1])) && (at + n >= code.size() || !isIdentifierChar(code[at + n])))
            return true;
    return false;
}

// `line` must hold no line break of its own: one call has to add exactly one line to the text and
// one entry to fileLines, or every later error would be reported at the wrong place.
void emit(cBuiltSource& out, const std::string& line, int fileLine)
{
    out.text += line;
    out.text += '\n';
    out.fileLines.push_back(fileLine);
}

// Whether the inserted main may write gl_FragColor. "#version 100 es", "#version 120" and
// "#version 450 compatibility" say yes; "#version 300 es" and "#version 330 core" say no and need
// a declared output.
bool usesFragColor(const cVersion& v)
{
    return v.es ? v.number < 300 : (v.number < 130 || v.compatibility);
}

// Vertex inputs are declared with "in" from GLSL 1.30 and GLSL ES 3.00 on, with "attribute"
// before.
const char* attributeWord(const cVersion& v)
{
    return (v.es ? v.number >= 300 : v.number >= 130) ? "in" : "attribute";
}

// Reads a number at p; false when there is none.
bool readNumber(const char*& p, int& value)
{
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Stops growing once nine digits are held, so the value stays at or below 999999999 and
        // cannot overflow an int. The remaining digits are still consumed, leaving p behind the
        // whole number.
        value = value < 100000000 ? value * 10 + (*p - '0') : value;
        ++p;
    }
    return true;
}

// The line number of a log line in the forms "0:7(12): msg", "0:7: msg",
// "0(7) : msg" and "ERROR: 0:7: msg"; -1 when it has none. `message` gets
// the text after the position.
int logLinePosition(const std::string& line, std::string& message)
{
    const char* p = line.c_str();
    while (*p == ' ')
        ++p;
    for (const char* prefix : {"ERROR: ", "WARNING: "})
        if (std::strncmp(p, prefix, std::strlen(prefix)) == 0)
            p += std::strlen(prefix);
    int source = 0, number = -1;
    if (!readNumber(p, source))
        return -1;
    if (*p == ':') {
        ++p;
        if (!readNumber(p, number))
            return -1;
        if (*p == '(') {
            while (*p && *p != ')')
                ++p;
            if (*p)
                ++p;
        }
    } else if (*p == '(') {
        ++p;
        if (!readNumber(p, number) || *p != ')')
            return -1;
        ++p;
    } else {
        return -1;
    }
    while (*p == ' ')
        ++p;
    if (*p != ':')
        return -1;
    ++p;
    while (*p == ' ')
        ++p;
    // Set only once the whole position has been recognised; every return of -1 leaves `message` as
    // it was.
    message = p;
    return number;
}

bool mentionsError(const std::string& line)
{
    // Lowers a copy, so "ERROR:", "Error" and "error" all count, wherever they stand in the line.
    std::string lower = line;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("error") != std::string::npos;
}

// "error: x" -> "x"
std::string withoutErrorWord(std::string message)
{
    for (const char* word : {"error: ", "ERROR: ", "error "})
        if (message.compare(0, std::strlen(word), word) == 0)
            return message.substr(std::strlen(word));
    return message;
}

// The file as the findings name it: its path under data/.
std::string dataPath(const std::string& name)
{
    char path[DATA_PATH_MAX + 1];
    // When the name cannot be resolved, the name itself is used, so a report still says which file
    // was meant.
    return resolveDataPath(name.c_str(), path) ? std::string(path) : name;
}

// Logs the errors of a stage of `file` and reports them at its lines; `name`
// is the file's name as the effect was given it (the default vertex stage:
// empty, reported at the fragment's file as a whole).
void logErrors(const char* effect, cDemoHost* host, const cTag* tag, const std::string& file, const std::string& name,
               const std::vector<cShaderError>& errors, bool wrapped)
{
    const std::string path = dataPath(name);
    int logged = 0;
    for (const cShaderError& e : errors) {
        // Tested before an error is printed: with 25 errors, 20 are printed and the next pass
        // prints "5 more errors" and returns. Exactly 20 errors give no such line.
        if (logged == SHADER_ERRORS_MAX) {
            getLog()->print("ERROR shader %s: %s: %d more errors", effect, file.c_str(),
                            int(errors.size()) - logged);
            if (host)
                host->reportAt(FX_ERROR, tag, path.c_str(), 0, "%d more errors", int(errors.size()) - logged);
            return;
        }
        // Tells the user that the place lies in code the file does not contain, and only when a
        // main was in fact inserted.
        const char* around = wrapped && e.inserted ? " (in the inserted code around mainImage)" : "";
        if (e.line > 0)
            getLog()->print("ERROR shader %s: %s:%d: %s", effect, file.c_str(), e.line, e.message.c_str());
        else
            getLog()->print("ERROR shader %s: %s: %s%s", effect, file.c_str(), e.message.c_str(), around);
        if (host)
            host->reportAt(FX_ERROR, tag, path.c_str(), uint32_t(e.line), "%s%s%s", e.message.c_str(), around,
                           name.empty() ? " (the default vertex stage)" : "");
        ++logged;
    }
}

// The errors of a stage's info log, or one that says the GL gave none.
std::vector<cShaderError> stageErrors(const std::string& log, const std::vector<int>& fileLines)
{
    std::vector<cShaderError> errors = parseInfoLog(log, fileLines);
    if (errors.empty())
        errors.push_back({0, false, "does not compile (the GL gave no reason)"});
    return errors;
}

std::vector<cShaderError> linkErrors(const std::string& log)
{
    std::vector<cShaderError> errors;
    for (cShaderError e : parseInfoLog(log, {})) {
        e.message = "link: " + e.message;
        errors.push_back(e);
    }
    if (errors.empty())
        errors.push_back({0, false, "link: the stages do not link (the GL gave no reason)"});
    return errors;
}

// Compiles one stage; 0 after logging its errors.
uint32_t compileStage(const char* effect, cDemoHost* host, const cTag* tag, GLenum kind, const cBuiltSource& source,
                      const std::string& file, const std::string& name)
{
    std::string log;
    uint32_t shader = compileShader(kind, source.text, log);
    // The map and the `wrapped` flag must come from the same source that was compiled, as the line
    // numbers in the log count its lines.
    if (!shader)
        logErrors(effect, host, tag, file, name, stageErrors(log, source.fileLines), source.wrapped);
    return shader;
}

} // namespace

std::string sourceFileProblem(const char* path)
{
    struct stat info;
    // stat follows symbolic links, so a link is judged by what it points to.
    if (::stat(path, &info) != 0)
        return std::string("couldn't find ") + path;
    if (S_ISDIR(info.st_mode))
        return std::string(path) + " is a folder, not a file";
    // Settled before the file is opened, because opening or reading a FIFO or a device can block
    // or never end.
    if (!S_ISREG(info.st_mode))
        return std::string(path) + " is no regular file (a FIFO, a device or a socket); not read";
    return std::string();
}

bool readShaderFile(const std::string& name, std::string& text, std::string& error)
{
    // Cleared before the first check, so after every refusal the caller holds an empty text and
    // not that of an earlier file.
    text.clear();
    char path[DATA_PATH_MAX + 1];
    if (name.empty()) {
        error = "no file named";
        return false;
    }
    if (!resolveDataPath(name.c_str(), path)) {
        error = name + ": the name is too long for a data file";
        return false;
    }
    // Runs after the length check and before the file system is asked about the path. The refusal
    // text goes into the error as it stands, between the name and "; not loaded".
    if (const char* refusal = nullptr; !resolveDataPathInside(name.c_str(), path, &refusal)) {
        error = name + " " + refusal + "; not loaded";
        return false;
    }
    if (std::string problem = sourceFileProblem(path); !problem.empty()) {
        error = problem;
        return false;
    }
    struct stat info;
    // The file may have vanished since the check above, so this second stat, made for the size, is
    // tested again.
    if (::stat(path, &info) != 0) {
        error = std::string("couldn't find ") + path;
        return false;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%lld", static_cast<long long>(info.st_size));
    // Checked before loading, so a huge file is never read just to be refused. A file of exactly
    // 1048576 bytes is still accepted.
    if (int64_t(info.st_size) > SHADER_SOURCE_MAX) {
        error = name + " has " + size + " bytes, more than the 1 MB a shader may have; not loaded";
        return false;
    }
    cDataFile file(name.c_str());
    if (int64_t(file.size) > SHADER_SOURCE_MAX) {   // it grew meanwhile
        error = name + " grew past the 1 MB a shader may have; not loaded";
        return false;
    }
    if (file.size <= 0 || !file.handle) {
        error = name + " is empty";
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(file.handle);
    for (int32_t i = 0; i < file.size; ++i) {
        unsigned char c = bytes[i];
        // Refuses control characters other than tab, line feed, carriage return, form feed and
        // vertical tab. Bytes from 128 up pass, so UTF-8 in comments is accepted. The position
        // reported counts from 0.
        if (c == 0 || (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 127) {
            std::snprintf(size, sizeof size, "%d", int(i));
            error = name + " is not a text file (byte " + size + "); not loaded";
            return false;
        }
    }
    text.assign(static_cast<const char*>(file.handle), size_t(file.size));
    return true;
}

cFileStamp fileStamp(const std::string& name)
{
    cFileStamp stamp;
    char path[DATA_PATH_MAX + 1];
    struct stat info;
    // Any failure gives the all-zero stamp, so a file that disappears or comes back compares as
    // changed, while one that stays missing compares as equal.
    if (name.empty() || !resolveDataPath(name.c_str(), path) || ::stat(path, &info) != 0)
        return stamp;
    stamp.seconds = int64_t(info.st_mtim.tv_sec);
    stamp.nanoseconds = int64_t(info.st_mtim.tv_nsec);
    stamp.size = int64_t(info.st_size);
    // Catches a file replaced by another of the same size and time, as happens when a new copy is
    // renamed over the old one.
    stamp.inode = int64_t(info.st_ino);
    return stamp;
}

std::string defaultVersionLine()
{
    const char* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    int major = 0, minor = 0;
    // The version must start the string, as in "4.60 ..." on desktop GL. A null string or one that
    // starts with words falls back to 110.
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2 || major < 1)
        return "#version 110";
    // Brings one-digit and two-digit minors to the same scale: "4.60" gives 460, and "4.5" gives
    // 450 as well.
    int number = major * 100 + (minor < 10 ? minor * 10 : minor);
    // Profiles can be named from GLSL 1.50 on; an older #version line must not carry the word.
    return "#version " + std::to_string(number) + (number >= 150 ? " compatibility" : "");
}

bool buildFragment(const std::string& source, const std::string& defaultVersion, cBuiltSource& out,
                   std::string& error)
{
    // emit only appends, so anything left from an earlier build has to go first.
    out = cBuiltSource();
    // Used for the two searches only, so a main that is commented out does not count. The lines
    // emitted below come from `source` itself.
    const std::string code = withoutComments(source);
    const bool hasMain = definesFunction(code, "main");
    // A mainImage that a macro makes counts: the compiler sees it after the
    // preprocessor, and the wrap needs only that no main is defined.
    if (!hasMain && !mentions(code, "mainImage")) {
        error = "defines neither mainImage nor main";
        return false;
    }
    const std::vector<std::string> lines = splitLines(source);
    int version = -1;
    for (size_t i = 0; i < lines.size() && version < 0; ++i)
        if (isDirective(lines[i], "version"))
            version = int(i);
    out.versionLine = version >= 0 ? trimmed(lines[size_t(version)]) : defaultVersion;
    // Marked 0 as inserted. Every file line then sits one lower in the compiled text, which the
    // map undoes.
    if (version < 0)
        emit(out, defaultVersion, 0);
    if (hasMain) {
        for (size_t i = 0; i < lines.size(); ++i)
            emit(out, lines[i], int(i) + 1);
        return true;
    }
    // mainImage: the declarations go after the version line and the
    // extension lines that must precede any code.
    out.wrapped = true;
    size_t insertAt = size_t(version + 1);
    while (insertAt < lines.size()) {
        std::string t = trimmed(lines[insertAt]);
        if (!(t.empty() || t.compare(0, 2, "//") == 0 || isDirective(t, "extension")))
            break;
        ++insertAt;
    }
    const cVersion v = parseVersion(out.versionLine);
    for (size_t i = 0; i < lines.size(); ++i) {
        // GLSL ES gives fragment floats no default precision, so it must be set before the first
        // float uniform is declared.
        if (i == insertAt)
            emit(out, std::string(v.es ? "precision highp float; precision highp int; " : "") + PRELUDE, 0);
        emit(out, lines[i], int(i) + 1);
    }
    // When the skip ran to the end of the file, the loop never met insertAt; the declarations go
    // here, still ahead of the main that uses them.
    if (insertAt >= lines.size())
        emit(out, std::string(v.es ? "precision highp float; precision highp int; " : "") + PRELUDE, 0);
    // gl_FragCoord counts from the window's corner, mainImage from the viewport's. With fxOrigin
    // at (100, 50), the fragment at (100.5, 50.5) is passed as (0.5, 0.5).
    const char* call = "vec4 fxColor = vec4(0.0, 0.0, 0.0, 1.0); mainImage(fxColor, gl_FragCoord.xy - fxOrigin);";
    if (usesFragColor(v))
        emit(out, std::string("void main() { ") + call + " gl_FragColor = fxColor; }", 0);
    else
        emit(out, std::string("out vec4 fxFragColor; void main() { ") + call + " fxFragColor = fxColor; }", 0);
    return true;
}

cBuiltSource buildVertex(const std::string& source, const std::string& versionLine)
{
    cBuiltSource out;
    out.versionLine = versionLine;
    // The default stage takes its input keyword from the version it is given, so that "in" or
    // "attribute" fits the line above it. Both lines are marked as inserted.
    if (source.empty()) {
        const cVersion v = parseVersion(versionLine);
        emit(out, versionLine, 0);
        emit(out, std::string(attributeWord(v)) + " vec4 fxPosition; void main() { gl_Position = fxPosition; }", 0);
        return out;
    }
    const std::vector<std::string> lines = splitLines(source);
    bool hasVersion = false;
    for (const std::string& line : lines)
        hasVersion = hasVersion || isDirective(line, "version");
    // Added only when the file has no version line, as GLSL allows a single one and wants it
    // first.
    if (!hasVersion)
        emit(out, versionLine, 0);
    for (size_t i = 0; i < lines.size(); ++i)
        emit(out, lines[i], int(i) + 1);
    return out;
}

std::vector<cShaderError> parseInfoLog(const std::string& log, const std::vector<int>& fileLines)
{
    std::vector<cShaderError> errors, others;
    for (const std::string& raw : splitLines(log)) {
        std::string line = trimmed(raw);
        if (line.empty())
            continue;
        cShaderError e;
        std::string message;
        int at = logLinePosition(line, message);
        if (at >= 0) {
            e.line = (at >= 1 && size_t(at) <= fileLines.size()) ? fileLines[size_t(at) - 1] : 0;
            e.inserted = e.line == 0;
            e.message = withoutErrorWord(trimmed(message));
        } else {
            e.message = withoutErrorWord(line);
        }
        // Looks at the whole line, because the "ERROR: " that identifies it may already have been
        // taken off the message.
        std::vector<cShaderError>& kind = mentionsError(line) ? errors : others;
        // An indented message goes on with the one before it (a list of
        // candidates, say): one error, one line.
        if (!e.message.empty() && std::isspace(static_cast<unsigned char>(e.message[0])) && !kind.empty() &&
            kind.back().line == e.line) {
            kind.back().message += " " + trimmed(e.message);
            continue;
        }
        e.message = trimmed(e.message);
        kind.push_back(e);
    }
    // Falls back to the other lines when none says "error", so a failure a driver words
    // differently is not lost.
    return errors.empty() ? others : errors;
}

uint32_t linkProgram(const char* effect, const cBuiltSource& vertex, const std::string& vertexName,
                     const cBuiltSource& fragment, const std::string& fragmentName, cDemoHost* host, const cTag* tag)
{
    const std::string vertexFile = vertexName.empty() ? fragmentName + " (default vertex stage)" : vertexName;
    // Tried apart first: what fails there is reported from there and never
    // compiled here.
    const cShaderCheckResult check = checkShader(vertex.text, fragment.text);
    switch (check.outcome) {
    case SHADER_CHECK_PASSED:
        break;
    case SHADER_CHECK_VERTEX:
        // The checker was given these very texts, so the line numbers in its log can go through
        // the same map as those of a local compile.
        logErrors(effect, host, tag, vertexFile, vertexName, stageErrors(check.log, vertex.fileLines), vertex.wrapped);
        return 0;
    case SHADER_CHECK_FRAGMENT:
        logErrors(effect, host, tag, fragmentName, fragmentName, stageErrors(check.log, fragment.fileLines),
                  fragment.wrapped);
        return 0;
    case SHADER_CHECK_LINK:
        logErrors(effect, host, tag, fragmentName, fragmentName, linkErrors(check.log), false);
        return 0;
    // A check that could not be made counts like a refusal: without a pass, the texts are not
    // given to this process's GL.
    case SHADER_CHECK_REFUSED:
    case SHADER_CHECK_UNCHECKED:
        getLog()->print("ERROR shader %s: %s: %s; not used", effect, fragmentName.c_str(), check.reason.c_str());
        if (host)
            host->reportAt(FX_ERROR, tag, dataPath(fragmentName).c_str(), 0, "%s; not used", check.reason.c_str());
        return 0;
    }
    // Both stages are compiled before either result is tested, so errors in both files show up in
    // one go.
    uint32_t vs = compileStage(effect, host, tag, GL_VERTEX_SHADER, vertex, vertexFile, vertexName);
    uint32_t fs = compileStage(effect, host, tag, GL_FRAGMENT_SHADER, fragment, fragmentName, fragmentName);
    if (!vs || !fs) {
        // One stage may have compiled although the other failed; it is deleted here because no
        // program will take it over.
        if (vs)
            gl.glDeleteShader(vs);
        if (fs)
            gl.glDeleteShader(fs);
        return 0;
    }
    std::string log;
    if (uint32_t program = linkShaders(vs, fs, log))
        return program;
    // Passing the checker does not settle the link here, so a failure is reported in the same way,
    // against the fragment file and without a line.
    logErrors(effect, host, tag, fragmentName, fragmentName, linkErrors(log), false);
    return 0;
}
