/*
 * Moves a cycle along its heading and keeps its path as trail segments: the open one's end follows
 * the cycle until a turn closes it and starts the next at the same point.
 */
#include "game/cycle.h"

#include <cmath>

CycleState cycles[2];
Direction directions[2];
Trail trails[2];

void advanceCycle(CycleState& cycle, Trail& trail, float step) {
    const double a = cycle.heading * radiansPerDegree;
    // Forward is a negative step: heading 90 with step -5 gives dx = 5 and dz near 0.
    const float dx = static_cast<float>(-std::sin(a) * step);
    const float dz = static_cast<float>(std::cos(a) * step);
    cycle.x += dx;
    cycle.z += dz;
    cycle.y = cycleHeight;
    trail.endX[trail.openIndex] = cycle.x;
    trail.endZ[trail.openIndex] = cycle.z;
}

bool turnCycle(CycleState& cycle, Trail& trail, Direction& direction, TurnSide side) {
    const int32_t n = trail.openIndex;
    // The last segment stays open for the rest of the round: a full trail refuses the turn.
    if (n < 0 || n >= trailCapacity - 1) {
        return false;
    }
    cycle.heading += side == TurnSide::left ? -90.0f : 90.0f;
    trail.endX[n] = cycle.x;
    trail.endZ[n] = cycle.z;
    trail.openIndex = n + 1;
    trail.startX[n + 1] = cycle.x;
    trail.startZ[n + 1] = cycle.z;
    // Adding 3 turns left without a negative remainder: 0 becomes 3, toward -x, as heading -90
    // does.
    direction = side == TurnSide::left ? (direction + 3) % 4 : (direction + 1) % 4;
    return true;
}
