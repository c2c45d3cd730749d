// What the reading of a lightcycle-replay script gathers: the line read last, which stands for
// passes, and when the script is a recording, what its first and final lines said.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "game/computer.h"
#include "platform/window.h"
#include "tools/replay/script_json.h"

struct ScriptLine {
    int number = 0;              // line in the script file, for messages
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
    bool computerPresses = false; // a recording's computer drives from this pass, as it pressed
};

struct Script {
    ScriptLine line;       // the line read last that stands for passes
    bool joystick = false; // attached from start-up: --joystick, or the script moves one
    // A recording: its first line gave the counter frequency; its last notes the end state.
    bool recording = false;
    int64_t frequency = 1000000;
    std::vector<int64_t> startCounts; // readings before the first pass
    bool hasComputer = false;         // the first line said whom the computer drives
    ComputerOptions computer = computerOptionsAtStart;
    // The first line says the computer's presses are in the pass lines: they are played, and
    // the computer does not run. A recording without it is from an earlier build, which wrote
    // no such line: its computer runs again, as it did when it was recorded.
    bool computerPresses = false;
    bool hasEnd = false;
    nlohmann::json end; // the end state, without passes
    int endLine = 0;
    long long endPasses = 0; // the passes the final line says the game ran
    long long passes = 0;    // passes the lines read so far stand for
    bool brokenLine = false; // a recording that stops at a line that cannot be used
    ScriptError broken;
    int linesRead = 0;           // of the file, blank and comment lines included
    long double totalCounts = 0; // counter counts the passes so far add up to
};
