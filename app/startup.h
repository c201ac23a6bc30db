// startup.h - the player's start-up sequence.
//
// runPlayer(argc, argv) chooses the script file (the first argument, else
// "script.txt"; further arguments are ignored), prints the banner, switches
// the log on ("log.txt"), reads the script through the data-file lookup and
// runs every top-level `demo` tag (any case) in document order, each through
// a fresh demo object that is destroyed before the next tag. A script that
// cannot be read leaves the reader's error text as one log line, verbatim. A
// script name longer than 255 characters is refused with a log line. It
// always returns 0.
#pragma once

class cTag;

int runPlayer(int argc, char** argv);
