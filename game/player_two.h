// Player 2's steering and camera: joystick and keyboard together, angles mirrored against player 1.
#pragma once

#include "game/camera.h"
#include "game/cycle.h"

float snapYawPlayerTwo(Direction direction);                // radians: along the travel, +1 degree
void turnPlayerTwo(CameraState& camera, CycleState& cycle); // joystick 0 and 1, comma and period
void zoomPlayerTwo(CameraState& camera, float dt);          // space or joystick 3; dt in seconds
// Stick or W, S, A, D as degrees per second times dt; positive pitch looks down.
void aimPlayerTwo(CameraState& camera, float dt);
