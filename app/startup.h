// startup.h - the player's start-up sequence.
//
// runPlayer(argc, argv) reads the command line (app/options.h). A usage
// error prints one line naming the option and the usage hint on stderr and
// returns 2 before any window opens; --help and --version print on stdout
// and return 0. Otherwise it changes to the -C folder, prints the banner,
// switches the log on ("log.txt"), reads the script through the data-file
// lookup and runs every top-level `demo` tag (any case) in document order,
// each through a fresh demo object that is destroyed before the next tag. A
// script that cannot be read leaves the reader's error text as one log line,
// verbatim. A script name longer than 255 characters is refused with a log
// line.
//
// Exit status: 0 when a demo played; 1 when the script could not be found
// or read, or it holds no demo tag; 2 for a usage error.
#pragma once

#include <string>

class cTag;

int runPlayer(int argc, char** argv);
// A note on stderr when a script name that could not be read starts with
// "data/": names are relative to the data folder.
void hintDataFolder(const std::string& scriptName);
