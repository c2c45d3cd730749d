// Light cycles, their travel directions and their light-wall trails: motion and turning.
#pragma once
#include <cstdint>

struct CycleState {
    float x, y, z; // world units; y is 10 during play
    float heading; // degrees, never wrapped: 0 toward -z, 90 toward +x, 180 toward +z
};

// Every angle of the game is given in degrees and turned into radians by this one factor.
constexpr double radiansPerDegree = 0.017453292519943295;
constexpr float radians(double degrees) {
    return static_cast<float>(degrees * radiansPerDegree);
}

using Direction = int32_t; // 0 toward -z, 1 toward +x, 2 toward +z, 3 toward -x

constexpr float cycleSpeed = 300.0f; // world units per second, while neither cycle has crashed
constexpr float cycleHeight = 10.0f; // y of a moving cycle

constexpr int trailCapacity = 1000;

struct Trail {
    float startX[trailCapacity];
    float startZ[trailCapacity];
    float endX[trailCapacity];
    float endZ[trailCapacity];
    int32_t openIndex; // the open segment, whose end is the cycle's position
};

enum class TurnSide { left, right };

// Program start (zero); resetRound puts them at the round's start.
extern CycleState cycles[2];
extern Direction directions[2];
extern Trail trails[2];

// Moves the cycle by step world units along its heading (negative: forward) and puts the open
// segment's end on it.
void advanceCycle(CycleState& cycle, Trail& trail, float step);
// Closes the open segment at the cycle and opens the next one, turning by 90 degrees; false
// (and nothing changed) when the trail is full.
bool turnCycle(CycleState& cycle, Trail& trail, Direction& direction, TurnSide side);
