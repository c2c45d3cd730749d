/*
 * Checks the rules of a round by setting the shared game state by hand, calling a rule or sequence
 * function and comparing the state it leaves. The suite loads its voices once, on a scripted clock
 * and without an audio device. Before a test the fixture puts the globals back to program start
 * and attaches a recorder, so that sounds can be compared in order as words. Time enters through
 * frameClock.stepMatch, which a test sets instead of waiting. Tests with a table of cases call
 * SetUp again for a row, because scores, timers and flags would otherwise carry over.
 */
#include "game/match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/menu.h"
#include "game/camera.h"
#include "game/cycle.h"
#include "game/options.h"
#include "input/devices.h"
#include "platform/audio.h"
#include "platform/audio_control.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"
#include "sound/wav.h"
#include "tests/support/program_start.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// A short 8-bit mono PCM sound, so that every voice of the bank is a real one.
void writeShortSound(const fs::path& path) {
    std::string samples(2000, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        // Eight-bit WAV samples are unsigned with silence at 128, so this square wave swings
        // between 168 and 88: i = 0 to 9 gives 168, i = 10 to 19 gives 88.
        samples[i] = static_cast<char>(128 + ((i / 10) % 2 == 0 ? 40 : -40));
    }
    writeBytes(path, pcmWav(samples));
}

bool sounding(int voice) {
    int status = getSoundStatus(voice);
    return status != 0 && status != -1;
}

// Program-wide for the test program: one set of voices.
struct MatchFixtureState {
    // Keeps the handles as loaded. SetUp copies them into the global soundBank, so a test may
    // overwrite a handle there, as the missing-voice case does, and the next SetUp undoes it.
    SoundBank bank{};
};
MatchFixtureState fixtureState;

class MatchTest : public ::testing::Test {
  protected:
    // The scripted clock and the deviceless audio are chosen before initSound, so that the sound
    // code starts on them.
    static void SetUpTestSuite() {
        platform::useScriptedClock();
        platform::useAudioWithoutDevice();
        initSound();
        const fs::path folder = freshTestFolder("match");
        const fs::path wav = folder / "voice.wav";
        writeShortSound(wav);
        int h[9];
        for (int& handle : h) {
            // The same file is loaded nine times because each voice needs a handle of its own:
            // operations() tells voices apart by handle alone.
            handle = loadSound(wav.c_str());
        }
        fs::remove_all(folder);
        fixtureState.bank = SoundBank{{h[0], h[1]}, {h[2], h[3]}, {h[4], h[5]}, {h[6], h[7]}, h[8]};
    }

    static void TearDownTestSuite() {
        stopAllSounds();
        releaseAllSounds();
    }

    void SetUp() override {
        ASSERT_NE(fixtureState.bank.win, -1) << "the test sound did not load";
        soundBank = fixtureState.bank;
        stopAllSounds();
        resetToProgramStart();
        frameClock.frequency = platform::queryPerformanceFrequency();
        frameClock.lastCount = platform::queryPerformanceCounter();
        // When a test calls SetUp again the recorder is still attached, so the log is emptied
        // after the stops and the reset above, which may have written to it.
        log.clear();
        recordVoiceOperations(&log);
    }

    // The log is a member and dies with the fixture, so the recorder must let go of it first;
    // TearDownTestSuite still stops sounds after that.
    void TearDown() override { recordVoiceOperations(nullptr); }

    // A round running: reset done, play going, the voice log empty.
    void startRound() {
        // resetRound leaves the pause as it is, so it is lifted here. The reset also starts both
        // engine loops, and clearing the log afterwards leaves a test only the operations it
        // causes itself.
        matchState.paused = 0;
        resetRound();
        log.clear();
    }

