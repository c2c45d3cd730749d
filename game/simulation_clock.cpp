/*
 * Returns the tick count while ticking is 1, otherwise the platform's performance counter.
 */
#include "game/simulation_clock.h"

#include "platform/clock.h"

SimulationClock simulationClock = simulationClockAtStart;

int64_t readSimulationCounter() {
    if (simulationClock.ticking == 1) {
        return simulationClock.tick;
    }
    return platform::queryPerformanceCounter();
}
