// Player 1's steering and camera, and the camera record both players share.
#pragma once
#include <cstdint>

#include "game/cycle.h"

struct CameraState {
    float eyeX, eyeY, eyeZ; // the point the view turns about, world units
    float pitch;            // radians; for player 1 positive looks up
    float yaw;              // radians, never wrapped
    float roll;             // radians, always 0
    float fieldOfView;      // degrees, vertical
    float rotation[16];     // in the order glMultMatrixf takes it
};

constexpr CameraState cameraAtStart{0, 0, 0, 0, 0, 0, 50.0f, {}};

struct TurnLatches {
    uint8_t leftTurnArmed;
    uint8_t rightTurnArmed;
};

// Program start; resetRound sets pitch and yaw only, so the zoom carries over.
extern CameraState cameras[2];
// Program start (armed); never reset.
extern TurnLatches turnLatches[2];
