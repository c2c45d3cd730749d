// For tests, the replay tool and recordings: a clock that moves only when told to, and a look at
// every reading of the clock in use.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// From this call on the frequency is 1,000,000 counts per second and the counter moves only
// when advanced.
void useScriptedClock();
void advanceScriptedClock(int64_t counts);          // counts to add to the scripted counter
void setScriptedFrequency(int64_t countsPerSecond); // a recorded game's own frequency
// Each of the next readings first adds its step, in order, as the recorded readings did; steps
// still waiting from an earlier call are added at once.
void queueScriptedReadSteps(const int64_t* steps, size_t count);

// Called with every value queryPerformanceCounter returns: a recording notes each reading.
using CounterReadHook = void (*)(int64_t count);
void setCounterReadHook(CounterReadHook hook);

} // namespace platform
