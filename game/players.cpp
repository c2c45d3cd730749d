/*
 * Runs the rules for both cycles, either with cameras for a drawn frame or without them for a
 * network tick. Each player's pass first fixes its speed from the pause and crash flags, then
 * turns, then moves and tests for crashes. Player 1's pass must come first: it measures the step
 * that player 2's pass reuses, and its crash flag decides whether player 2 gets one last move.
 * While paused the moves and tests still run, with speed 0.
 */
#include "game/players.h"

#include "game/camera.h"
#include "game/collision.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/player_one.h"
#include "game/player_two.h"
#include "game/simulation_clock.h"
#include "game/steering.h"

void measureTimeStep() {
    const int64_t now = readSimulationCounter();
    float dt = 0.0f;
    // An unset frequency would turn every position into infinity; such a frame stands still.
    if (frameClock.frequency > 0) {
        // The counts are subtracted as integers before the division, so a large counter costs no
        // precision; at 120 counts per second, one count gives 1/120, about 0.0083 seconds.
        dt = static_cast<float>(static_cast<double>(now - frameClock.lastCount) /
                                static_cast<double>(frameClock.frequency));
    }
    frameClock.stepPlayerOne = dt;
    frameClock.stepPlayerTwo = dt;
    frameClock.stepMatch = dt;
    frameClock.lastCount = now;
}

namespace {

// One crash stops both cycles, since both speeds are taken from this test.
bool eitherCrashed() {
    return matchState.crashed[0] == 1 || matchState.crashed[1] == 1;
}

// Forward is along -z at heading 0, so a moving cycle's step is negative.
float startPlayerOneMove() {
    // A pause must not count towards the first step after it.
    if (matchState.paused == 1) {
        frameClock.lastCount = readSimulationCounter();
    }
    if (matchState.paused != 1) {
        return eitherCrashed() ? 0.0f : -cycleSpeed;
    }
    return 0.0f;
}

void movePlayerOne(CycleState& cycle, float speed) {
    advanceCycle(cycle, trails[0], frameClock.stepPlayerOne * speed);
    testWallHits(trails[0], directions[0], trails[0], matchState.crashed[0]);
    // Player 2 moves later in the frame, so its trail is tested here without this frame's step.
    testWallHits(trails[0], directions[0], trails[1], matchState.crashed[0]);
    testBoundary(trails[0], directions[0], matchState.crashed[0]);
}

float startPlayerTwoMove() {
    if (matchState.paused == 1) {
        return 0.0f;
    }
    float speed = eitherCrashed() ? 0.0f : -cycleSpeed;
    // Player 1 crashed in its own update this frame: player 2 still completes its move.
    if (matchState.crashed[0] == 1 && matchState.finalMoveArmed == 1) {
        speed = -cycleSpeed;
        // Spending the flag limits this to one move: on the next frame it is 0, and player 2
        // stands still too.
        matchState.finalMoveArmed = 0;
    }
    return speed;
}

void movePlayerTwo(CycleState& cycle, float speed) {
    advanceCycle(cycle, trails[1], frameClock.stepPlayerTwo * speed);
    testWallHits(trails[1], directions[1], trails[1], matchState.crashed[1]);
    testWallHits(trails[1], directions[1], trails[0], matchState.crashed[1]);
    // The head-on test waits until here, when both cycles have made this frame's move, and it is
    // given both crash flags.
    testHeadOn(trails, directions, matchState.crashed);
    testBoundary(trails[1], directions[1], matchState.crashed[1]);
}

} // namespace

void updatePlayerOne(CameraState& camera, CycleState& cycle) {
    const float speed = startPlayerOneMove();
    if (matchState.paused != 1) {
        turnPlayerOne(camera, cycle);
        const MouseAim aim = readMouseAim();
        measureTimeStep();
        zoomPlayerOne(camera, frameClock.stepPlayerOne);
        aimPlayerOne(camera, aim);
    }
    buildCameraRotation(camera);
    movePlayerOne(cycle, speed);
    // The eye is placed after the move so that it follows the cycle's new position; this also runs
    // while paused.
    placeCameraEye(camera, cycle, directions[0]);
}

void updatePlayerTwo(CameraState& camera, CycleState& cycle) {
    const float speed = startPlayerTwoMove();
    if (matchState.paused != 1) {
        turnPlayerTwo(camera, cycle);
        zoomPlayerTwo(camera, frameClock.stepPlayerTwo);
        aimPlayerTwo(camera, frameClock.stepPlayerTwo);
    }
    buildCameraRotation(camera);
    movePlayerTwo(cycle, speed);
    placeCameraEye(camera, cycle, directions[1]);
}

void stepPlayersOnTick(const TickInput (&inputs)[2]) {
    // A snap of the camera is the view's business: each machine snaps its own from what it shows.
    CameraState unseen = cameraAtStart;
    const float speedOne = startPlayerOneMove();
    if (matchState.paused != 1) {
        // The inputs go through the same latches as local play, so one held over many ticks turns
        // the cycle once. If both sides are held with armed latches, left is tried first, then
        // right, in the same tick.
        turnOnPress(0, TurnSide::left, inputs[0].left == 1, snapYawPlayerOne, unseen, cycles[0]);
        turnOnPress(0, TurnSide::right, inputs[0].right == 1, snapYawPlayerOne, unseen, cycles[0]);
        measureTimeStep();
    }
    movePlayerOne(cycles[0], speedOne);

    const float speedTwo = startPlayerTwoMove();
    if (matchState.paused != 1) {
        turnOnPress(1, TurnSide::left, inputs[1].left == 1, snapYawPlayerTwo, unseen, cycles[1]);
        turnOnPress(1, TurnSide::right, inputs[1].right == 1, snapYawPlayerTwo, unseen, cycles[1]);
    }
    movePlayerTwo(cycles[1], speedTwo);
}
