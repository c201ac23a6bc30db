// The command line: one CLI11 description both parses and prints --help.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

// "WIDTHxHEIGHT" with both sides in 1..OPTION_SIDE_MAX.
bool readSize(const std::string& text, cSize* size)
{
    // The fourth conversion is there to fail: "1280x720" fills three values, "1280x720p" fills
    // four and "1280x" only two, so a count of exactly 3 means both sides and nothing after them.
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 1 || h < 1 || w > OPTION_SIDE_MAX || h > OPTION_SIDE_MAX)
        return false;
    // The result is written only once both sides have passed, so a bad text leaves the caller's
    // size as it was.
    size->width = w;
    size->height = h;
    return true;
}

// A number of seconds from 0 up.
bool readSeconds(const std::string& text, double* out)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Text left over after the number makes *end nonzero, so "1.5s" fails. strtod also accepts
    // "inf" and "nan" and returns infinity for a number too large for a double; isfinite turns
    // these away.
    if (text.empty() || *end || !std::isfinite(value) || value < 0)
        return false;
    *out = value;
    return true;
}

// A whole number in [low, high].
bool readWhole(const std::string& text, long low, long high, long* out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number. The check matters most where high is LONG_MAX: an overflowing text
    // comes back as LONG_MAX, which the range test alone would let through.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || value < low || value > high)
        return false;
    *out = value;
    return true;
}

// Help as common tools print it: an option, its value's name, its meaning.
class cHelpFormat : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override
    {
        // A type size of 0 marks a flag, which takes no value and so shows none. For the rest only
        // the value's name is returned, which leaves out the defaults and exclusions that CLI11's
        // own formatter adds.
        if (option->get_type_size() == 0 || option->get_type_name().empty())
            return std::string();
        return " " + option->get_type_name();
    }
};

// The whole command line as one description. Values are taken as text and
// checked below, so every error names its option in one form.
struct cParser {
    CLI::App app{"Plays a demo script: its timeline, its effects and its music.", "tessary"};
    // A vector, so that words after the script are accepted instead of ending in a parse error;
    // parseOptions uses the first.
    std::vector<std::string> scripts;
    // An empty text stands for an option that was not given, and convert then leaves the default
    // in cOptions alone.
    std::string size, start, from, to, fromFrame, toFrame, fps, jobs, crf;
    bool fullscreen = false, windowed = false;

    // Options are bound by reference, some to o and some to members of this object, so both have
    // to stay in place until parsing is done. Flags and plain texts land in o at once; numbers,
    // sizes and the window mode wait in the members for convert and parseOptions.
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
        app.add_option("--start", start, "Begin the demo at SECONDS")->type_name("SECONDS")->group(play);
        app.add_option("--size", size, "Window size for every demo of the script")->type_name("WxH")->group(play);
        auto* full = app.add_flag("--fullscreen", fullscreen, "Full screen for every demo")->group(play);
        auto* win = app.add_flag("--windowed", windowed, "A window for every demo")->group(play);
        // CLI11 applies an exclusion in both directions, so giving the two flags together is a
        // parse error in either order.
        full->excludes(win);
        app.add_flag("--mute", o.mute, "Play on the silent audio device")->group(play);
        app.add_flag("--watch", o.watch, "Reload when the script or its files change")->group(play);
        app.add_flag("--edit", o.edit, "Time-control keys (F1 lists them); implies --watch")->group(play);

        const char* diagnose = "Diagnostics";
        app.add_flag("-q,--quiet", o.quiet, "No warnings and no progress lines")->group(diagnose);
        app.add_flag("--check", o.check, "Read the script, make its effects, report and exit")->group(diagnose);
        // The value is optional, so the text alone cannot tell whether the option was given;
        // parseOptions counts it for that.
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
        // Each end of the range takes seconds or frames, not both. One end in seconds and the
        // other in frames does parse, and convert compares only ends in the same unit.
        fromS->excludes(fromF);
        toS->excludes(toF);
        app.add_option("--frames", o.frames, "Encode the video from the PNG frames in DIR (as --render DIR/\n"
                                             "wrote them, on any machines) instead of drawing them")
            ->type_name("DIR")->group(render);
        app.add_option("--jobs", jobs, "Processes to split the render over (1-64)")->type_name("N")->group(render);
        app.add_option("--crf", crf, "Video quality, lower is better (H.264 0-51, VP9 0-63)")->type_name("N")
            ->group(render);

