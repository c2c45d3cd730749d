// The two players' updates of one frame, in the frame's order: player 1 (which measures the
// frame's time step), then player 2. Each turns on input, aims its camera, moves its cycle, tests
// its walls and places its camera eye.
#pragma once

struct CameraState;
struct CycleState;

void updatePlayerOne(CameraState& camera, CycleState& cycle); // measures the frame's time step
void updatePlayerTwo(CameraState& camera, CycleState& cycle);

void measureTimeStep(); // counter since the last measurement, seconds, into all three copies
