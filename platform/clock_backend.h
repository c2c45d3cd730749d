// What a clock backend provides; nothing outside platform/ includes this.
#pragma once
#include <cstdint>

namespace platform {

struct ClockBackend {
    const char* name;
    int64_t (*counter)();
    int64_t (*frequency)();
};

extern const ClockBackend sdlClockBackend;      // SDL's performance counter
extern const ClockBackend scriptedClockBackend; // moved by advanceScriptedClock only

// Makes the named backend the one the clock reads from now on; false when there is none.
bool selectClockBackend(const char* name);

} // namespace platform
