// The command line: one CLI11 description both parses and prints --help.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A whole number in [low, high].
bool readWhole(const std::string& text, long low, long high, long* out)
{
    char* end = nullptr;
    // strtol reports overflow only through errno, and a successful call leaves an old value there,
    // so it has to be cleared first.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // With empty text, end already stands on the terminator and *end is 0, so emptiness needs its
    // own test. *end catches leftovers: "12x" stops at the x and is refused. A leading blank or
    // sign still passes here, which is why readPair tests for digits itself.
    if (text.empty() || *end || errno || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Two whole numbers in [low, high] around one separator ("640x480", "2/8").
bool readPair(const std::string& text, const char* separators, long low, long high, long* a, long* b)
{
    size_t at = text.find_first_of(separators);
    if (at == std::string::npos)
        return false;
    // The cut is at the first separator, so in "1x2x3" the second half is "2x3", which the digit
    // test refuses.
    std::string first = text.substr(0, at), second = text.substr(at + 1);
    // strtol takes signs and blanks; a pair is plain digits.
    auto digits = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // The first number may already be written to *a when the second one fails, so callers must use
    // the outputs only after a true result.
    return digits(first) && digits(second) && readWhole(first, low, high, a) && readWhole(second, low, high, b);
}

// "WIDTHxHEIGHT" with both sides in 1..OPTION_SIDE_MAX.
bool readSize(const std::string& text, cSize* size)
{
    // Locals take the numbers first, so a refused text leaves *size as it was.
    long w = 0, h = 0;
    if (!readPair(text, "xX", 1, OPTION_SIDE_MAX, &w, &h))
        return false;
    size->width = int(w);
    size->height = int(h);
    return true;
}

// A number of seconds from 0 up.
bool readSeconds(const std::string& text, double* out)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", and gives infinity on overflow. The isfinite test is
    // needed because a NaN would pass the value < 0 comparison.
    if (text.empty() || *end || !std::isfinite(value) || value < 0)
        return false;
    *out = value;
    return true;
}

// A beat ("32b", "2.5b") or a module position ("3:16"); the demo's
// timebase turns it into seconds.
bool readMusical(const std::string& text)
{
    char* end = nullptr;
    // The length test keeps a lone "b" from counting as a beat without a number.
    if (text.size() > 1 && (text.back() == 'b' || text.back() == 'B')) {
        double beat = std::strtod(text.c_str(), &end);
        // The number must end exactly at the suffix: for "2.5b", of size 4, end has to stand at
        // index 3. That refuses "2.5xb", where strtod stops earlier.
        return end == text.c_str() + text.size() - 1 && std::isfinite(beat) && beat >= 0;
    }
    size_t colon = text.find(':');
    // Both sides of the colon need at least one character, so ":16" and "3:" are refused.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    // Only the first colon is exempt from the digit test, so a second one, as in "1:2:3", makes
    // the text fail.
    for (size_t i = 0; i < text.size(); ++i)
        if (i != colon && !(text[i] >= '0' && text[i] <= '9'))
            return false;
    // Nine digits a side keep each number at 999999999 or less, which fits a 32-bit int.
    return colon <= 9 && text.size() - colon - 1 <= 9;
}

// Help as common tools print it: an option, its value's name, its meaning.
class cHelpFormat : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override
    {
        // Flags take no value and have type size 0, so nothing follows their name in the help; an
        // option such as --size gets " WxH".
        if (option->get_type_size() == 0 || option->get_type_name().empty())
            return std::string();
        return " " + option->get_type_name();
    }
};

// The whole command line as one description. Values are taken as text and
// checked below, so every error names its option in one form.
struct cParser {
    // CLI11 keeps references to the members below and to the cOptions given to the constructor.
    // Both must stay alive and in place until parsing is over.
    CLI::App app{"Plays a demo script: its timeline, its effects and its music.", "tessary"};
    std::vector<std::string> scripts;
    std::string size, start, from, to, fromFrame, toFrame, fps, jobs, crf, part, encoderThreads;
    bool fullscreen = false, windowed = false;

