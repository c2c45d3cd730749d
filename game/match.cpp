#include "game/match.h"

#include <cmath>

#include "game/arena.h"
#include "game/camera.h"
#include "game/cues.h"
#include "game/cycle.h"
#include "game/options.h"
#include "game/simulation_clock.h"

// Program start; resetRound sets the round's fields, the scores only New Game and a won match.
MatchState matchState = matchStateAtStart;
// Program start; the frequency is read at window creation, lastCount at every reset.
FrameClock frameClock = frameClockAtStart;

namespace {

// The round is over this long after a crash (the crash timer's seconds).
constexpr double roundOverAfter = 5.0;
constexpr double wallSinkRate = 10.0;         // world units per second, down to the floor
constexpr double explosionGrowthRate = 500.0; // world units per second, its width and its top
// The winner timer runs at 3 a second, so its whole part changes, and the plaque blinks, every
// third of a second; the next game starts after five seconds.
constexpr double winnerTimerRate = 3.0;
constexpr double winnerSequenceEnd = 15.0;

// A crash of player p gives the other one the point, silences the race and sounds the boom.
void scoreCrash(int i) {
    matchState.score[1 - i] += 1;
    cueEnginesOff();
    matchState.scoringArmed = 0;
    cueCrash(i);
}

} // namespace

void resetRound() {
    MatchState& m = matchState;

    // The next time step counts only from here, not from the end of the last round.
    frameClock.lastCount = readSimulationCounter();

    cycles[0] = cyclesAtRoundStart[0];
    cycles[1] = cyclesAtRoundStart[1];

    trails[0].openIndex = 0;
    trails[1].openIndex = 0;
    trails[0].startX[0] = cyclesAtRoundStart[0].x;
    trails[0].startZ[0] = cyclesAtRoundStart[0].z;
    trails[1].startX[0] = cyclesAtRoundStart[1].x;
    trails[1].startZ[0] = cyclesAtRoundStart[1].z;

    m.crashed[0] = 0;
    m.crashed[1] = 0;

    directions[0] = directionsAtRoundStart[0];
    directions[1] = directionsAtRoundStart[1];

    cameras[0].yaw = startYaw;
    cameras[1].yaw = startYaw;
    cameras[0].pitch = -startPitch;
    cameras[1].pitch = startPitch;

    m.resetRequested = 0;
    m.scoringArmed = 1;

    m.crashTimer[0] = 0.0f;
    m.crashTimer[1] = 0.0f;

    m.wallHeight[0] = wallHeightAtRoundStart;
    m.wallHeight[1] = wallHeightAtRoundStart;

    m.explosionHalfWidth[0] = explosionHalfWidthAtStart;
    m.explosionHalfWidth[1] = explosionHalfWidthAtStart;
    m.explosionTop[0] = explosionTopAtStart;
    m.explosionTop[1] = explosionTopAtStart;

    m.won[0] = 0;
    m.won[1] = 0;
    m.winnerTimer = 0.0f;

    m.winnerBlink = 1;
    m.finalMoveArmed = 1;
    m.winCueArmed = 1;

    // A paused frame stops them again right after this.
    clearRoundCues();
    cueEnginesOn();
}

void advanceCrashSequence(int p) {
    MatchState& m = matchState;
    const int i = p - 1;
    if (m.crashed[i] != 1 || m.paused != 0) {
        return;
    }

    m.crashTimer[i] += 1.0 * frameClock.stepMatch;

    // Two seconds after the crash the walls go down into the floor, with a bounce for a second.
    if (m.crashTimer[i] > wallsSinkAfter) {
        if (bounceMayStart(i) && m.crashTimer[i] < bounceUntil) {
            cueBounce(i);
        }
        m.wallHeight[i] -= wallSinkRate * frameClock.stepMatch;
        if (m.wallHeight[i] < floorHeight) {
            m.wallHeight[i] = floorHeight;
        }
    }

    // With a winner the winner sequence decides when the next game begins.
    if (m.crashTimer[i] > roundOverAfter && m.won[0] == 0 && m.won[1] == 0) {
        m.resetRequested = 1;
    }
}

bool explosionShows(int p) {
    const int i = p - 1;
    return matchState.crashed[i] == 1 && matchState.explosionHalfWidth[i] < explosionGone;
}

void advanceExplosion(int p) {
    MatchState& m = matchState;
    const int i = p - 1;
    if (m.paused == 1) {
        return;
    }

    m.explosionTop[i] += explosionGrowthRate * frameClock.stepMatch;
    m.explosionHalfWidth[i] += explosionGrowthRate * frameClock.stepMatch;

    // Player 2's crash clock runs double while its explosion grows.
    if (i == 1) {
        m.crashTimer[1] += 1.0 * frameClock.stepMatch;
    }
}

void advanceWinnerSequence(int p) {
    MatchState& m = matchState;
    (void)p; // both winners share one sequence

    if (m.winCueArmed == 1) {
        cueWin();
        m.winCueArmed = 0;
    }

    m.winnerTimer += winnerTimerRate * frameClock.stepMatch;

    // The plaque starts hidden. The parity is taken on the float's whole part so that no timer
    // value, however large, overflows an integer.
    const float whole = std::trunc(m.winnerTimer);
    m.winnerBlink = std::fmod(whole, 2.0f) != 0.0f ? 1 : 0;

    if (m.winnerTimer > winnerSequenceEnd) {
        m.resetRequested = 1;
        m.score[0] = 0;
        m.score[1] = 0;
    }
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

// Drawing reads the rules' state and never writes it, and the other view's explosion is only
// looked at, so these are drawWorldView's and drawViewOverlay's steps with the drawing left out.
void advanceViewSteps(int p) {
    advanceCrashSequence(p);
    if (explosionShows(p)) {
        advanceExplosion(p);
    }
    if (matchState.won[p - 1] == 1) {
        advanceWinnerSequence(p);
    }
}