    // The log as words, by the bank's names: "play engine0 loop", "stop bounce1".
    std::vector<std::string> operations() const {
        std::vector<std::string> words;
        for (const VoiceOperation& op : log) {
            // A handle outside the bank keeps this numbered name, so an unexpected voice shows up
            // in the comparison.
            std::string name = "voice" + std::to_string(op.handle);
            const std::pair<const char*, const int*> fields[] = {
                {"turn", soundBank.turn},
                {"crash", soundBank.crash},
                {"bounce", soundBank.bounce},
                {"engine", soundBank.engine},
            };
            for (const auto& [field, handles] : fields) {
                for (int p = 0; p < 2; ++p) {
                    if (handles[p] == op.handle) {
                        name = field + std::to_string(p);
                    }
                }
            }
            if (op.handle == soundBank.win) {
                name = "win";
            }
            std::string word = (op.play ? "play " : "stop ") + name;
            if (op.play) {
                word += op.looping == 1 ? " loop" : " once";
            }
            words.push_back(word);
        }
        return words;
    }

    std::vector<VoiceOperation> log;
};

using Words = std::vector<std::string>;

// Neither the reset nor the pause is asked for here: both come from the state that
// resetToProgramStart leaves.
TEST_F(MatchTest, FirstFrameStartsANewGamePausedAndSilent) {
    cycles[0] = CycleState{500, 10, 500, 270};
    trails[0].openIndex = 7;

    runRoundRules();

    EXPECT_EQ(matchState.resetRequested, 0);
    EXPECT_EQ(matchState.paused, 1);
    EXPECT_EQ(cycles[0].x, -20.0f);
    EXPECT_EQ(cycles[0].z, 1000.0f);
    EXPECT_EQ(cycles[0].heading, 0.0f);
    EXPECT_EQ(trails[0].openIndex, 0);
    // The reset starts the engines and the pause stops them again within the same call, so the
    // order of the words shows that the reset comes first.
    EXPECT_EQ(operations(), (Words{"play engine0 loop", "play engine1 loop", "stop engine0",
                                   "stop engine1", "stop bounce0", "stop bounce1"}));
    EXPECT_FALSE(sounding(soundBank.engine[0]));
    EXPECT_FALSE(sounding(soundBank.engine[1]));

    // Paused frames keep stopping and never restart the engines.
    log.clear();
    runRoundRules();
    EXPECT_EQ(operations(),
              (Words{"stop engine0", "stop engine1", "stop bounce0", "stop bounce1"}));

    // Play begins: both engine loops start.
    matchState.paused = 0;
    log.clear();
    runRoundRules();
    EXPECT_EQ(operations(), (Words{"play engine0 loop", "play engine1 loop"}));
}

