/*
 * Answers the program's counter reads from one of two backends picked by name. The choice and the
 * hook are plain globals, so a change takes effect from the next read.
 */
#include "platform/clock.h"

#include "platform/backend.h"
#include "platform/clock_backend.h"
#include "platform/clock_control.h"

namespace platform {

namespace {
// The first is the one a program starts on.
const ClockBackend* const clockBackends[] = {&sdlClockBackend, &scriptedClockBackend};
const ClockBackend* currentClock = clockBackends[0];
CounterReadHook counterReadHook = nullptr;
} // namespace

bool selectClockBackend(const char* name) {
    const ClockBackend* backend = findBackend(clockBackends, name);
    if (backend == nullptr) {
        // An unknown name leaves the clock in use as it was.
        return false;
    }
    currentClock = backend;
    return true;
}

int64_t queryPerformanceCounter() {
    int64_t count = currentClock->counter();
    // The hook sees the very value returned, without a second read.
    if (counterReadHook != nullptr) {
        counterReadHook(count);
    }
    return count;
}

void setCounterReadHook(CounterReadHook hook) {
    counterReadHook = hook;
}

int64_t queryPerformanceFrequency() {
    return currentClock->frequency();
}

} // namespace platform
