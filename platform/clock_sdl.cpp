/*
 * Reads time from SDL's performance counter, casting its unsigned 64-bit values to the signed type
 * ClockBackend uses.
 */
#include <SDL.h>

#include "platform/clock_backend.h"

namespace platform {

namespace {
int64_t sdlCounter() {
    return static_cast<int64_t>(SDL_GetPerformanceCounter());
}

int64_t sdlFrequency() {
    return static_cast<int64_t>(SDL_GetPerformanceFrequency());
}
} // namespace

const ClockBackend sdlClockBackend{"sdl", sdlCounter, sdlFrequency};

} // namespace platform
