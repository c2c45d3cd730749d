#include "game/player_one.h"

#include <algorithm>
#include <cmath>

#include "game/match.h"
#include "game/options.h"
#include "input/devices.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

CameraState cameras[2] = {cameraAtStart, cameraAtStart};
TurnLatches turnLatches[2] = {{.leftTurnArmed = 1, .rightTurnArmed = 1},
                              {.leftTurnArmed = 1, .rightTurnArmed = 1}};

namespace {

// Looking along each direction of travel, 1 degree to the left of it.
constexpr float snapTargets[4] = {0.0174532924f, 4.72984219f, 3.15904593f, 1.58824956f};

constexpr float zoomRate = 50.0f; // degrees per second
constexpr float widestView = 50.0f;
constexpr float narrowestView = 5.0f;
// One long frame (a stall while zoom is held) must not take the view through zero, where the
// projection degenerates and then flips the picture upside down.
constexpr float narrowestAfterLongFrame = 1.0f;

void clampPitch(CameraState& camera) {
    const float distance = gameOptions.cameraDistance[0];
    if (camera.pitch < radians(-89)) {
        camera.pitch = radians(-89);
    }
    // The chase cameras stay near the horizon so that their own cycle stays in view.
    if (distance != 0.0f && camera.pitch > radians(11)) {
        camera.pitch = radians(11);
    }
    if (distance == -500.0f && camera.pitch > radians(2)) {
        camera.pitch = radians(2);
    }
    // First person looks up freely but only a little down.
    if (distance == 0.0f) {
        if (camera.pitch < radians(-15)) {
            camera.pitch = radians(-15);
        }
        if (camera.pitch > radians(89)) {
            camera.pitch = radians(89);
        }
    }
}

} // namespace

bool readTurnButton(bool held, uint8_t& latch, const uint8_t (&crashed)[2]) {
    if (!held || crashed[0] == 1 || crashed[1] == 1) {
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
    if (!turnCycle(cycle, trails[i], directions[i], side)) {
        return;
    }
    if (gameOptions.snapCamera[i] == 1) {
        camera.yaw = snapYaw(directions[i]);
    }
    playSound(soundBank.turn[i], once);
}

float snapYawPlayerOne(Direction direction) {
    return snapTargets[direction & 3];
}

void turnPlayerOne(CameraState& camera, CycleState& cycle) {
    const uint8_t* buttons = inputState.mouse.rgbButtons;
    turnOnPress(0, TurnSide::left, buttons[0] != 0, snapYawPlayerOne, camera, cycle);
    turnOnPress(0, TurnSide::right, buttons[1] != 0, snapYawPlayerOne, camera, cycle);
}

MouseAim readMouseAim() {
    // Negated as floats, so that no count can overflow.
    return {-static_cast<float>(inputState.mouse.lX), -static_cast<float>(inputState.mouse.lY)};
}

void zoomPlayerOne(CameraState& camera, float dt) {
    zoomCamera(camera, inputState.keys[keyNumPadPlus] != 0, dt);
}

void aimPlayerOne(CameraState& camera, MouseAim aim) {
    camera.pitch = static_cast<float>(camera.pitch + (aim.v / 5.0) * radiansPerDegree);
    clampPitch(camera);
    camera.yaw = static_cast<float>(camera.yaw + (aim.u / 5.0) * radiansPerDegree);
    camera.roll += 0.0f;
}

void zoomCamera(CameraState& camera, bool held, float dt) {
    if (held) {
        if (camera.fieldOfView >= narrowestView) {
            camera.fieldOfView =
                std::max(static_cast<float>(camera.fieldOfView - double{zoomRate} * dt),
                         narrowestAfterLongFrame);
        }
        return;
    }
    if (camera.fieldOfView < widestView) {
        camera.fieldOfView = static_cast<float>(camera.fieldOfView + double{zoomRate} * dt);
    }
    if (camera.fieldOfView >= widestView) {
        camera.fieldOfView = widestView;
    }
}

void buildCameraRotation(CameraState& camera) {
    const float sp = std::sin(camera.pitch / 2.0f);
    const float cp = std::cos(camera.pitch / 2.0f);
    const float sy = std::sin(camera.yaw / 2.0f);
    const float cy = std::cos(camera.yaw / 2.0f);
    const float sr = std::sin(camera.roll / 2.0f);
    const float cr = std::cos(camera.roll / 2.0f);

    const float qx = cr * sp * cy + sr * cp * sy;
    const float qy = cr * cp * sy - sr * sp * cy;
    const float qz = sr * cp * cy - cr * sp * sy;
    const float qw = cr * cp * cy + sr * sp * sy;

    float* m = camera.rotation;
    m[0] = 1 - 2 * (qy * qy + qz * qz);
    m[1] = 2 * (qx * qy - qw * qz);
    m[2] = 2 * (qx * qz + qw * qy);
    m[3] = 0;
    m[4] = 2 * (qx * qy + qw * qz);
    m[5] = 1 - 2 * (qx * qx + qz * qz);
    m[6] = 2 * (qy * qz - qw * qx);
    m[7] = 0;
    m[8] = 2 * (qx * qz - qw * qy);
    m[9] = 2 * (qy * qz + qw * qx);
    m[10] = 1 - 2 * (qx * qx + qy * qy);
    m[11] = 0;
    m[12] = 0;
    m[13] = 0;
    m[14] = 0;
    m[15] = 1;
}

void placeCameraEye(CameraState& camera, const CycleState& cycle, Direction direction) {
    constexpr float ahead = 30.0f;
    camera.eyeX = cycle.x;
    camera.eyeY = cycle.y;
    camera.eyeZ = cycle.z;
    switch (direction) {
    case 0:
        camera.eyeZ = cycle.z - ahead;
        break;
    case 1:
        camera.eyeX = cycle.x + ahead;
        break;
    case 2:
        camera.eyeZ = cycle.z + ahead;
        break;
    case 3:
        camera.eyeX = cycle.x - ahead;
        break;
    default:
        break;
    }
}