// The point goes to the other player: crashed0 raises score1. A crash is handled per player, so a
// head-on crash stops the engines twice, once before each boom.
TEST_F(MatchTest, ACrashScoresOnceForTheOpponent) {
    struct Case {
        uint8_t crashed0, crashed1;
        int32_t score0, score1;
        Words sounds;
    };
    const Case cases[] = {
        {1, 0, 0, 1, {"stop engine0", "stop engine1", "play crash0 once"}},
        {0, 1, 1, 0, {"stop engine0", "stop engine1", "play crash1 once"}},
        // Head on: both score and both booms sound.
        {1,
         1,
         1,
         1,
         {"stop engine0", "stop engine1", "play crash0 once", "stop engine0", "stop engine1",
          "play crash1 once"}},
        {0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        startRound();
        matchState.crashed[0] = c.crashed0;
        matchState.crashed[1] = c.crashed1;
        const std::string name = std::to_string(c.crashed0) + std::to_string(c.crashed1);

        runRoundRules();
        EXPECT_EQ(matchState.score[0], c.score0) << name;
        EXPECT_EQ(matchState.score[1], c.score1) << name;
        EXPECT_EQ(operations(), c.sounds) << name;

        // The following frames of the same round award nothing more, and the engines stay off.
        log.clear();
        // The crash flags stay set in these calls; scoringArmed, which resetRound raises again,
        // keeps the point from being counted a second time.
        runRoundRules();
        runRoundRules();
        EXPECT_EQ(matchState.score[0], c.score0) << name;
        EXPECT_EQ(matchState.score[1], c.score1) << name;
        if (c.crashed0 + c.crashed1 > 0) {
            EXPECT_EQ(operations(), Words{}) << name;
        }
    }
}

// Scoring and the win test happen in one call, in that order: in the second row player 1 crashes,
// player 2 goes from 9 to 10 and equals the target of 10 at once. In the last row 6 stays 6
// against a target of 5, so nobody wins.
TEST_F(MatchTest, AWinIsAScoreEqualToThePointsToWin) {
    struct Case {
        int32_t score0, score1, points;
        uint8_t crashed0, crashed1;
        uint8_t won0, won1;
    };
    const Case cases[] = {
        {4, 2, 5, 0, 1, 1, 0},  // player 1's fifth point
        {2, 9, 10, 1, 0, 0, 1}, //
        {4, 4, 5, 1, 1, 1, 1},  // both reach it in one frame
        {2, 2, 3, 0, 0, 0, 0},  //
        {6, 0, 5, 0, 0, 0, 0},  // past the target is not equal to it
    };
    for (const Case& c : cases) {
        SetUp();
        startRound();
        gameOptions.pointsToWin = c.points;
        matchState.score[0] = c.score0;
        matchState.score[1] = c.score1;
        matchState.crashed[0] = c.crashed0;
        matchState.crashed[1] = c.crashed1;
        runRoundRules();
        EXPECT_EQ(matchState.won[0], c.won0) << c.score0 << ":" << c.score1;
        EXPECT_EQ(matchState.won[1], c.won1) << c.score0 << ":" << c.score1;
    }
}

TEST_F(MatchTest, EnginesRestartOnlyWhenBothAreSilentInARunningRound) {
    struct Case {
        const char* name;
        bool engine0Sounding, engine1Sounding;
        uint8_t crashed1, paused;
        // A handle that holds no sound must not count as a silent engine: then neither engine is
        // started, not even player 1's, which is there.
        bool engine1Missing;
        bool restarted;
    };
    const Case cases[] = {
        {"both silent", false, false, 0, 0, false, true},
        {"player 1's still sounding", true, false, 0, 0, false, false},
        {"player 2's still sounding", false, true, 0, 0, false, false},
        {"after a crash", false, false, 1, 0, false, false},
        {"paused", false, false, 0, 1, false, false},
        {"player 2's voice missing", false, false, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        startRound();
        // startRound left both loops sounding, so they are stopped first and each row then starts
        // the ones it wants.
        stopSound(soundBank.engine[0]);
        stopSound(soundBank.engine[1]);
        if (c.engine0Sounding) {
            playSound(soundBank.engine[0], 1);
        }
        if (c.engine1Sounding) {
            playSound(soundBank.engine[1], 1);
        }
        if (c.engine1Missing) {
            soundBank.engine[1] = soundSlotCount - 1; // a slot that holds no sound
        }
        matchState.crashed[1] = c.crashed1;
        matchState.scoringArmed = 0; // this round's crash is already scored
        matchState.paused = c.paused;
        log.clear();

        runRoundRules();

        int enginePlays = 0;
        for (const std::string& word : operations()) {
            enginePlays += word.rfind("play engine", 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(enginePlays, c.restarted ? 2 : 0) << c.name;
        if (c.restarted) {
            EXPECT_EQ(operations(), (Words{"play engine0 loop", "play engine1 loop"})) << c.name;
        }
    }
}

// The fields are first set to values a fresh round does not have, so an expectation can only hold
// if resetRound wrote the field. Scores, pause and zoom are the exceptions, being set to show that
// they survive.
TEST_F(MatchTest, ResetRoundPutsTheRoundAtItsStart) {
    matchState = MatchState{{3, 4}, {1, 1}, {6, 6}, {-10, -10}, {150, 150}, {300, 300}, {1, 1},
                            9,      0,      0,      0,          1,          1,          0};
    cycles[0] = CycleState{1, 10, 2, 450};
    cycles[1] = CycleState{3, 10, 4, -630};
    trails[0].openIndex = 12;
    trails[1].openIndex = 999;
    directions[0] = 1;
    directions[1] = 3;
    cameras[0].pitch = 1.0f;
    cameras[0].yaw = 20.0f;
    cameras[0].fieldOfView = 30.0f;
    cameras[1].pitch = -1.0f;
    cameras[1].yaw = -20.0f;
    cameras[1].fieldOfView = 70.0f;
    // Moves the counter away from the value SetUp stored in lastCount. Without this the lastCount
    // check would pass even if resetRound never touched it.
    platform::advanceScriptedClock(123456);

    resetRound();

    const MatchState& m = matchState;
    EXPECT_EQ(frameClock.lastCount, platform::queryPerformanceCounter());
    const CycleState start[2] = {{-20, 0, 1000, 0}, {20, 0, -1000, 180}};
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(cycles[p].x, start[p].x) << p;
        EXPECT_EQ(cycles[p].y, start[p].y) << p;
        EXPECT_EQ(cycles[p].z, start[p].z) << p;
        EXPECT_EQ(cycles[p].heading, start[p].heading) << p;
        EXPECT_EQ(trails[p].openIndex, 0) << p;
        EXPECT_EQ(trails[p].startX[0], start[p].x) << p;
        EXPECT_EQ(trails[p].startZ[0], start[p].z) << p;
        EXPECT_EQ(m.crashed[p], 0) << p;
        EXPECT_EQ(m.crashTimer[p], 0.0f) << p;
        EXPECT_EQ(m.wallHeight[p], 13.0f) << p;
        EXPECT_EQ(m.explosionHalfWidth[p], 4.0f) << p;
        EXPECT_EQ(m.explosionTop[p], -20.0f) << p;
        EXPECT_EQ(m.won[p], 0) << p;
        uint32_t yawBits = 0;
        std::memcpy(&yawBits, &cameras[p].yaw, sizeof yawBits);
        // Compared bit for bit, which allows no rounding difference at all: 0x3C8EFA35 is the
        // float nearest to pi / 180, about 0.0174533, or one degree in radians.
        EXPECT_EQ(yawBits, 0x3C8EFA35u) << p;
    }
    EXPECT_EQ(directions[0], 0);
    EXPECT_EQ(directions[1], 2);
    EXPECT_EQ(cameras[0].pitch, -0.17453292f);
    EXPECT_EQ(cameras[1].pitch, 0.17453292f);
    // The zoom carries over from round to round.
    EXPECT_EQ(cameras[0].fieldOfView, 30.0f);
    EXPECT_EQ(cameras[1].fieldOfView, 70.0f);
    EXPECT_EQ(m.winnerTimer, 0.0f);
    EXPECT_EQ(m.winnerBlink, 1);
    EXPECT_EQ(m.winCueArmed, 1);
    EXPECT_EQ(m.scoringArmed, 1);
    EXPECT_EQ(m.resetRequested, 0);
    EXPECT_EQ(m.finalMoveArmed, 1);
    // Scores and pause belong to the match, not the round.
    EXPECT_EQ(m.score[0], 3);
    EXPECT_EQ(m.score[1], 4);
    EXPECT_EQ(m.paused, 1);
    EXPECT_EQ(operations(), (Words{"play engine0 loop", "play engine1 loop"}));
}

// Once the timer is above 2 the wall sinks by 10 a second: the step of 0.25 to 2.25 takes it from
// 13 to 10.5. A bounce starts while the timer is above 2 and below 3 and the last one is silent;
// above 5 the round ends. The steps are exact in binary, so the sums can be compared with
// EXPECT_EQ.
TEST_F(MatchTest, CrashTimelineSinksTheWallsBouncesAndEndsTheRound) {
    struct Step {
        float dt;
        bool bounceFinished; // the last bounce has died away before this frame
        float timer, wall;
        bool bounces, roundOver;
    };
    const Step steps[] = {
        {1.0f, false, 1.0f, 13.0f, false, false},
        {1.0f, false, 2.0f, 13.0f, false, false}, // 2 is not above 2
        {0.25f, false, 2.25f, 10.5f, true, false},
        {0.25f, false, 2.5f, 8.0f, false, false}, // still sounding
        {0.25f, true, 2.75f, 5.5f, true, false},  // again once silent
        {0.25f, true, 3.0f, 3.0f, false, false},  // 3 is not below 3
        {1.0f, true, 4.0f, -7.0f, false, false},
        {0.5f, true, 4.5f, -10.0f, false, false}, // down to the floor's bottom and no further
        {0.5f, true, 5.0f, -10.0f, false, false}, // 5 is not above 5
        {0.25f, true, 5.25f, -10.0f, false, true},
    };
    for (int p = 1; p <= 2; ++p) {
        for (bool winner : {false, true}) {
            SetUp();
            startRound();
            const int i = p - 1;
            matchState.crashed[i] = 1;
            matchState.won[1 - i] = winner ? 1 : 0;
            const std::string who = "player " + std::to_string(p) + (winner ? " with winner" : "");
            // The rows follow one another on the same timer and wall, so their order matters and
            // nothing is reset between them.
            for (const Step& s : steps) {
                if (s.bounceFinished) {
                    // Stopped before the log is cleared, so that this stop is not taken for one
                    // made by the sequence.
                    stopSound(soundBank.bounce[i]);
                }
                log.clear();
                frameClock.stepMatch = s.dt;
                advanceCrashSequence(p);
                const std::string when = who + " at " + std::to_string(s.timer);
                EXPECT_EQ(matchState.crashTimer[i], s.timer) << when;
                EXPECT_EQ(matchState.wallHeight[i], s.wall) << when;
                EXPECT_EQ(matchState.wallHeight[1 - i], 13.0f) << when;
                EXPECT_EQ(operations(),
                          s.bounces ? Words{"play bounce" + std::to_string(i) + " once"} : Words{})
                    << when;
                // With a winner the winner sequence decides when the next game begins.
                EXPECT_EQ(matchState.resetRequested, s.roundOver && !winner ? 1 : 0) << when;
            }
        }
    }
}

// The step stays at 0.5 during the pause, so the functions have to look at the pause themselves.
// Unpaused, player 1's crash would go from 2.5 to 3.0 and the wall from 13 to 8. The winner timer
// runs at three times the step, hence 0 + 3 * 0.5 = 1.5.
TEST_F(MatchTest, PauseHoldsTheCrashButNotTheWinnerSequence) {
    startRound();
    matchState.paused = 1;
    matchState.crashed[0] = 1;
    matchState.crashed[1] = 1;
    matchState.crashTimer[0] = 2.5f;
    matchState.crashTimer[1] = 5.5f;
    matchState.won[0] = 1;
    frameClock.stepMatch = 0.5f; // the last step measured before the pause

    for (int p = 1; p <= 2; ++p) {
        advanceCrashSequence(p);
        advanceExplosion(p);
    }
    advanceWinnerSequence(1);

    EXPECT_EQ(matchState.crashTimer[0], 2.5f);
    EXPECT_EQ(matchState.crashTimer[1], 5.5f);
    EXPECT_EQ(matchState.wallHeight[0], 13.0f);
    EXPECT_EQ(matchState.explosionHalfWidth[1], 4.0f);
    EXPECT_EQ(matchState.explosionTop[1], -20.0f);
    EXPECT_EQ(matchState.resetRequested, 0);
    EXPECT_EQ(matchState.winnerTimer, 1.5f);
    EXPECT_EQ(operations(), Words{"play win once"});

    // Not crashed: nothing runs, paused or not.
    SetUp();
    startRound();
    // A step of 3 would take the timer from 2.5 to 5.5, past the sinking of the wall, so work done
    // for a player who has not crashed would show.
    frameClock.stepMatch = 3.0f;
    matchState.crashTimer[0] = 2.5f;
    advanceCrashSequence(1);
    EXPECT_EQ(matchState.crashTimer[0], 2.5f);
    EXPECT_EQ(matchState.wallHeight[0], 13.0f);
    EXPECT_EQ(operations(), Words{});
}

// Both measures of the explosion grow by 500 a second: with a step of 0.125 the half width goes
// from 4 to 66.5 and the top from -20 to 42.5. For player 2 advanceExplosion also adds the step to
// crashTimer, which advanceCrashSequence adds too, so while the explosion grows that timer runs
// twice as fast.
TEST_F(MatchTest, PlayerTwosExplosionRunsItsCrashClockDouble) {
    startRound();
    matchState.crashed[0] = 1;
    matchState.crashed[1] = 1;
    frameClock.stepMatch = 0.125f;
    advanceExplosion(1);
    advanceExplosion(2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(matchState.explosionHalfWidth[i], 66.5f) << i;
        EXPECT_EQ(matchState.explosionTop[i], 42.5f) << i;
    }
    EXPECT_EQ(matchState.crashTimer[0], 0.0f);
    EXPECT_EQ(matchState.crashTimer[1], 0.125f);

    // Both crash head on: frames as the views draw them, the explosion only while it grows.
    SetUp();
    startRound();
    matchState.crashed[0] = 1;
    matchState.crashed[1] = 1;
    frameClock.stepMatch = 0.01f;
    int overFrame[2] = {0, 0};
    int requestFrame = 0;
    // Nothing here carries out the requested reset, so the loop runs on until player 1's timer
    // passes 5 as well, after about 500 steps of 0.01; the bound of 600 stops it otherwise.
    for (int frame = 1; frame <= 600 && overFrame[0] == 0; ++frame) {
        for (int p = 1; p <= 2; ++p) {
            advanceCrashSequence(p);
            if (matchState.explosionHalfWidth[p - 1] < 150.0f) {
                advanceExplosion(p);
            }
            if (overFrame[p - 1] == 0 && matchState.crashTimer[p - 1] > 5.0f) {
                overFrame[p - 1] = frame;
            }
        }
        if (requestFrame == 0 && matchState.resetRequested == 1) {
            requestFrame = frame;
        }
    }
    // 30 frames of explosion growth (half width 4 to 150 by 5 a frame) count twice for player 2.
    EXPECT_GE(overFrame[0] - overFrame[1], 29);
    // Thirty extra steps of 0.01 bring player 2 to the end about 30 frames sooner; one frame
    // either way allows for rounding in the summed float timers.
    EXPECT_LE(overFrame[0] - overFrame[1], 31);
    EXPECT_EQ(requestFrame, overFrame[1]) << "player 2's shorter sequence ends the round";
}

// An odd whole part shows as 1 and an even one as 0: 13.5 gives 13 and so 1, 14.99 gives 14 and so
// 0. The step of zero keeps the timer at the row's value.
TEST_F(MatchTest, WinnerPlaqueBlinksByTheTimersWholePart) {
    struct Case {
        float timer;
        uint8_t blink;
    };
    const Case cases[] = {
        {0.0f, 0}, {0.9f, 0},  {1.0f, 1},   {1.9f, 1},
        {2.0f, 0}, {13.5f, 1}, {14.99f, 0}, {1e10f, 0}, // far past any integer: still even
    };
    for (const Case& c : cases) {
        SetUp();
        matchState.won[0] = 1;
        matchState.winnerTimer = c.timer;
        frameClock.stepMatch = 0.0f;
        advanceWinnerSequence(1);
        EXPECT_EQ(matchState.winnerBlink, c.blink) << c.timer;
    }
}

// Ten frames of 0.5 at three times the step make 15, which is not above 15, so nothing is
// requested yet; the eleventh makes 16.5, asks for the reset and clears both scores. Measured in
// steps that is 15 / 3 = 5 seconds.
TEST_F(MatchTest, WinnerSequenceLastsFiveSecondsPausedOrNot) {
    for (uint8_t paused : {0, 1}) {
        SetUp();
        startRound();
        matchState.paused = paused;
        matchState.score[0] = 5;
        matchState.score[1] = 3;
        matchState.won[0] = 1;
        frameClock.stepMatch = 0.5f;
        for (int frame = 1; frame <= 10; ++frame) {
            advanceWinnerSequence(1);
        }
        EXPECT_EQ(matchState.winnerTimer, 15.0f) << int{paused};
        EXPECT_EQ(matchState.resetRequested, 0) << int{paused};
        EXPECT_EQ(matchState.score[0], 5) << int{paused};
        EXPECT_EQ(operations(), Words{"play win once"}) << int{paused};
        EXPECT_EQ(matchState.winCueArmed, 0) << int{paused};

        advanceWinnerSequence(1);
        EXPECT_EQ(matchState.resetRequested, 1) << int{paused};
        EXPECT_EQ(matchState.score[0], 0) << int{paused};
        EXPECT_EQ(matchState.score[1], 0) << int{paused};
    }

    // Two winners share the one sequence: one win sound, half the time.
    SetUp();
    startRound();
    matchState.won[0] = 1;
    matchState.won[1] = 1;
    frameClock.stepMatch = 0.5f;
    int frames = 0;
    // Each frame adds 1.5 twice to the one winnerTimer: 15 after five frames, then 16.5 in the
    // first call of the sixth. The bound of 100 keeps a sequence that never ends from hanging the
    // test.
    while (matchState.resetRequested == 0 && frames < 100) {
        advanceWinnerSequence(1);
        advanceWinnerSequence(2);
        ++frames;
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(operations(), Words{"play win once"});
}

// In the third row the scores of 2 and 3 are already back to 0 when the pending crash is scored,
// which gives 0 to 1, and the round reset leaves scores alone.
TEST_F(MatchTest, NewGameAtAnyMomentStartsFromNothingNextFrame) {
    struct Case {
        const char* name;
        int32_t score0, score1;
        uint8_t crashed0; // not yet scored
        uint8_t won0;
        float winnerTimer;
        int32_t expected0, expected1;
    };
    const Case cases[] = {
        {"during a round", 3, 1, 0, 0, 0.0f, 0, 0},
        {"during the winner sequence", 5, 2, 0, 1, 7.0f, 0, 0},
        // Scoring comes before the reset, so that point stands in the new game.
        {"right after a crash", 2, 3, 1, 0, 0.0f, 0, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        startRound();
        cycles[0] = CycleState{300, 10, -40, 90};
        matchState.score[0] = c.score0;
        matchState.score[1] = c.score1;
        matchState.crashed[0] = c.crashed0;
        matchState.won[0] = c.won0;
        matchState.winnerTimer = c.winnerTimer;
        // With a winner the cue counts as played already, so finding it armed at the end shows
        // that the reset armed it again.
        matchState.winCueArmed = c.won0 == 1 ? 0 : 1;
        handleMenuCommand(40003);

        runRoundRules();

        EXPECT_EQ(matchState.score[0], c.expected0) << c.name;
        EXPECT_EQ(matchState.score[1], c.expected1) << c.name;
        EXPECT_EQ(matchState.resetRequested, 0) << c.name;
        EXPECT_EQ(matchState.crashed[0], 0) << c.name;
        EXPECT_EQ(matchState.won[0], 0) << c.name;
        EXPECT_EQ(matchState.winnerTimer, 0.0f) << c.name;
        EXPECT_EQ(matchState.winCueArmed, 1) << c.name;
        EXPECT_EQ(matchState.scoringArmed, 1) << c.name;
        EXPECT_EQ(cycles[0].x, -20.0f) << c.name;
        EXPECT_EQ(cycles[0].heading, 0.0f) << c.name;
    }
}

} // namespace
