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

constexpr CameraState cameraAtStart{.eyeX = 0,
                                    .eyeY = 0,
                                    .eyeZ = 0,
                                    .pitch = 0,
                                    .yaw = 0,
                                    .roll = 0,
                                    .fieldOfView = 50.0f,
                                    .rotation = {}};

struct TurnLatches {
    uint8_t leftTurnArmed;
    uint8_t rightTurnArmed;
};

// Program start; resetRound sets pitch and yaw only, so the zoom carries over.
extern CameraState cameras[2];
// Program start (armed); never reset.
extern TurnLatches turnLatches[2];

// A press turns once, however long it is held: true when the input is held, the latch armed and
// neither cycle has crashed. Released or crashed re-arms the latch.
bool readTurnButton(bool held, uint8_t& latch, const uint8_t (&crashed)[2]);
// A press of player i's (index 0 or 1) turn input: through that side's latch, the cycle turns,
// the camera snaps to snapYaw of the new direction if the player's snap camera is on, and the turn
// cue sounds.
void turnOnPress(int i, TurnSide side, bool held, float (*snapYaw)(Direction), CameraState& camera,
                 CycleState& cycle);
float snapYawPlayerOne(Direction direction);                // radians: along the travel, +1 degree
void turnPlayerOne(CameraState& camera, CycleState& cycle); // mouse buttons 0 and 1

struct MouseAim {
    float u, v; // counts: u = -lX (positive turns left), v = -lY (positive looks up)
};
MouseAim readMouseAim();                                   // the mouse movement of this frame
void zoomPlayerOne(CameraState& camera, float dt);         // NumPad +; dt in seconds
void aimPlayerOne(CameraState& camera, MouseAim aim);      // 0.2 degree per count, mode clamps
void zoomCamera(CameraState& camera, bool held, float dt); // 50 degrees per second, 5 to 50
void buildCameraRotation(CameraState& camera);             // rotation from pitch, yaw, roll
// The eye 30 units ahead of the cycle along its travel, at the cycle's height.
void placeCameraEye(CameraState& camera, const CycleState& cycle, Direction direction);
