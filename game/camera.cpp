/*
 * Works out a view held in a CameraState: the field of view from frame time, the rotation matrix
 * from the angles, the eye point from the cycle. Each function writes its own fields and reads
 * none that the others write, so their order is free. The matrix must be built again after an
 * angle changes.
 */
#include "game/camera.h"

#include <algorithm>
#include <cmath>

CameraState cameras[2] = {cameraAtStart, cameraAtStart};

namespace {

constexpr float zoomRate = 50.0f; // degrees per second
constexpr float narrowestView = 5.0f;
// One long frame (a stall while zoom is held) must not take the view through zero, where the
// projection degenerates and then flips the picture upside down.
constexpr float narrowestAfterLongFrame = 1.0f;

} // namespace

void zoomCamera(CameraState& camera, bool held, float dt) {
    if (held) {
        // Tested before the step, so the view can end a little under 5: at 5.0 a frame of 0.016 s
        // still takes off 0.8 and leaves 4.2, where it stops.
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

    // glMultMatrixf reads this column by column, which makes it the transpose of the quaternion's
    // rotation: it turns the world against the camera's angles. The eye position is not in it.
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
    // Direction 0 travels toward -z, 1 +x, 2 +z, 3 -x: from z = 100, direction 0 puts the eye at
    // 70. Other values leave it on the cycle.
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
