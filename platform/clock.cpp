#include "platform/clock.h"

#include <SDL.h>

namespace platform {

namespace {
// Program start; switched to scripted once, never back.
struct ClockState {
    bool scripted = false;
    int64_t scriptedCount = 0;
};
ClockState clockState;
} // namespace

int64_t queryPerformanceCounter() {
    if (clockState.scripted) {
        return clockState.scriptedCount;
    }
    return static_cast<int64_t>(SDL_GetPerformanceCounter());
}

int64_t queryPerformanceFrequency() {
    if (clockState.scripted) {
        return 1000000;
    }
    return static_cast<int64_t>(SDL_GetPerformanceFrequency());
}

void useScriptedClock() {
    clockState.scripted = true;
}

void advanceScriptedClock(int64_t counts) {
    clockState.scriptedCount += counts;
}

bool scriptedClockActive() {
    return clockState.scripted;
}

} // namespace platform
