// startup.h - the player's start-up sequence.
//
// runPlayer(argc, argv) chooses the script file (the first argument, else
// "script.txt"), prints the banner, switches the log on ("log.txt"), reads the
// script through the data-file lookup and runs every top-level `demo` tag in
// document order, each through a fresh demo object. It always returns 0.
#pragma once

int runPlayer(int argc, char** argv);
