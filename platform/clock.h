// The high-resolution counter the frame loop and the simulation measure time with.
#pragma once
#include <cstdint>

namespace platform {

int64_t queryPerformanceCounter();   // counts since an arbitrary origin
int64_t queryPerformanceFrequency(); // counts per second

// Scripted clock for tests and the replay tool: from this call on the frequency is 1,000,000
// counts per second and the counter moves only when advanced.
void useScriptedClock();
void advanceScriptedClock(int64_t counts); // counts to add to the scripted counter
bool scriptedClockActive();

} // namespace platform
