/*
 * Brings the game's global state to the start of a round, records voice operations in the
 * fixture's log, and steps both players on the scripted clock. SetUp resets first and then applies
 * its own settings, clearing the log just before recording begins.
 */
#include "tests/support/round_fixture.h"
#include "tests/support/program_start.h"

#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/players.h"
#include "game/steering.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "sound/sound_bank.h"

void RoundInPlay::SetUp() {
    platform::useScriptedClock();
    resetToProgramStart();
    // A million counts a second makes one count a microsecond, so playFrame's default of 10000 is
    // 10 ms.
    frameClock.frequency = 1000000;
    resetRound();
    matchState.paused = 0;
    // Handles of their own, so that each player's turn cue is told apart in the log.
    soundBank.turn[0] = 11;
    soundBank.turn[1] = 12;
    voiceLog.clear();
    recordVoiceOperations(&voiceLog);
}

void RoundInPlay::TearDown() {
    // The recorder was given a pointer to voiceLog, which dies with the fixture.
    recordVoiceOperations(nullptr);
}

void RoundInPlay::playFrame(int64_t counts) {
    platform::advanceScriptedClock(counts);
    updatePlayerOne(cameras[0], cycles[0]);
    updatePlayerTwo(cameras[1], cycles[1]);
}

int RoundInPlay::turnCues(int handle) const {
    int plays = 0;
    for (const VoiceOperation& op : voiceLog) {
        if (op.handle == handle && op.play && op.looping == 0) {
            ++plays;
        }
    }
    return plays;
}