    // Describes every option to CLI11. Options that need no conversion are bound straight to
    // fields of o, while numbers, sizes and times land in this struct's own strings, which change
    // nothing in o until convert() runs.
    explicit cParser(cOptions& o)
    {
        app.formatter(std::make_shared<cHelpFormat>());
        app.get_formatter()->column_width(30);
        app.set_help_flag("-h,--help", "Print this help and exit");
        app.footer("The script is read from data/ (default script.txt); log.txt and keylog.txt\n"
                   "are written in the working folder.");
        app.add_flag("--version", o.version, "Print the version and exit");
        app.add_option("-C", o.folder, "Run as if started in DIR")->type_name("DIR");

        const char* play = "Playing";
        app.add_option("--start", start, "Begin the demo at SECONDS, at beat Nb or at ORDER:ROW\n"
                                         "of the music (with a sync)")
            ->type_name("SECONDS")->group(play);
        app.add_option("--size", size, "Window size for every demo of the script")->type_name("WxH")->group(play);
        auto* full = app.add_flag("--fullscreen", fullscreen, "Full screen for every demo")->group(play);
        auto* win = app.add_flag("--windowed", windowed, "A window for every demo")->group(play);
        // CLI11 applies an exclusion both ways, so giving both flags in either order is a parse
        // error, and parseOptions never sees both set.
        full->excludes(win);
        app.add_flag("--mute", o.mute, "Play on the silent audio device")->group(play);
        app.add_flag("--watch", o.watch, "Reload when the script or its files change")->group(play);
        app.add_flag("--edit", o.edit, "Time-control keys (F1 lists them); implies --watch")->group(play);
        // The value is optional, so CLI11 takes a plain word right after --editor as its value,
        // even when it was meant as the script. parseOptions sorts that out afterwards.
        app.add_option("--editor", o.editorAddress, "Connect to a sync editor (default 127.0.0.1:1338)")
            ->type_name("[HOST:PORT]")->expected(0, 1)->group(play);

        const char* diagnose = "Diagnostics";
        app.add_flag("-q,--quiet", o.quiet, "No warnings and no progress lines")->group(diagnose);
        app.add_flag("--check", o.check, "Read the script, make its effects, report and exit")->group(diagnose);
        app.add_option("--list-effects", o.effectLibrary, "List the effects a library offers, with their params")
            ->type_name("[LIBRARY]")->expected(0, 1)->group(diagnose);

        const char* render = "Rendering";
        app.add_option("--render", o.render, "Render to a video (.mp4 .mkv .webm) or to PNG frames\n"
                                             "(a folder, or a pattern like frames/%05d.png)")
            ->type_name("OUTPUT")->group(render);
        app.add_option("--fps", fps, "Frames per second of the render (default 25)")->type_name("N")->group(render);
        auto* fromS = app.add_option("--from", from, "First second to render")->type_name("SECONDS")->group(render);
        auto* fromF = app.add_option("--from-frame", fromFrame, "First frame to render")->type_name("N")->group(render);
        auto* toS = app.add_option("--to", to, "Second to stop at (not rendered)")->type_name("SECONDS")->group(render);
        auto* toF = app.add_option("--to-frame", toFrame, "Frame to stop at (not rendered)")->type_name("N")
                        ->group(render);
        fromS->excludes(fromF);
        toS->excludes(toF);
        app.add_option("--frames", o.frames, "Encode the video from the PNG frames in DIR (as --render DIR/\n"
                                             "wrote them, on any machines) instead of drawing them")
            ->type_name("DIR")->group(render);
        app.add_option("--jobs", jobs, "Processes to split the render over (1-64)")->type_name("N")->group(render);
        app.add_option("--part", part,
                       "Render only the I-th of N equal parts of the range (1/4 ... 4/4),\n"
                       "for renders shared between machines")
            ->type_name("I/N")
            ->group(render);
        app.add_option("--crf", crf, "Video quality, lower is better (H.264 0-51, VP9 0-63)")->type_name("N")
            ->group(render);
        app.add_option("--encoder-threads", encoderThreads,
                       "Threads of the video encoder (1-64, default 4; the file depends\n"
                       "on it, never on the machine's cores)")
            ->type_name("N")
            ->group(render);

        // The script, and whatever follows it (ignored, as it always was).
        app.add_option("script", scripts, "The script to play (default script.txt)")->type_name("SCRIPT");
    }

