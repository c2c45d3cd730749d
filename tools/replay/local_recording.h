// The lines a recording of a local game adds to a script: the first (the counter frequency and
// what the game started with), each pass's counter readings and state check, and the final
// one (the state the game ended in).
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "tools/replay/script_state.h"

// The first line of a recording: the counter frequency, the joystick, whom the computer
// drives and whether its presses are recorded, the first readings.
void parseFirstLine(Script& script, const nlohmann::json& j, int number);
// The final line: the passes the game ran and the state it ended in.
void parseEndLine(Script& script, nlohmann::json& j, int number);
// A pass's counter readings: one, or a list of them.
std::vector<int64_t> parseCounts(const Script& script, const nlohmann::json& value, int number);
// The line from which the computer's presses are in the recording: true, the only value.
bool parseComputerPresses(const nlohmann::json& value, int number);
// A pass's state check: 8 hexadecimal digits.
uint32_t parseCheck(const nlohmann::json& value, int number);