        // The script, and whatever follows it (ignored, as it always was).
        app.add_option("script", scripts, "The script to play (default script.txt)")->type_name("SCRIPT");
    }

    // Turns the texts into values; the message of the first bad one.
    std::string convert(cOptions& o)
    {
        // Builds the one form shared by the value errors: --fps 0 gives "--fps: '0' is not a whole
        // number from 1 to 1000".
        auto bad = [](const char* name, const std::string& value, const char* what) {
            return std::string(name) + ": '" + value + "' is not " + what;
        };
        long whole = 0;
        if (!start.empty()) {
            if (!readSeconds(start, &o.start))
                return bad("--start", start, "a number of seconds from 0 up");
            o.hasStart = true;
        }
        if (!size.empty()) {
            // The message repeats OPTION_SIDE_MAX as a number, so the two have to change together.
            if (!readSize(size, &o.size))
                return bad("--size", size, "WIDTHxHEIGHT with sides from 1 to 16384");
            o.hasSize = true;
        }
        // No separate flag is needed here: the default -1 means not given, and readSeconds refuses
        // negative numbers, so a user cannot enter it.
        if (!from.empty() && !readSeconds(from, &o.from))
            return bad("--from", from, "a number of seconds from 0 up");
        if (!to.empty() && !readSeconds(to, &o.to))
            return bad("--to", to, "a number of seconds from 0 up");
        if (!fromFrame.empty()) {
            if (!readWhole(fromFrame, 0, LONG_MAX, &whole))
                return bad("--from-frame", fromFrame, "a frame number from 0 up");
            o.fromFrame = whole;
        }
        if (!toFrame.empty()) {
            if (!readWhole(toFrame, 0, LONG_MAX, &whole))
                return bad("--to-frame", toFrame, "a frame number from 0 up");
            o.toFrame = whole;
        }
        if (!fps.empty()) {
            if (!readWhole(fps, 1, 1000, &whole))
                return bad("--fps", fps, "a whole number from 1 to 1000");
            // The cast to int loses nothing, as readWhole has already kept the value within 1 to
            // 1000; the jobs and crf values below are bounded in the same way.
            o.fps = int(whole);
        }
        if (!jobs.empty()) {
            if (!readWhole(jobs, 1, 64, &whole))
                return bad("--jobs", jobs, "a whole number from 1 to 64");
            o.jobs = int(whole);
        }
        if (!crf.empty()) {
            // 63 is the upper end of the wider of the two scales named in the help, so this test
            // does not depend on the video format.
            if (!readWhole(crf, 0, 63, &whole))
                return bad("--crf", crf, "a whole number from 0 to 63");
            o.crf = int(whole);
        }
        // Equal ends fail as well, because the end itself is not rendered: from 2 to 2 would hold
        // no frame.
        if (o.from >= 0 && o.to >= 0 && !(o.from < o.to))
            return "--from: " + from + " is not before --to " + to;
        if (o.fromFrame >= 0 && o.toFrame >= 0 && !(o.fromFrame < o.toFrame))
            return "--from-frame: " + fromFrame + " is not before --to-frame " + toFrame;
        // An empty message tells parseOptions that all the texts were good.
        return std::string();
    }
};

} // namespace

std::variant<cOptions, std::string> parseOptions(int argc, char** argv)
{
    cOptions options;
    cParser parser(options);
    try {
        // In CLI11 the help request is itself a kind of ParseError, so its handler has to come
        // first or --help would be returned as a usage error. A help request returns before
        // convert, so bad values beside it are not reported.
        parser.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        options.help = true;
        return options;
    } catch (const CLI::ParseError& error) {
        return std::string(error.what());
    }
    if (!parser.scripts.empty())
        options.script = parser.scripts.front();
    std::string error = parser.convert(options);
    if (!error.empty())
        return error;
    // Without either flag the value stays -1, which leaves the choice to the script.
    if (parser.fullscreen)
        options.fullscreen = 1;
    if (parser.windowed)
        options.fullscreen = 0;
    options.listEffects = parser.app.count("--list-effects") > 0;
    if (options.edit)
        options.watch = true;

    // The default name is not empty, so this happens only when an empty argument was passed as the
    // script.
    if (options.script.empty())
        return std::string("script: the script name is empty");
    // An empty folder is also the default, so only the count shows that -C was given with an empty
    // name.
    if (options.folder.empty() && parser.app.count("-C"))
        return std::string("-C: the folder name is empty");
    return options;
}

std::string usageText()
{
    // These options only give the parser something to bind to; nothing is parsed into them.
    cOptions options;
    cParser parser(options);
    return parser.app.help();
}

const char* usageHint() { return "Try 'tessary --help' for more information."; }
