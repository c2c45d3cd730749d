#include "game/player_one.h"

#include "game/camera.h"
#include "game/options.h"
#include "game/steering.h"
#include "input/devices.h"

namespace {

// Looking along each direction of travel, 1 degree to the left of it.
constexpr float snapTargets[4] = {0.0174532924f, 4.72984219f, 3.15904593f, 1.58824956f};

void clampPitch(CameraState& camera) {
    const float distance = gameOptions.cameraDistance[0];
    const float firstPerson = cameraModeDistance[firstPersonCamera][0];
    if (camera.pitch < radians(-89)) {
        camera.pitch = radians(-89);
    }
    // The chase cameras stay near the horizon so that their own cycle stays in view.
    if (distance != firstPerson && camera.pitch > radians(11)) {
        camera.pitch = radians(11);
    }
    if (distance == cameraModeDistance[skyCamera][0] && camera.pitch > radians(2)) {
        camera.pitch = radians(2);
    }
    // First person looks up freely but only a little down.
    if (distance == firstPerson) {
        if (camera.pitch < radians(-15)) {
            camera.pitch = radians(-15);
        }
        if (camera.pitch > radians(89)) {
            camera.pitch = radians(89);
        }
    }
}

} // namespace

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
