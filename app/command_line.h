// The game's command line: who the computer drives and how well, whether the game is recorded
// and whether it starts fullscreen.
#pragma once
#include <cstdint>

#include "game/computer.h"

// Everything the command line asked for, read in one pass over it.
struct CommandLine {
    bool computerDrives[2]; // --computer 1|2|both
    ComputerSkill skill;    // --skill
    uint64_t seed;          // --seed
    const char* recordPath; // --record FILE, an argv string; null: nothing is recorded
    bool fullscreen;        // --fullscreen
    bool host;              // --host [PORT]: a network game, this machine player 1
    char joinHost[64];      // --join HOST[:PORT]: a network game, this machine player 2; "" none
    uint16_t port;          // of --host or --join; defaultNetworkPort when not given
    const char* code;       // --code CODE, with --join
};

// Program start: no option given; set by readCommandLine.
extern CommandLine commandLine;

// Reads the options into commandLine and the computer's options into computerOptions. Returns -1
// to go on and play, otherwise the exit status the program ends with at once: 0 after --help or
// --version (1 when standard output would not take them), 2 after a one-line error (an unknown
// option, an option given twice, a missing or wrong value).
int readCommandLine(int argc, const char* const* argv);