    // Turns the texts into values; the message of the first bad one.
    std::string convert(cOptions& o)
    {
        auto bad = [](const char* name, const std::string& value, const std::string& what) {
            return std::string(name) + ": '" + value + "' is not " + what;
        };
        long whole = 0;
        if (!start.empty()) {
            // The musical forms are tried first. For "3:16" only startMusical is set and hasStart
            // stays false; for "12.5" start becomes 12.5 and hasStart true.
            if (readMusical(start))
                o.startMusical = start;
            else if (!readSeconds(start, &o.start))
                return bad("--start", start, "a number of seconds from 0 up");
            else
                o.hasStart = true;
        }
        if (!size.empty()) {
            if (!readSize(size, &o.size))
                return bad("--size", size, "WIDTHxHEIGHT with sides from 1 to 16384");
            o.hasSize = true;
        }
        // This has to come before --from and --to, because readTime below multiplies by o.fps.
        if (!fps.empty()) {
            if (!readWhole(fps, 1, 1000, &whole))
                return bad("--fps", fps, "a whole number from 1 to 1000");
            o.fps = int(whole);
        }
        // Times are counted in frames: past the last one a render counts,
        // a time cannot name a frame.
        auto readTime = [&](const std::string& text, const char* name, double* out) -> std::string {
            if (!readSeconds(text, out))
                return bad(name, text, "a number of seconds from 0 up");
            // At the default 25 fps the limit is 9007199254740992 / 25, which the message shows
            // rounded down as 360287970189639 s.
            if (*out * o.fps > double(OPTION_FRAME_MAX))
                return std::string(name) + ": '" + text + "' is past the last frame a render counts (" +
                       std::to_string(OPTION_FRAME_MAX / o.fps) + " s at " + std::to_string(o.fps) + " fps)";
            return std::string();
        };
        std::string wrong;
        // The assignment inside the condition keeps the message, so a non-empty result can be
        // returned as it is.
        if (!from.empty() && !(wrong = readTime(from, "--from", &o.from)).empty())
            return wrong;
        if (!to.empty() && !(wrong = readTime(to, "--to", &o.to)).empty())
            return wrong;
        if (!fromFrame.empty()) {
            if (!readWhole(fromFrame, 0, OPTION_FRAME_MAX, &whole))
                return bad("--from-frame", fromFrame, "a frame number from 0 to " + std::to_string(OPTION_FRAME_MAX));
            o.fromFrame = whole;
        }
        if (!toFrame.empty()) {
            if (!readWhole(toFrame, 0, OPTION_FRAME_MAX, &whole))
                return bad("--to-frame", toFrame, "a frame number from 0 to " + std::to_string(OPTION_FRAME_MAX));
            o.toFrame = whole;
        }
        if (!jobs.empty()) {
            if (!readWhole(jobs, 1, 64, &whole))
                return bad("--jobs", jobs, "a whole number from 1 to 64");
            o.jobs = int(whole);
        }
        if (!crf.empty()) {
            if (!readWhole(crf, 0, 63, &whole))
                return bad("--crf", crf, "a whole number from 0 to 63");
            o.crf = int(whole);
        }
        if (!part.empty()) {
            long i = 0, n = 0;
            // Parts count from 1: "2/8" gives part 2 of 8, while "0/8" fails the lower bound and
            // "5/4" fails i > n.
            if (!readPair(part, "/", 1, OPTION_PARTS_MAX, &i, &n) || i > n)
                return bad("--part", part, "I/N with 1 <= I <= N <= " + std::to_string(OPTION_PARTS_MAX));
            o.part = int(i);
            o.parts = int(n);
        }
        if (!encoderThreads.empty()) {
            if (!readWhole(encoderThreads, 1, 64, &whole))
                return bad("--encoder-threads", encoderThreads, "a whole number from 1 to 64");
            o.encoderThreads = int(whole);
        }
        // Both fields start at -1, so the comparison runs only when both ends were given. Equal
        // ends are refused too, since the end is not rendered and the range would hold nothing.
        // Seconds are compared with seconds here, and frames with frames below.
        if (o.from >= 0 && o.to >= 0 && !(o.from < o.to))
            return "--from: " + from + " is not before --to " + to;
        if (o.fromFrame >= 0 && o.toFrame >= 0 && !(o.fromFrame < o.toFrame))
            return "--from-frame: " + fromFrame + " is not before --to-frame " + toFrame;
        return std::string();
    }
};

} // namespace

