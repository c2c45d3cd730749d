// The camera of each player's view: its modes, record, zoom, rotation and eye placement.
//
// The camera is presentation: the rules (cycles, trails, collision, the match) never read it.
// Turns and round resets write it (a snap to the new direction, the start pitch and yaw), but no
// rule depends on where a camera looks, so a game whose rules are stepped again from a saved
// state leaves each machine's camera as that machine's own.
#pragma once

#include "game/cycle.h"

// The three camera modes, by the distance each player's camera stands back from its cycle: first
// person, third person, sky. Player 2's view is turned round before the camera pulls back, so its
// distances are positive. The options hold the distance, which is also the mode.
enum CameraMode { firstPersonCamera, thirdPersonCamera, skyCamera };
constexpr float cameraModeDistance[3][2] = {{0.0f, 0.0f}, {-100.0f, 100.0f}, {-500.0f, 500.0f}};

struct CameraState {
    float eyeX, eyeY, eyeZ; // the point the view turns about, world units
    float pitch;            // radians; for player 1 positive looks up
    float yaw;              // radians, never wrapped
    float roll;             // radians, always 0
    float fieldOfView;      // degrees, vertical
    float rotation[16];     // in the order glMultMatrixf takes it
};

constexpr float widestView = 50.0f; // degrees: the field of view at start and when not zooming

constexpr CameraState cameraAtStart{.eyeX = 0,
                                    .eyeY = 0,
                                    .eyeZ = 0,
                                    .pitch = 0,
                                    .yaw = 0,
                                    .roll = 0,
                                    .fieldOfView = widestView,
                                    .rotation = {}};

// Program start; resetRound sets pitch and yaw only, so the zoom carries over.
extern CameraState cameras[2];

void zoomCamera(CameraState& camera, bool held, float dt); // 50 degrees per second, 5 to 50
void buildCameraRotation(CameraState& camera);             // rotation from pitch, yaw, roll
// The eye 30 units ahead of the cycle along its travel, at the cycle's height.
void placeCameraEye(CameraState& camera, const CycleState& cycle, Direction direction);
