// For tests and the replay tool: a clock that moves only when told to.
#pragma once
#include <cstdint>

namespace platform {

// From this call on the frequency is 1,000,000 counts per second and the counter moves only
// when advanced.
void useScriptedClock();
void advanceScriptedClock(int64_t counts); // counts to add to the scripted counter

} // namespace platform
