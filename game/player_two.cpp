#include "game/player_two.h"

#include "game/camera.h"
#include "game/options.h"
#include "game/steering.h"
#include "input/devices.h"

namespace {

// Player 2's view is turned by an extra half turn, so its targets are player 1's mirrored.
constexpr float snapTargets[4] = {3.15904593f, 1.58824956f, 0.0174532924f, 4.72984219f};

constexpr float keyYawRate = 200.0f;   // degrees per second
constexpr float keyPitchRate = 100.0f; // degrees per second

bool keyDown(int code) {
    return inputState.keys[code] != 0;
}

void clampPitch(CameraState& camera) {
    const float distance = gameOptions.cameraDistance[1];
    const float firstPerson = cameraModeDistance[firstPersonCamera][1];
    // Positive pitch looks down for player 2: these are player 1's limits, mirrored.
    if (distance != firstPerson && camera.pitch < radians(-11)) {
        camera.pitch = radians(-11);
    }
    if (camera.pitch > radians(89)) {
        camera.pitch = radians(89);
    }
    if (distance == cameraModeDistance[skyCamera][1] && camera.pitch < radians(-2)) {
        camera.pitch = radians(-2);
    }
    if (distance == firstPerson) {
        if (camera.pitch > radians(15)) {
            camera.pitch = radians(15);
        }
        if (camera.pitch < radians(-89)) {
            camera.pitch = radians(-89);
        }
    }
}

} // namespace

float snapYawPlayerTwo(Direction direction) {
    return snapTargets[direction & 3];
}

void turnPlayerTwo(CameraState& camera, CycleState& cycle) {
    const uint8_t* buttons = inputState.joystick.rgbButtons;
    turnOnPress(1, TurnSide::left, buttons[0] != 0 || keyDown(keyComma), snapYawPlayerTwo, camera,
                cycle);
    turnOnPress(1, TurnSide::right, buttons[1] != 0 || keyDown(keyPeriod), snapYawPlayerTwo, camera,
                cycle);
}

void zoomPlayerTwo(CameraState& camera, float dt) {
    zoomCamera(camera, keyDown(keySpace) || inputState.joystick.rgbButtons[3] != 0, dt);
}

void aimPlayerTwo(CameraState& camera, float dt) {
    // Negated as a float, so that no stick reading can overflow.
    float yawRate = -static_cast<float>(inputState.joystick.lX);
    float pitchRate = static_cast<float>(inputState.joystick.lY);
    // A held key replaces the stick on its axis; the later key of a pair wins.
    if (keyDown(keyA)) {
        yawRate = keyYawRate;
    }
    if (keyDown(keyD)) {
        yawRate = -keyYawRate;
    }
    if (keyDown(keyW)) {
        pitchRate = -keyPitchRate;
    }
    if (keyDown(keyS)) {
        pitchRate = keyPitchRate;
    }
    camera.pitch = static_cast<float>(camera.pitch + dt * (pitchRate * radiansPerDegree));
    clampPitch(camera);
    camera.yaw = static_cast<float>(camera.yaw + dt * (yawRate * radiansPerDegree));
    camera.roll = 0.0f;
}
