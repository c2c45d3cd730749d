// A press of a turn input turns the cycle once, however long it is held: the latches both
// players' steering goes through.
#pragma once
#include <cstdint>

#include "game/cycle.h"

struct CameraState;

struct TurnLatches {
    uint8_t leftTurnArmed;
    uint8_t rightTurnArmed;
};

constexpr TurnLatches turnLatchesAtStart{.leftTurnArmed = 1, .rightTurnArmed = 1};

// Program start (armed); never reset.
extern TurnLatches turnLatches[2];

// True when the input is held, the latch armed and neither cycle has crashed. Released or
// crashed re-arms the latch.
bool readTurnButton(bool held, uint8_t& latch, const uint8_t (&crashed)[2]);
// A press of player i's (index 0 or 1) turn input: through that side's latch, the cycle turns,
// the camera snaps to snapYaw of the new direction if the player's snap camera is on, and the turn
// cue sounds.
void turnOnPress(int i, TurnSide side, bool held, float (*snapYaw)(Direction), CameraState& camera,
                 CycleState& cycle);
