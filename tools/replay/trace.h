// lightcycle-replay's trace: the game's state after a loop pass as one JSON object on a line of
// standard output, in the layout the traces have always had.
#pragma once
#include <string>
#include <vector>

#include "sound/voices.h"

struct Trace {
    bool trail = false;                   // --trail: every segment of each trail
    bool showComputer = false;            // each player says whether the computer drives it
    std::vector<VoiceOperation> voiceLog; // the voice operations of the pass, as they were issued
    std::string out;                      // the line being written
};

// The pass's line; the voice log is emptied for the next pass.
void printPass(Trace& trace, int pass);
// The last line, {"exit": CODE}, flushed.
void printExit(int exitCode);
