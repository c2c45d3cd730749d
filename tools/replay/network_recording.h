// lightcycle-replay's reading of a network game's recording.
#pragma once
#include <cstdint>
#include <string>

#include "tools/replay/script_json.h"
#include "tools/replay/script_source.h"

// A network game's recording: a first line with the game's settings, then lines that stand for
// its confirmed ticks in order (a run of equal inputs on one line, every 60th tick on a line of
// its own with the digest of the state after it), and a final line with the last tick.
struct NetworkSettings {
    int protocol = 0;
    std::string version;
    int player = 1; // whose machine wrote it
    int pointsToWin = 5;
    int inputDelay = 0;
};

struct NetworkLine {
    int number = 0;
    int64_t tick = 0; // the first tick it stands for
    int repeat = 1;
    uint8_t inputs[2]{}; // bits: 1 left, 2 right, 4 ready
    bool hasCheck = false;
    uint64_t check = 0; // the digest after its last tick
};

struct NetworkRecording {
    bool started = false; // the first line was read
    NetworkSettings settings;
    int64_t ticks = 0; // the lines read so far stand for ticks 1 to this
    bool hasEnd = false;
    int64_t endTick = 0;
    int endScore[2]{};
    uint64_t endDigest = 0;
    int endLine = 0;
    int linesRead = 0;
};

// Whether the first line that is neither blank nor a comment opens a network recording; it is
// read ahead, and left to be read.
bool isNetworkRecording(ScriptSource& source);
// Reads on to the next line that stands for ticks, into line; false at the end. A line that
// cannot be used is a ScriptError: out of order, out of range, a 60th tick without its check.
bool readNetworkLine(NetworkRecording& recording, ScriptSource& source, NetworkLine& line);
