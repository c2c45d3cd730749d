#include "game/players.h"

#include "game/camera.h"
#include "game/collision.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/player_one.h"
#include "game/player_two.h"
#include "game/simulation_clock.h"

namespace {

bool eitherCrashed() {
    return matchState.crashed[0] == 1 || matchState.crashed[1] == 1;
}

} // namespace

void measureTimeStep() {
    const int64_t now = readSimulationCounter();
    float dt = 0.0f;
    // An unset frequency would turn every position into infinity; such a frame stands still.
    if (frameClock.frequency > 0) {
        dt = static_cast<float>(static_cast<double>(now - frameClock.lastCount) /
                                static_cast<double>(frameClock.frequency));
    }
    frameClock.stepPlayerOne = dt;
    frameClock.stepPlayerTwo = dt;
    frameClock.stepMatch = dt;
    frameClock.lastCount = now;
}

// Forward is along -z at heading 0, so a moving cycle's step is negative.
void updatePlayerOne(CameraState& camera, CycleState& cycle) {
    // A pause must not count towards the first step after it.
    if (matchState.paused == 1) {
        frameClock.lastCount = readSimulationCounter();
    }
    float speed = 0.0f;
    if (matchState.paused != 1) {
        speed = eitherCrashed() ? 0.0f : -cycleSpeed;
        turnPlayerOne(camera, cycle);
        const MouseAim aim = readMouseAim();
        measureTimeStep();
        zoomPlayerOne(camera, frameClock.stepPlayerOne);
        aimPlayerOne(camera, aim);
    }
    buildCameraRotation(camera);
    advanceCycle(cycle, trails[0], frameClock.stepPlayerOne * speed);
    testWallHits(trails[0], directions[0], trails[0], matchState.crashed[0]);
    testWallHits(trails[0], directions[0], trails[1], matchState.crashed[0]);
    testBoundary(trails[0], directions[0], matchState.crashed[0]);
    placeCameraEye(camera, cycle, directions[0]);
}

void updatePlayerTwo(CameraState& camera, CycleState& cycle) {
    float speed = 0.0f;
    if (matchState.paused != 1) {
        speed = eitherCrashed() ? 0.0f : -cycleSpeed;
        // Player 1 crashed in its own update this frame: player 2 still completes its move.
        if (matchState.crashed[0] == 1 && matchState.finalMoveArmed == 1) {
            speed = -cycleSpeed;
            matchState.finalMoveArmed = 0;
        }
        turnPlayerTwo(camera, cycle);
        zoomPlayerTwo(camera, frameClock.stepPlayerTwo);
        aimPlayerTwo(camera, frameClock.stepPlayerTwo);
    }
    buildCameraRotation(camera);
    advanceCycle(cycle, trails[1], frameClock.stepPlayerTwo * speed);
    testWallHits(trails[1], directions[1], trails[1], matchState.crashed[1]);
    testWallHits(trails[1], directions[1], trails[0], matchState.crashed[1]);
    testHeadOn(trails, directions, matchState.crashed);
    testBoundary(trails[1], directions[1], matchState.crashed[1]);
    placeCameraEye(camera, cycle, directions[1]);
}
