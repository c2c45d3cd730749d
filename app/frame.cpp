#include "app/frame.h"

#include "game/camera.h"
#include "game/camera_volumes.h"
#include "game/computer.h"
#include "game/cues.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/players.h"
#include "game/simulation_clock.h"
#include "input/devices.h"
#include "render/overlay.h"
#include "render/world_view.h"

namespace {

void runFrameRules() {
    applyCameraVolumes(gameOptions.cameraDistance);
    runRoundRules();

    readKeyboard();
    readMouse();
    readJoystick();
    // A computer-driven player's turns come from its driver, through the same inputs.
    driveComputerPlayers();

    updatePlayerOne(cameras[0], cycles[0]);
    updatePlayerTwo(cameras[1], cycles[1]);
}

} // namespace

void runFrame() {
    runFrameRules();

    beginFrameDrawing();
    drawBothViews();
}

void runFrameWithoutDrawing() {
    runFrameRules();

    // The timed steps of both views, in the order drawBothViews runs them.
    for (int p = 1; p <= 2; ++p) {
        advanceViewSteps(p);
    }
}

void drawBothViews() {
    drawWorldView(1);
    drawViewOverlay(1);
    drawWorldView(2);
    drawViewOverlay(2);
}

void drawWorldView(int p) {
    drawWorldScene(p);
    // After the light walls, so that sinking walls go down from the next frame on.
    advanceCrashSequence(p);
    // Explosions show through everything; only this view's own one grows, right before it is
    // drawn.
    for (int q = 1; q <= 2; ++q) {
        if (explosionShows(q)) {
            if (q == p) {
                advanceExplosion(p);
            }
            drawExplosion(q);
        }
    }
    endWorldView();
}

void drawViewOverlay(int p) {
    drawPausePlaque(p);
    // The blink is decided between the two plaques, for this frame's winner plaque.
    if (matchState.won[p - 1] == 1) {
        advanceWinnerSequence(p);
    }
    drawWinnerPlaqueAndScore(p);
}
