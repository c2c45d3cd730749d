// The game's command line: who the computer drives and how well (and --record, which main
// starts itself).
#pragma once

// Reads the options into the computer's options. Returns -1 to go on and play, otherwise the exit
// status the program ends with at once: 0 after --help, 2 after a one-line error.
int readCommandLine(int argc, const char* const* argv);
