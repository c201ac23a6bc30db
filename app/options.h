// options.h - what the command line can ask for; plain values, no globals.
//
// tessary [options] [script]: with no option the player does exactly what
// it always did (the first argument is the script, "script.txt" without
// one, further arguments are ignored). Every option is opt-in.
//
// parseOptions() reads argv once and either returns the options or a usage
// error: one line that names the option, for the caller to print on stderr
// with the usage hint before it exits 2. Nothing here opens a window or a
// file. usageText() is the --help text, made from the same table that
// parses, so the two never disagree.
#pragma once
#include <string>
#include <variant>

struct cSize {
    int width = 0;
    int height = 0;
};

struct cOptions {
    std::string script = "script.txt";   // under data/
    std::string folder;                   // -C: run as if started there
    bool help = false;
    bool version = false;
    std::string probeLibrary;   // internal: load this library, say how it went, exit

    // Playing.
    bool hasStart = false;
    double start = 0;                     // --start SECONDS
    std::string startMusical;             // --start 32b (beat) or 3:16 (order:row), for the sync timebase
    bool hasSize = false;
    cSize size;                           // --size WIDTHxHEIGHT
    int fullscreen = -1;                  // --fullscreen 1, --windowed 0, else the script's
    bool mute = false;                    // the silent audio device
    bool watch = false;                   // live reload
    bool edit = false;                    // time-control keys (implies watch)
    bool editor = false;                  // --editor [HOST:PORT]: a sync editor drives the player
    std::string editorAddress;            //   empty: 127.0.0.1:1338

    // Diagnostics.
    bool quiet = false;                   // no warnings, no progress
    bool check = false;                   // --check: lint, draw nothing
    bool listEffects = false;             // --list-effects [library]
    std::string effectLibrary;            //   the library named, empty: the bundled one

    // Rendering (--render OUTPUT).
    std::string render;                   // empty: play
    std::string frames;                   // --frames DIR: encode these PNG frames, draw none
    int fps = 25;
    double from = -1, to = -1;            // seconds; -1: not given
    long fromFrame = -1, toFrame = -1;    // frames; -1: not given
    int jobs = 1;
    int crf = -1;                         // -1: the encoder's default
    int part = 0, parts = 0;              // --part I/N: the I-th of N equal parts; 0: all
    int encoderThreads = 4;               // the video encoder's threads (fixed, not the core count)
};

// Window sides the command line accepts (the largest GL viewport).
constexpr int OPTION_SIDE_MAX = 16384;
// The last frame number a render counts: 2^53, below which every frame's
// time i / fps is exact in a double.
constexpr long OPTION_FRAME_MAX = 9007199254740992L;
// The most parts --part splits a render into.
constexpr int OPTION_PARTS_MAX = 100000;

std::variant<cOptions, std::string> parseOptions(int argc, char** argv);
std::string usageText();
// The line that follows a usage error on stderr.
const char* usageHint();
