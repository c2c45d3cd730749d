#include "platform/clock_backend.h"
#include "platform/clock_control.h"

namespace platform {

namespace {
// Program start: zero, and it counts what is added even before the clock is switched to it.
int64_t scriptedCount = 0;

int64_t scriptedCounter() {
    return scriptedCount;
}

int64_t scriptedFrequency() {
    return 1000000;
}
} // namespace

const ClockBackend scriptedClockBackend{"scripted", scriptedCounter, scriptedFrequency};

void useScriptedClock() {
    selectClockBackend(scriptedClockBackend.name);
}

void advanceScriptedClock(int64_t counts) {
    scriptedCount += counts;
}

} // namespace platform
