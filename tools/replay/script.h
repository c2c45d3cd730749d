// lightcycle-replay's script: JSON Lines, one object per loop pass, read into passes; and when it
// is a recording, its first line (the counter frequency and what the game started with) and its
// final one (the state the game ended in).
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/window.h"

struct ScriptLine {
    int number;                  // line in the script file, for messages
    double dt = 0.01;            // seconds before the pass
    std::vector<int64_t> counts; // a recording's counter steps, one per reading; replaces dt
    bool hasCounts = false;
    int repeat = 1;
    std::vector<platform::Message> messages;
    bool hasCheck = false;
    uint32_t check = 0; // a recording's state digest after the pass
    int mouseDx = 0, mouseDy = 0;
    uint8_t mouseButtons[4]{};
    uint8_t keys[256]{};
    int joystickX = 0, joystickY = 0;
    uint8_t joystickButtons[32]{};
};

// A script line that cannot be used: where, and why.
struct ScriptError {
    int line;
    std::string why;
};

struct Script {
    std::vector<ScriptLine> lines; // those that stand for passes
    bool joystick = false;         // attached from start-up: --joystick, or the script moves one
    // A recording: its first line gave the counter frequency; its last notes the end state.
    bool recording = false;
    int64_t frequency = 1000000;
    std::vector<int64_t> startCounts; // readings before the first pass
    bool hasEnd = false;
    nlohmann::json end;
    int endLine = 0;
    long long passes = 0;    // passes the script stands for
    bool brokenLine = false; // a recording that stops at a line that cannot be used
    ScriptError broken;
    int linesRead = 0;           // of the file, blank and comment lines included
    long double totalCounts = 0; // counter counts the passes so far add up to
};

// Reads the script's lines from an open stream; a read error is a failure, not the script's end.
// With oneLine, only up to the next line that stands for passes: a closed loop reads on only
// once the trace of the pass before is out, so that the program on the other end can answer it.
// A line that cannot be used ends the program with status 2; in a recording it ends the reading
// instead, noted in brokenLine, so that the replay goes as far as the recording does.
void readScript(Script& script, std::FILE* in, const char* name, bool oneLine = false);
void loadScript(Script& script, const char* path);