// Works in stages: CLI11 fills the options and the parser's texts, empty values are refused,
// convert() turns the texts into numbers, and last come the rules that span several options. The
// first failure is returned as the string alternative of the variant.
std::variant<cOptions, std::string> parseOptions(int argc, char** argv)
{
    cOptions options;
    cParser parser(options);
    try {
        parser.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp derives from ParseError, so its handler must stand first. Help returns at
        // once, before the value checks below.
        options.help = true;
        return options;
    } catch (const CLI::ParseError& error) {
        return std::string(error.what());
    }
    // An option given an empty value ("--render ''") is a mistake, never a
    // default: the script and -C have their own words below.
    // --list-effects and --editor may come without their values, which read
    // as empty ones: only one given as "" is a mistake.
    for (const CLI::Option* option : parser.app.get_options()) {
        std::string name = option->get_name();
        // An option that was not given has a count of 0 and no results to look at.
        if (name == "-C" || name == "script" || name == "--list-effects" || name == "--editor" || !option->count())
            continue;
        for (const std::string& value : option->results())
            if (value.empty())
                return name + ": the value is empty";
    }
    // CLI11's results cannot tell a missing optional value from an empty one, so the raw arguments
    // are searched. Both spellings are caught: the option followed by an argument "", and the
    // option ending in a bare "=", as in "--editor=".
    for (int i = 1; i < argc; ++i)
        for (const char* optional : {"--list-effects", "--editor"})
            if ((std::strcmp(argv[i], optional) == 0 && i + 1 < argc && !*argv[i + 1]) ||
                (std::strncmp(argv[i], optional, std::strlen(optional)) == 0 &&
                 std::strcmp(argv[i] + std::strlen(optional), "=") == 0))
                return std::string(optional) + ": the value is empty";
    // Without a script argument the default name from cOptions stays in place.
    if (!parser.scripts.empty())
        options.script = parser.scripts.front();
    std::string error = parser.convert(options);
    if (!error.empty())
        return error;
    // With neither flag, fullscreen keeps its -1 and the script decides.
    if (parser.fullscreen)
        options.fullscreen = 1;
    if (parser.windowed)
        options.fullscreen = 0;
    // The count is asked because an empty effectLibrary also stands for the option given without a
    // library.
    options.listEffects = parser.app.count("--list-effects") > 0;
    // A render draws its frames once, at its own times: what plays a demo
    // live does not go with it.
    if (parser.app.count("--render")) {
        for (const char* live : {"--check", "--edit", "--watch", "--editor"})
            if (parser.app.count(live))
                return std::string("--render: ") + live + " does not go with --render";
        if (parser.app.count("--start"))
            return std::string("--render: --start does not go with --render; a render begins at --from");
    }
    options.editor = parser.app.count("--editor") > 0;
    // The editor's address has a colon: a bare word after --editor is the
    // script, as it would be without the option.
    if (options.editor && !options.editorAddress.empty()) {
        // The last colon is the one before the port, so earlier colons stay part of the host. Only
        // the port is checked here; the address is kept as text.
        size_t colon = options.editorAddress.rfind(':');
        if (colon == std::string::npos) {
            // For "--editor intro.txt" the script becomes intro.txt and the address is cleared,
            // which selects the default one. A script given as an argument of its own takes
            // precedence over the word.
            if (parser.scripts.empty())
                options.script = options.editorAddress;
            options.editorAddress.clear();
        } else {
            long port = 0;
            if (!readWhole(options.editorAddress.substr(colon + 1), 1, 65535, &port))
                return "--editor: '" + options.editorAddress + "' is not HOST:PORT with a port from 1 to 65535";
        }
    }
    if (options.edit)
        options.watch = true;

    // The default name is not empty, so this is reached only when an empty name was given.
    if (options.script.empty())
        return std::string("script: the script name is empty");
    // An empty folder is also the default, so the count tells whether -C was really given.
    if (options.folder.empty() && parser.app.count("-C"))
        return std::string("-C: the folder name is empty");
    return options;
}

std::string usageText()
{
    // Nothing is parsed here; this object only gives the parser fields to bind to.
    cOptions options;
    cParser parser(options);
    return parser.app.help();
}

const char* usageHint() { return "Try 'tessary --help' for more information."; }
