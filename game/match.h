// The match record, the round reset and the timed sequences that follow a crash and a win.
#pragma once
#include <cstdint>

#include "game/cycle.h"

struct MatchState {
    int32_t score[2];
    uint8_t crashed[2];
    float crashTimer[2];         // seconds since the crash
    float wallHeight[2];         // top of the light walls, world units
    float explosionHalfWidth[2]; // world units; drawn while below 150
    float explosionTop[2];       // top edge, relative to the cycle height
    uint8_t won[2];
    float winnerTimer; // 3 units per second
    uint8_t winnerBlink;
    uint8_t winCueArmed;
    uint8_t scoringArmed;
    uint8_t resetRequested;
    uint8_t paused;
    uint8_t finalMoveArmed;
};

// Where every round starts: 2000 units apart, facing each other, 40 units apart sideways.
constexpr CycleState cyclesAtRoundStart[2] = {
    {.x = -20.0f, .y = 0.0f, .z = 1000.0f, .heading = 0.0f},
    {.x = 20.0f, .y = 0.0f, .z = -1000.0f, .heading = 180.0f}};
constexpr Direction directionsAtRoundStart[2] = {0, 2};
constexpr float wallHeightAtRoundStart = 13.0f; // world units
constexpr float explosionHalfWidthAtStart = 4.0f;
constexpr float explosionTopAtStart = -20.0f;
// One degree of yaw, so that both cameras start looking a touch off the straight line.
constexpr float startYaw = 0.017453292f;
// Ten degrees: player 1 looks down at its cycle, player 2's view is turned over, so it looks up.
constexpr float startPitch = 0.17453292f;

// The first frame resets the round: the program begins a new game, paused.
constexpr MatchState matchStateAtStart{
    .score = {0, 0},
    .crashed = {0, 0},
    .crashTimer = {0, 0},
    .wallHeight = {0, 0},
    .explosionHalfWidth = {explosionHalfWidthAtStart, explosionHalfWidthAtStart},
    .explosionTop = {explosionTopAtStart, explosionTopAtStart},
    .won = {0, 0},
    .winnerTimer = 0,
    .winnerBlink = 1,
    .winCueArmed = 1,
    .scoringArmed = 1,
    .resetRequested = 1,
    .paused = 1,
    .finalMoveArmed = 1};

struct FrameClock {
    int64_t frequency;   // counter counts per second
    int64_t lastCount;   // counter at the last time-step measurement
    float stepPlayerOne; // seconds
    float stepPlayerTwo; // seconds
    float stepMatch;     // seconds
};

constexpr FrameClock frameClockAtStart{.frequency = 0,
                                       .lastCount = 0,
                                       .stepPlayerOne = 0.0f,
                                       .stepPlayerTwo = 0.0f,
                                       .stepMatch = 0.0f};

// Program start; resetRound sets the round's fields, the scores only New Game and a won match.
extern MatchState matchState;
// Program start; the frequency is read at window creation.
extern FrameClock frameClock;

// An explosion has burnt out, and is no longer drawn, once it is this wide.
constexpr float explosionGone = 150.0f;

// The crash sequence, in seconds of the crash timer: the walls start to sink and the bounce to
// sound, the bounce is no longer started.
constexpr double wallsSinkAfter = 2.0;
constexpr double bounceUntil = 3.0;

void resetRound();                 // cycles, trails, cameras and timers to their start values
void advanceCrashSequence(int p);  // p = 1 or 2; after the light walls of player p's view
bool explosionShows(int p);        // p = 1 or 2; crashed, and the explosion not yet burnt out
void advanceExplosion(int p);      // p = 1 or 2; right before player p's explosion is drawn
void advanceWinnerSequence(int p); // p = 1 or 2; between the plaques of player p's overlay

void runRoundRules(); // the frame's scoring, winner, reset, pause and engine rules, in order
// The timed steps the drawing of player p's view and overlay runs, in their order, with the
// drawing left out: a frame without a picture and a network game's tick run these.
void advanceViewSteps(int p);
