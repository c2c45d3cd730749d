// The two players' updates of one frame, in the frame's order: player 1 (which measures the
// frame's time step), then player 2. Each turns on input, aims its camera, moves its cycle, tests
// its walls and places its camera eye.
#pragma once
#include <cstdint>

struct CameraState;
struct CycleState;

void updatePlayerOne(CameraState& camera, CycleState& cycle); // measures the frame's time step
void updatePlayerTwo(CameraState& camera, CycleState& cycle);

void measureTimeStep(); // counter since the last measurement, seconds, into all three copies

// One player's input for a tick of a network game: all the rules take from outside.
struct TickInput {
    uint8_t left;  // 1: a turn input is held
    uint8_t right; // 1: a turn input is held
    uint8_t ready; // 1: the player is not pausing; the game runs while both are ready
    bool operator==(const TickInput&) const = default;
};

// The rules of both updates for one tick, the turns from the tick's inputs: the same steps in
// the same order, without the camera's aim, zoom and eye, which each machine keeps for itself.
void stepPlayersOnTick(const TickInput (&inputs)[2]);
