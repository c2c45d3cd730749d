// Cycle motion, turns and trails, the time step, pause and the speed rule of both updates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/players.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "tests/support/round_fixture.h"

namespace {

using CycleTest = RoundInPlay;

// At 10000 counts the step is 0.01 s, and each cycle covers 3 units, which is 300 units a second.
// No turn is made, so the open segment stays 0 and only its end moves.
TEST_F(CycleTest, FirstFrameStretchesSegmentZeroFromTheStartByOneStep) {
    playFrame(10000);
    EXPECT_FLOAT_EQ(frameClock.stepPlayerOne, 0.01f);
    EXPECT_FLOAT_EQ(frameClock.stepPlayerTwo, 0.01f);
    EXPECT_FLOAT_EQ(frameClock.stepMatch, 0.01f);

    // Each row is startX, startZ, endX, endZ. The players run toward each other along z: player 1
    // from 1000 down to 997, player 2 from -1000 up to -997.
    const float expected[2][4] = {{-20, 1000, -20, 997}, {20, -1000, 20, -997}};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const Trail& t = trails[p];
        EXPECT_EQ(t.openIndex, 0);
        EXPECT_FLOAT_EQ(t.startX[0], expected[p][0]);
        EXPECT_FLOAT_EQ(t.startZ[0], expected[p][1]);
        EXPECT_NEAR(t.endX[0], expected[p][2], 1e-4);
        EXPECT_FLOAT_EQ(t.endZ[0], expected[p][3]);
        // Compared exactly, because the open end has to be the cycle's own position; two separate
        // calculations could leave a gap between the trail and the cycle.
        EXPECT_EQ(t.endX[0], cycles[p].x);
        EXPECT_EQ(t.endZ[0], cycles[p].z);
        EXPECT_EQ(cycles[p].y, 10.0f);
        EXPECT_EQ(matchState.crashed[p], 0);
    }
}

TEST_F(CycleTest, LongFrameMovesOneHundredFiftyUnits) {
    // A half-second step is neither capped nor split: 0.5 times 300 gives 150 units, so player 1
    // goes from 1000 to 850.
    playFrame(500000);
    EXPECT_EQ(frameClock.stepPlayerOne, 0.5f);
    EXPECT_FLOAT_EQ(cycles[0].z, 850.0f);
    EXPECT_FLOAT_EQ(cycles[1].z, -850.0f);
}

