#include "platform/clock.h"

#include "platform/backend.h"
#include "platform/clock_backend.h"

namespace platform {

namespace {
// The first is the one a program starts on.
const ClockBackend* const clockBackends[] = {&sdlClockBackend, &scriptedClockBackend};
const ClockBackend* currentClock = clockBackends[0];
} // namespace

bool selectClockBackend(const char* name) {
    const ClockBackend* backend = findBackend(clockBackends, name);
    if (backend == nullptr) {
        return false;
    }
    currentClock = backend;
    return true;
}

int64_t queryPerformanceCounter() {
    return currentClock->counter();
}

int64_t queryPerformanceFrequency() {
    return currentClock->frequency();
}

} // namespace platform
