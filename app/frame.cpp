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

// A crash of player p gives the other one the point, silences the race and sounds the boom.
void scoreCrash(int i) {
    matchState.score[1 - i] += 1;
    cueEnginesOff();
    matchState.scoringArmed = 0;
    cueCrash(i);
}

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

// Drawing reads the rules' state and never writes it, and the other view's explosion is only
// looked at, so these are drawWorldView's and drawViewOverlay's steps with the drawing left out.
void advanceWorldViewSteps(int p) {
    advanceCrashSequence(p);
    if (explosionShows(p)) {
        advanceExplosion(p);
    }
}

void advanceViewOverlaySteps(int p) {
    if (matchState.won[p - 1] == 1) {
        advanceWinnerSequence(p);
    }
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
        advanceWorldViewSteps(p);
        advanceViewOverlaySteps(p);
    }
}

void runRulesTick(const TickInput (&inputs)[2]) {
    simulationClock.tick += 1;
    // The pause a local game takes from ESC between frames.
    matchState.paused = inputs[0].ready == 1 && inputs[1].ready == 1 ? 0 : 1;
    runRoundRules();
    stepPlayersOnTick(inputs);
    for (int p = 1; p <= 2; ++p) {
        advanceWorldViewSteps(p);
        advanceViewOverlaySteps(p);
    }
}

void drawBothViews() {
    drawWorldView(1);
    drawViewOverlay(1);
    drawWorldView(2);
    drawViewOverlay(2);
}

void runRoundRules() {
    MatchState& m = matchState;

    // Both flags are looked at under one test, so a head-on crash scores for both players.
    if (m.scoringArmed == 1) {
        if (m.crashed[0] == 1) {
            scoreCrash(0);
        }
        if (m.crashed[1] == 1) {
            scoreCrash(1);
        }
    }

    if (m.score[0] == gameOptions.pointsToWin) {
        m.won[0] = 1;
    }
    if (m.score[1] == gameOptions.pointsToWin) {
        m.won[1] = 1;
    }

    if (m.resetRequested == 1) {
        resetRound();
    }

    if (m.paused == 1) {
        cueEnginesOff();
        cueBouncesOff();
    }

    // The engines come back only together: one still sounding keeps both as they are.
    if (m.crashed[0] == 0 && m.crashed[1] == 0 && m.paused == 0 && enginesSilent()) {
        cueEnginesOn();
    }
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
