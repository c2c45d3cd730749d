// The counter the rules measure time with. The local game reads the platform's counter, as each
// frame measures its own time step; a network game counts ticks instead, so that both machines
// step their rules by exactly the same time however their frames fall.
#pragma once
#include <cstdint>

constexpr int ticksPerSecond = 120; // 8.33 ms, 2.5 units of travel a tick

struct SimulationClock {
    uint8_t ticking; // 1: a network game; the counter is the tick, its frequency ticksPerSecond
    int64_t tick;    // ticks stepped since the network game began
};

constexpr SimulationClock simulationClockAtStart{.ticking = 0, .tick = 0};

// Program start: the local game. A network game sets it when it begins and ends.
extern SimulationClock simulationClock;

// What the rules read the counter with: the platform's counter, or the tick.
int64_t readSimulationCounter();