TEST_F(CycleTest, TimeStepFromTheCounter) {
    struct Case {
        int64_t frequency, counts;
        float dt;
    };
    // An unset frequency gives a still frame rather than infinite positions.
    const Case cases[] = {{1000000, 10000, 0.01f}, {1000000, 500000, 0.5f}, {0, 10000, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        frameClock.frequency = c.frequency;
        // Starting from the present count makes the measured difference exactly the counts
        // advanced on the next line, whatever earlier cases left in the clock.
        frameClock.lastCount = platform::queryPerformanceCounter();
        platform::advanceScriptedClock(c.counts);
        measureTimeStep();
        EXPECT_EQ(frameClock.stepPlayerOne, c.dt);
        EXPECT_EQ(frameClock.stepPlayerTwo, c.dt);
        EXPECT_EQ(frameClock.stepMatch, c.dt);
        // The count is taken over even when the frequency is 0; otherwise the next step would
        // include this frame's time as well.
        EXPECT_EQ(frameClock.lastCount, platform::queryPerformanceCounter());
    }
}

TEST_F(CycleTest, TurnsChangeHeadingDirectionAndMotionTogether) {
    struct Case {
        std::string turns; // L or R, in order
        float heading;
        Direction direction;
        float dx, dz; // travel of one unit forward
    };
    // The heading adds up in degrees and never wraps, while the direction counts right quarter
    // turns modulo 4. Five rights give 450 and 1, four lefts give -360 and 0.
    const Case cases[] = {
        {"R", 90, 1, 1, 0},       {"L", -90, 3, -1, 0},    {"LL", -180, 2, 0, 1},
        {"LLLL", -360, 0, 0, -1}, {"RRRRR", 450, 1, 1, 0}, {"LR", 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        CycleState cycle{100, 10, 200, 0};
        Trail& trail = trails[0];
        trail.openIndex = 0;
        trail.startX[0] = 100;
        trail.startZ[0] = 300;
        Direction direction = 0;
        for (char side : c.turns) {
            EXPECT_TRUE(
                turnCycle(cycle, trail, direction, side == 'L' ? TurnSide::left : TurnSide::right));
        }
        EXPECT_EQ(cycle.heading, c.heading);
        EXPECT_EQ(direction, c.direction);
        const int n = static_cast<int>(c.turns.size());
        ASSERT_EQ(trail.openIndex, n);
        // Segment 0 closes at the turn corner, every later one starts and ends there.
        EXPECT_EQ(trail.endX[0], 100);
        EXPECT_EQ(trail.endZ[0], 200);
        for (int k = 1; k <= n; ++k) {
            EXPECT_EQ(trail.startX[k], 100);
            EXPECT_EQ(trail.startZ[k], 200);
        }
        // Forward is a negative distance here: with heading 0, -1 takes z from 200 to 199. The
        // tolerance below allows for rounding at the quarter turns.
        advanceCycle(cycle, trail, -1.0f);
        EXPECT_NEAR(cycle.x - 100, c.dx, 1e-5);
        EXPECT_NEAR(cycle.z - 200, c.dz, 1e-5);
        // Only the open segment n follows the move; the closed ones keep their corners.
        EXPECT_EQ(trail.endX[n], cycle.x);
        EXPECT_EQ(trail.endZ[n], cycle.z);
    }
}

TEST_F(CycleTest, FullTrailRefusesTheTurnAndChangesNothing) {
    Trail& trail = trails[0];
    CycleState cycle{5, 10, 6, 90};
    Direction direction = 1;
    // One slot is still free, so the first turn succeeds and opens the last segment. It takes
    // heading 90 to 0 and direction 1 to 0, the values the refused turn must leave alone.
    trail.openIndex = trailCapacity - 2;
    ASSERT_TRUE(turnCycle(cycle, trail, direction, TurnSide::left));
    EXPECT_EQ(trail.openIndex, trailCapacity - 1);
    EXPECT_EQ(direction, 0);

    // 7 and 8 differ from the cycle's 5 and 6, so a turn that closed the open segment before
    // finding the trail full would be noticed.
    trail.endX[trailCapacity - 1] = 7;
    trail.endZ[trailCapacity - 1] = 8;
    const Trail before = trail;
    EXPECT_FALSE(turnCycle(cycle, trail, direction, TurnSide::right));
    EXPECT_EQ(cycle.heading, 0.0f);
    EXPECT_EQ(direction, 0);
    // Every array's slot past the last lies inside the record, so any stray write shows here.
    EXPECT_EQ(std::memcmp(&trail, &before, sizeof(Trail)), 0);
}

TEST_F(CycleTest, LeftAndRightInOneFrameLeaveAZeroLengthSegment) {
    // Both turns are asked for in the same frame. They cancel out in heading and direction, but
    // each one still closes a segment, which is why the open index ends at 2.
    inputState.mouse.rgbButtons[0] = 0x80;
    inputState.mouse.rgbButtons[1] = 0x80;
    playFrame(10000);
    const Trail& t = trails[0];
    ASSERT_EQ(t.openIndex, 2);
    EXPECT_EQ(t.startX[1], t.endX[1]);
    EXPECT_EQ(t.startZ[1], t.endZ[1]);
    // Turns come before the move: segment 0 closes at 1000, where the frame began, and the whole 3
    // units go into segment 2.
    EXPECT_EQ(t.endZ[0], 1000.0f);
    EXPECT_EQ(cycles[0].heading, 0.0f);
    EXPECT_EQ(directions[0], 0);
    EXPECT_FLOAT_EQ(cycles[0].z, 997.0f);
    EXPECT_EQ(t.endZ[2], cycles[0].z);
    // The empty segment lies exactly at the cycle's position and must not count as running into
    // its own trail.
    EXPECT_EQ(matchState.crashed[0], 0);
}

TEST_F(CycleTest, PauseFreezesMotionAndTheFirstStepAfterIsOneFrame) {
    playFrame(10000);
    const CycleState before[2] = {cycles[0], cycles[1]};
    matchState.paused = 1;
    for (int i = 0; i < 3; ++i) {
        // Each paused frame lasts 2 s, so a single one that moved the cycles would carry them 600
        // units.
        playFrame(2000000);
    }
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(cycles[p].x, before[p].x);
        EXPECT_EQ(cycles[p].z, before[p].z);
        EXPECT_EQ(trails[p].endZ[0], before[p].z);
    }
    EXPECT_FLOAT_EQ(frameClock.stepMatch, 0.01f); // the last step measured before the pause

    matchState.paused = 0;
    // The clock has to keep up during the pause. If the 6 s spent paused were counted here, the
    // step would be 6.01 s and the jump 1803 units instead of 3.
    playFrame(10000);
    EXPECT_FLOAT_EQ(frameClock.stepPlayerOne, 0.01f);
    EXPECT_FLOAT_EQ(cycles[0].z, before[0].z - 3.0f);
    EXPECT_FLOAT_EQ(cycles[1].z, before[1].z + 3.0f);
}

TEST_F(CycleTest, ACrashStopsBothCyclesAfterThisFramesMoves) {
    struct Case {
        int crasher;
        float startZ; // 3 units short of 40 from the boundary ahead
        uint8_t finalMoveArmedAfter;
    };
    // Player 2 still makes its move in the frame of player 1's crash; player 1 has already
    // made its move when player 2 crashes.
    const Case cases[] = {{0, -1958.0f, 0}, {1, 1958.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crasher);
        // Starts a fresh round for each case, since the case before leaves a crashed player and
        // stopped cycles behind.
        SetUp();
        cycles[c.crasher].z = c.startZ;
        const float z0[2] = {cycles[0].z, cycles[1].z};

        // The crash is found in the same frame as the move that causes it: player 1 goes from
        // -1958 to -1961 and is flagged at once, and both positions still include this frame's 3
        // units.
        playFrame(10000);
        EXPECT_EQ(matchState.crashed[c.crasher], 1);
        EXPECT_EQ(matchState.crashed[1 - c.crasher], 0);
        EXPECT_FLOAT_EQ(cycles[0].z, z0[0] - 3.0f);
        EXPECT_FLOAT_EQ(cycles[1].z, z0[1] + 3.0f);
        EXPECT_EQ(matchState.finalMoveArmed, c.finalMoveArmedAfter);

        const float z1[2] = {cycles[0].z, cycles[1].z};
        // In the second case finalMoveArmed is still 1, yet neither cycle may move again. Two
        // frames are played so that a move delayed by one frame would show too.
        playFrame(10000);
        playFrame(10000);
        EXPECT_EQ(cycles[0].z, z1[0]);
        EXPECT_EQ(cycles[1].z, z1[1]);
        EXPECT_EQ(trails[0].endZ[0], z1[0]);
        EXPECT_EQ(trails[1].endZ[0], z1[1]);
    }
}

} // namespace
