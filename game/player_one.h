// Player 1's steering and camera: the mouse turns and aims, NumPad + zooms.
#pragma once

#include "game/camera.h"
#include "game/cycle.h"

float snapYawPlayerOne(Direction direction);                // radians: along the travel, +1 degree
void turnPlayerOne(CameraState& camera, CycleState& cycle); // mouse buttons 0 and 1

struct MouseAim {
    float u, v; // counts: u = -lX (positive turns left), v = -lY (positive looks up)
};
MouseAim readMouseAim();                              // the mouse movement of this frame
void zoomPlayerOne(CameraState& camera, float dt);    // NumPad +; dt in seconds
void aimPlayerOne(CameraState& camera, MouseAim aim); // 0.2 degree per count, mode clamps
