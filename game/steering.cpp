/*
 * Turns held inputs into single turns, using one latch per player and side.
 */
#include "game/steering.h"

#include "game/camera.h"
#include "game/cues.h"
#include "game/match.h"
#include "game/options.h"

TurnLatches turnLatches[2] = {turnLatchesAtStart, turnLatchesAtStart};

bool readTurnButton(bool held, uint8_t& latch, const uint8_t (&crashed)[2]) {
    if (!held || crashed[0] == 1 || crashed[1] == 1) {
        // A crash re-arms too, so an input still held when both crash flags clear counts as a new
        // press.
        latch = 1;
        return false;
    }
    if (latch == 1) {
        latch = 0;
        return true;
    }
    return false;
}

void turnOnPress(int i, TurnSide side, bool held, float (*snapYaw)(Direction), CameraState& camera,
                 CycleState& cycle) {
    TurnLatches& latches = turnLatches[i];
    uint8_t& latch = side == TurnSide::left ? latches.leftTurnArmed : latches.rightTurnArmed;
    if (!readTurnButton(held, latch, matchState.crashed)) {
        return;
    }
    // The latch is already spent here, so a refused turn is not retried on the next frame.
    if (!turnCycle(cycle, trails[i], directions[i], side)) {
        return;
    }
    if (gameOptions.snapCamera[i] == 1) {
        camera.yaw = snapYaw(directions[i]);
    }
    cueTurn(i);
}
