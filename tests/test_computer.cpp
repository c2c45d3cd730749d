// The computer driver on small hand-made arenas, and its fairness: reaction, turn spacing,
// nothing but the player's own inputs, the same game from the same seed.
#include "game/computer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/computer_maps.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/players.h"
#include "input/devices.h"
#include "platform/clock_control.h"
#include "sound/sound_bank.h"
#include "tests/support/replay_run.h"
#include "tests/support/round_fixture.h"

namespace {

struct Wall {
    float x0, z0, x1, z1;
};

// Player 2's trail holds the walls; player 2 itself stands far off and is never updated. The
// collision tests expect even segments along z and odd ones along x, so a wall that would land
// on the wrong parity is preceded by a point-sized one, which is never in anyone's path.
void buildWalls(const std::vector<Wall>& walls) {
    Trail& t = trails[1];
    int n = 0;
    auto put = [&](Wall w) {
        t.startX[n] = w.x0;
        t.startZ[n] = w.z0;
        t.endX[n] = w.x1;
        t.endZ[n] = w.z1;
        ++n;
    };
    for (const Wall& w : walls) {
        const bool alongZ = w.x0 == w.x1;
        if (alongZ != (n % 2 == 0)) {
            put({1900, 1900, 1900, 1900});
        }
        put(w);
    }
    if (n % 2 == 1) {
        put({1900, 1900, 1900, 1900});
    }
    t.startX[n] = t.endX[n] = 1900;
    t.startZ[n] = t.endZ[n] = 1900;
    t.openIndex = n; // even: the open segment runs along z
    cycles[1] = CycleState{1900, 10, 1900, 180};
    directions[1] = 2;
}

void placePlayer(int p, float x, float z, Direction direction) {
    cycles[p] = CycleState{x, 10, z, 90.0f * static_cast<float>(direction)};
    Trail& t = trails[p];
    // The first segment runs along z: a cycle that starts along x has made one turn already.
    const int n = (direction == 0 || direction == 2) ? 0 : 1;
    for (int i = 0; i <= n; ++i) {
        t.startX[i] = t.endX[i] = x;
        t.startZ[i] = t.endZ[i] = z;
    }
    t.openIndex = n;
    directions[p] = direction;
}

void placePlayerOne(float x, float z, Direction direction) {
    placePlayer(0, x, z, direction);
}

// Walls player p in with a box of its own trail, 600 across, around where it stands: its driver
// has to turn every second or two. Even segments run along z, odd ones along x.
void boxIn(int p) {
    Trail& t = trails[p];
    const float x = cycles[p].x, z = cycles[p].z;
    const float corners[5][2] = {{x - 300, z - 300},
                                 {x - 300, z + 300},
                                 {x + 300, z + 300},
                                 {x + 300, z - 300},
                                 {x - 300, z - 300}};
    for (int i = 0; i < 4; ++i) {
        t.startX[i] = corners[i][0];
        t.startZ[i] = corners[i][1];
        t.endX[i] = corners[i + 1][0];
        t.endZ[i] = corners[i + 1][1];
    }
    t.startX[4] = t.endX[4] = x;
    t.startZ[4] = t.endZ[4] = z;
    t.openIndex = 4;
}

class ComputerTest : public RoundInPlay {
  protected:
    void SetUp() override {
        RoundInPlay::SetUp();
        frameClock.stepPlayerOne = 0.01f;
    }
    void TearDown() override {
        computerOptions = computerOptionsAtStart;
        RoundInPlay::TearDown();
    }

    void drive(int player, ComputerSkill skill) {
        computerOptions.skill[player] = skill;
        setComputerDrives(player, true);
    }

    // A frame of player 1 alone: its driver, then its update, as the game orders them.
    void playerOneFrame(int64_t counts = 10000) {
        platform::advanceScriptedClock(counts);
        driveComputerPlayers();
        updatePlayerOne(cameras[0], cycles[0]);
    }

    struct Turn {
        float x, z;      // where the cycle turned
        Direction after; // its new direction
        double time;     // game seconds from the start
    };
    // Player 1's turns over the given game time; stops at a crash.
    std::vector<Turn> runPlayerOne(double seconds, int64_t counts = 10000) {
        std::vector<Turn> turns;
        double time = 0;
        while (time < seconds && matchState.crashed[0] == 0) {
            const int32_t before = trails[0].openIndex;
            const float x = cycles[0].x;
            const float z = cycles[0].z;
            playerOneFrame(counts);
            time += frameClock.stepPlayerOne;
            if (trails[0].openIndex != before) {
                turns.push_back({x, z, directions[0], time});
            }
        }
        return turns;
    }

    struct Decided {
        ComputerTurn turn; // straight: it never turned
        float z;           // where it first decided otherwise
    };
    // Hard's decisions with no round begun, for player 1 heading towards -z at x, placed every
    // 5 units from zFrom down to zTo: the first that is not straight on.
    Decided firstHardTurn(float x, float zFrom, float zTo) {
        for (float z = zFrom; z > zTo; z -= 5) {
            placePlayerOne(x, z, 0);
            uint64_t random = 1;
            const ComputerTurn turn = chooseComputerTurn(0, ComputerSkill::hard, 0.05f, random);
            if (turn != ComputerTurn::straight) {
                return {turn, z};
            }
        }
        return {ComputerTurn::straight, zTo};
    }
};

struct Situation {
    const char* name;
    std::vector<Wall> walls;
    float x, z;
    Direction direction;
    Direction expectedAfterFirstTurn; // -1: it must not turn at all
    float turnLow, turnHigh;          // the first turn's coordinate along the travel, in between
};

const Situation situations[] = {
    // A wall across the way and another down the right side: only the left is open.
    {"WallAheadLeftOpen", {{-2000, -300, 60, -300}, {60, 300, 60, -300}}, 0, 200, 0, 3, -300, 200},
    {"WallAheadRightOpen",
     {{2000, -300, -60, -300}, {-60, 300, -60, -300}},
     0,
     200,
     0,
     1,
     -300,
     200},
    // A corridor 100 wide: every turn inside it would hit a side wall.
    {"Corridor", {{-50, 600, -50, -1200}, {50, 600, 50, -1200}}, 0, 500, 0, -1, 0, 0},
    // A blind alley ahead, with one opening on the left between z = -400 and z = -550: the
    // only way on is through it, and only while passing it.
    {"DeadEndWithOneOpening",
     {{-50, 300, -50, -400}, {-50, -550, -50, -900}, {50, 300, 50, -900}, {-50, -900, 50, -900}},
     0,
     250,
     0,
     3,
     -550,
     -400},
    // A wall across the way; to the left, the nearer side, a closed pocket 400 by 600 (the wall
    // behind the cycle is the trail it came along); to the right the rest of the arena.
    {"SmallRoomOnTheNearSide",
     {{-400, -300, 2000, -300}, {-400, -300, -400, 300}, {-400, 300, 0, 300}, {0, 210, 0, 1900}},
     0,
     200,
     0,
     1,
     -300,
     200},
    // A wall across the way, the whole arena wide, with the far half beyond it; to the right, the
    // nearer side, a closed pocket 150 by 700. Seen past the wall a little way off, the pocket
    // looked like the far half: the room beyond a move is only what it can reach.
    {"RoomBeyondAWallIsNotItsOwn",
     {{-2000, -300, 2000, -300}, {150, -300, 150, 400}, {0, 400, 150, 400}, {0, 200, 0, 400}},
     0,
     200,
     0,
     3,
     -300,
     200},
};

// Each skill with the limits a person has, by their values: the driver's own table is what is
// under test, so it is never read for what to expect.
struct SkillCase {
    ComputerSkill skill;
    const char* name;
    double reaction; // seconds from seeing to pressing, at least
    double turnGap;  // seconds between two of its turns, at least
};
const SkillCase skills[] = {{ComputerSkill::easy, "Easy", 0.25, 0.25},
                            {ComputerSkill::normal, "Normal", 0.12, 0.15},
                            {ComputerSkill::hard, "Hard", 0.05, 0.08}};

class SituationTest : public ComputerTest,
                      public ::testing::WithParamInterface<std::tuple<Situation, SkillCase>> {};

TEST_P(SituationTest, NeverRidesIntoAnAvoidableWall) {
    const Situation& s = std::get<0>(GetParam());
    const SkillCase& k = std::get<1>(GetParam());
    if (std::string(s.name) == "DeadEndWithOneOpening" && k.skill == ComputerSkill::easy) {
        GTEST_SKIP() << "a beginner's short look does not see a blind alley coming";
    }
    if ((std::string(s.name) == "SmallRoomOnTheNearSide" ||
         std::string(s.name) == "RoomBeyondAWallIsNotItsOwn") &&
        k.skill == ComputerSkill::easy) {
        GTEST_SKIP() << "only the planner measures rooms";
    }
    buildWalls(s.walls);
    placePlayerOne(s.x, s.z, s.direction);
    drive(0, k.skill);
    const std::vector<Turn> turns = runPlayerOne(s.expectedAfterFirstTurn < 0 ? 5.0 : 2.5);
    EXPECT_EQ(matchState.crashed[0], 0) << "at " << cycles[0].x << ", " << cycles[0].z;
    if (s.expectedAfterFirstTurn < 0) {
        // Out of the corridor's end it may go where it likes; inside, never.
        for (const Turn& t : turns) {
            EXPECT_LT(t.z, -1200 + 41) << "turned inside the corridor at z = " << t.z;
        }
        return;
    }
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns[0].after, s.expectedAfterFirstTurn);
    EXPECT_GT(turns[0].z, s.turnLow);
    EXPECT_LT(turns[0].z, s.turnHigh);
}

INSTANTIATE_TEST_SUITE_P(Arenas, SituationTest,
                         ::testing::Combine(::testing::ValuesIn(situations),
                                            ::testing::ValuesIn(skills)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

// Between two of its own turns at least its minimum gap of game time passes, whatever the frame
// rate; before a turn it has seen the world at least its reaction delay earlier.
TEST_F(ComputerTest, KeepsItsMinimumTimeBetweenTurnsAtAnyFrameRate) {
    for (const SkillCase& k : skills) {
        for (int64_t counts : {1000, 7000, 16667}) {
            SCOPED_TRACE(std::string(k.name) + ", frame of " + std::to_string(counts) + " us");
            SetUp();
            // A tight box: turns come thick and fast.
            buildWalls({{-300, -300, 300, -300},
                        {300, -300, 300, 300},
                        {-300, 300, 300, 300},
                        {-300, 300, -300, -300}});
            placePlayerOne(0, 200, 0);
            drive(0, k.skill);
            const std::vector<Turn> turns = runPlayerOne(6.0, counts);
            ASSERT_GE(turns.size(), 3u);
            for (size_t i = 1; i < turns.size(); ++i) {
                EXPECT_GE(turns[i].time - turns[i - 1].time, k.turnGap - 1e-6) << "turn " << i;
            }
            // Nothing is seen before the first frame: the first turn waits for the reaction.
            EXPECT_GE(turns[0].time, k.reaction - 1e-6);
        }
    }
}

// A wall across the way that must be turned from at once: the press comes in the first frame
// that is its reaction delay after the decision (the frame's float steps add up a hair short of
// it at 100 Hz), never earlier and never a frame later, at steady and at varying frame rates.
TEST_F(ComputerTest, PressesInTheFrameItsReactionIsDueNeverAFrameLate) {
    const std::vector<std::vector<int64_t>> rates = {
        {10000}, {16667}, {6944}, {7000, 13000, 9000, 21000, 4000}};
    for (const SkillCase& k : skills) {
        for (const std::vector<int64_t>& counts : rates) {
            SCOPED_TRACE(std::string(k.name) + ", first frame of " + std::to_string(counts[0]) +
                         " us");
            SetUp();
            // 10 units left when the press is due: less than any skill's margin.
            const float wall = -(40.0f + 300.0f * static_cast<float>(k.reaction) + 10.0f);
            buildWalls({{-2000, wall, 2000, wall}});
            placePlayerOne(0, 0, 0);
            drive(0, k.skill);
            // A turn takes effect at the start of its frame, where the clock stands then.
            double clock = 0, before = -1;
            const int32_t turns = trails[0].openIndex;
            for (size_t frame = 0; frame < 400; ++frame) {
                playerOneFrame(counts[frame % counts.size()]);
                if (trails[0].openIndex != turns) {
                    break;
                }
                before = clock;
                clock += frameClock.stepPlayerOne;
            }
            ASSERT_NE(trails[0].openIndex, turns) << "it never turned";
            // The turn took effect at clock; the frame before came before the press was due.
            EXPECT_GE(clock, k.reaction - 1e-6);
            EXPECT_LT(before, k.reaction - 1e-6) << "a frame late: due at " << before;
            EXPECT_EQ(matchState.crashed[0], 0);
        }
    }
}

// The driver only presses the player's own turn inputs: one press per turn, released between
// two, so every turn passes the latch and sounds the player's cue; what the person holds does
// nothing.
TEST_F(ComputerTest, TurnsOnlyThroughThePlayersOwnInputsAndLatches) {
    for (int player = 0; player < 2; ++player) {
        SCOPED_TRACE("player " + std::to_string(player + 1));
        SetUp();
        drive(player, ComputerSkill::hard);
        boxIn(player); // turns come often, long before the other player reaches a wall
        const int32_t turnsBefore = trails[player].openIndex;
        int presses = 0;
        bool pressedBefore = false;
        Direction humanDirection = directions[1 - player];
        int32_t humanTurns = trails[1 - player].openIndex;
        for (int frame = 0;
             frame < 3000 && matchState.crashed[0] == 0 && matchState.crashed[1] == 0; ++frame) {
            // The person at this player's controls holds every turn input all along.
            inputState.mouse.rgbButtons[0] = inputState.mouse.rgbButtons[1] = 0x80;
            inputState.keys[keyComma] = inputState.keys[keyPeriod] = 0x80;
            inputState.joystick.rgbButtons[0] = inputState.joystick.rgbButtons[1] = 0x80;
            if (player == 0) {
                // The other player is a person too: only their own latches may turn them.
                inputState.keys[keyComma] = inputState.keys[keyPeriod] = 0;
                inputState.joystick.rgbButtons[0] = inputState.joystick.rgbButtons[1] = 0;
            } else {
                inputState.mouse.rgbButtons[0] = inputState.mouse.rgbButtons[1] = 0;
            }
            platform::advanceScriptedClock(10000);
            driveComputerPlayers();
            const uint8_t* held = player == 0 ? inputState.mouse.rgbButtons : nullptr;
            const bool left = player == 0 ? held[0] != 0 : inputState.keys[keyComma] != 0;
            const bool right = player == 0 ? held[1] != 0 : inputState.keys[keyPeriod] != 0;
            if (player == 1) {
                EXPECT_EQ(inputState.joystick.rgbButtons[0], 0);
                EXPECT_EQ(inputState.joystick.rgbButtons[1], 0);
            }
            EXPECT_FALSE(left && right);
            const bool pressed = left || right;
            EXPECT_FALSE(pressed && pressedBefore) << "held over two frames at " << frame;
            presses += pressed ? 1 : 0;
            pressedBefore = pressed;
            updatePlayerOne(cameras[0], cycles[0]);
            updatePlayerTwo(cameras[1], cycles[1]);
        }
        EXPECT_GT(presses, 2);
        EXPECT_EQ(trails[player].openIndex - turnsBefore, presses);
        EXPECT_EQ(turnCues(soundBank.turn[player]), presses);
        // The person never pressed again, so their player turned at most once (the first press).
        EXPECT_LE(trails[1 - player].openIndex - humanTurns, 2);
        (void)humanDirection;
        setComputerDrives(player, false);
    }
}

// The start's trap: the two ride past each other 40 units apart, and player 1, a person, turns
// across the computer's nose when the crossing would go to it against a rider who keeps on (about
// 3.2 s in). Normal and Hard must see it coming: neither is the one caught, whenever the press
// comes.
TEST_F(ComputerTest, NormalAndHardAreNotCutOffAsTheStartsRidePast) {
    for (const auto& [skill, pressAt] :
         {std::pair{ComputerSkill::normal, 3.0}, std::pair{ComputerSkill::normal, 3.1},
          std::pair{ComputerSkill::normal, 3.2}, std::pair{ComputerSkill::normal, 3.3},
          std::pair{ComputerSkill::hard, 3.0}, std::pair{ComputerSkill::hard, 3.1},
          std::pair{ComputerSkill::hard, 3.15}, std::pair{ComputerSkill::hard, 3.2},
          std::pair{ComputerSkill::hard, 3.25}, std::pair{ComputerSkill::hard, 3.3}}) {
        SCOPED_TRACE(std::string(computerSkillName(skill)) + ", player 1 turns at " +
                     std::to_string(pressAt) + " s");
        SetUp();
        drive(1, skill);
        double time = 0;
        bool pressed = false;
        for (int frame = 0; frame < 400 && matchState.crashed[0] == 0 && matchState.crashed[1] == 0;
             ++frame) {
            const bool press = !pressed && time >= pressAt;
            pressed = pressed || press;
            inputState.mouse.rgbButtons[1] = press ? 0x80 : 0; // right: towards +x, across
            platform::advanceScriptedClock(16667);
            driveComputerPlayers();
            updatePlayerOne(cameras[0], cycles[0]);
            updatePlayerTwo(cameras[1], cycles[1]);
            time += frameClock.stepPlayerOne;
        }
        EXPECT_FALSE(matchState.crashed[1] == 1 && matchState.crashed[0] == 0)
            << "it ran into the wall cut across its way at " << cycles[1].x << ", " << cycles[1].z;
    }
}

// The same trap the other way round: a rider coming past close beside Hard and keeping on is cut
// off just in front of its nose, too close for a person's quickest reaction to turn away, and
// Hard is not the one caught. Lanes 30 and 40 apart, meeting head-on and side by side, for both
// players and at two frame rates.
TEST_F(ComputerTest, HardCutsAcrossTheNoseOfARiderWhoKeepsOn) {
    struct Pass {
        const char* name;
        float lane;  // the rider's lane beside Hard's
        float ahead; // how far the rider's head is from Hard's, along the way
        bool headOn; // coming the other way; otherwise going the same way, Hard in front
    };
    const Pass passes[] = {{"head-on, 30 apart", 30, 85, true},
                           {"head-on, 40 apart", 40, 110, true},
                           {"side by side, 30 apart", 30, 50, false}};
    for (const Pass& pass : passes) {
        for (int hard = 0; hard < 2; ++hard) {
            for (int64_t counts : {16667, 6944}) {
                SCOPED_TRACE(std::string(pass.name) + ", Hard is player " +
                             std::to_string(hard + 1) + ", frame of " + std::to_string(counts) +
                             " us");
                SetUp();
                const int rider = 1 - hard;
                placePlayer(hard, 0, 0, 2);
                placePlayer(rider, pass.lane, pass.headOn ? pass.ahead : -pass.ahead,
                            pass.headOn ? 0 : 2);
                drive(hard, ComputerSkill::hard);
                for (int frame = 0;
                     frame < 200 && matchState.crashed[0] == 0 && matchState.crashed[1] == 0;
                     ++frame) {
                    platform::advanceScriptedClock(counts);
                    driveComputerPlayers();
                    updatePlayerOne(cameras[0], cycles[0]);
                    updatePlayerTwo(cameras[1], cycles[1]);
                }
                EXPECT_EQ(matchState.crashed[hard], 0);
                EXPECT_EQ(matchState.crashed[rider], 1)
                    << "the rider rode on to " << cycles[rider].x << ", " << cycles[rider].z;
                // Caught right in front of Hard, not somewhere further on.
                EXPECT_LT(std::abs(cycles[rider].z - cycles[hard].z), 150.0f);
            }
        }
    }
}

// Alone in a room, Hard lays its lanes back and forth a hairpin apart, where it used to ride
// rings as far apart as the wall ahead made it turn; the room lasts it, with no crash.
TEST_F(ComputerTest, HardFillsARoomOfItsOwnInLanesBackAndForth) {
    buildWalls({{-600, -600, 600, -600},
                {600, -600, 600, 600},
                {600, 600, -600, 600},
                {-600, 600, -600, -600}});
    placePlayerOne(-540, 400, 0);
    drive(0, ComputerSkill::hard);
    const std::vector<Turn> turns = runPlayerOne(30.0);
    EXPECT_EQ(matchState.crashed[0], 0) << "at " << cycles[0].x << ", " << cycles[0].z;
    ASSERT_GE(turns.size(), 8u);
    // At the top wall it turns away from the near side wall, then back down beside its lane.
    EXPECT_EQ(turns[0].after, 1);
    EXPECT_EQ(turns[1].after, 2);
    // The first lanes, each a hairpin from the one before: no ring around the room.
    for (size_t i = 1; i < 6; ++i) {
        const float apart =
            std::abs(turns[i].x - turns[i - 1].x) + std::abs(turns[i].z - turns[i - 1].z);
        if (i % 2 == 1) {
            EXPECT_LT(apart, 100.0f) << "turn " << i;
        } else {
            EXPECT_GT(apart, 800.0f) << "turn " << i << ": a lane across the room";
        }
    }
}

// Walled apart from the opponent in the larger room, Hard fills it as it would with the opponent
// far off. The door between the rooms, 70 units across, is shut by the walls the planner widens
// and open on the search's coarser map, whose search, with no ground left to contest, laid lanes
// across Hard's own room.
TEST_F(ComputerTest, HardWalledApartInTheLargerRoomFillsItAsIfAlone) {
    const std::vector<Wall> walls = {{-600, -600, -4, -600},  {66, -600, 600, -600},
                                     {600, -600, 600, 600},   {600, 600, -600, 600},
                                     {-600, 600, -600, -600}, {-200, -600, -200, -800},
                                     {-200, -800, 300, -800}, {300, -800, 300, -600}};
    std::vector<Turn> alone, beside;
    for (const bool near : {false, true}) {
        SetUp();
        buildWalls(walls);
        if (near) {
            // In the small room beyond the door, well within reach of Hard's search.
            cycles[1].x = 100;
            cycles[1].z = -700;
        }
        placePlayerOne(-540, 400, 0);
        drive(0, ComputerSkill::hard);
        (near ? beside : alone) = runPlayerOne(20.0);
        EXPECT_EQ(matchState.crashed[0], 0) << "at " << cycles[0].x << ", " << cycles[0].z;
    }
    ASSERT_GE(alone.size(), 8u);
    ASSERT_EQ(beside.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_NEAR(beside[i].x, alone[i].x, 0.01f) << "turn " << i;
        EXPECT_NEAR(beside[i].z, alone[i].z, 0.01f) << "turn " << i;
    }
}

// The opponent's lap 120 units in from the arena's edge, and Hard coming up outside it, 75 in:
// straight on is the strip between that lap and the edge, open ground lies to its right. Past
// its opening Hard keeps out of the strip, which the opponent closes as its lap comes round; in
// its opening it lays its lane on to the edge, across where such a lap would run.
TEST_F(ComputerTest, HardKeepsOutOfAStripAlongTheOpponentsLapPastItsOpening) {
    const std::vector<Wall> lap = {
        {-1880, 0, -1880, -1880}, {-1880, -1880, 1900, -1880}, {1900, -1880, 1900, 1900}};
    // As decided with no round begun, which is past any opening: where it first turns.
    buildWalls(lap);
    const Decided first = firstHardTurn(-1925, 600, -600);
    EXPECT_EQ(first.turn, ComputerTurn::right);
    // The lap's end, the strip's mouth, is at z = 0: its look-ahead must not reach far past it.
    EXPECT_GT(first.z, -40.0f) << "it rode into the strip";
    // Driven from the start of a round: straight on into the strip, no turn yet.
    SetUp();
    buildWalls(lap);
    placePlayerOne(-1925, 600, 0);
    drive(0, ComputerSkill::hard);
    const std::vector<Turn> turns = runPlayerOne(2.5);
    EXPECT_EQ(matchState.crashed[0], 0);
    EXPECT_TRUE(turns.empty()) << "turned at z = " << (turns.empty() ? 0.0f : turns[0].z);
    EXPECT_LT(cycles[0].z, -100.0f);
}

// Open ground, the opponent off to the left, Hard coming up to the top wall left of the middle:
// the nearer wall is to the left, towards the opponent. In its opening Hard turns away from the
// opponent, to ground it gets to first; past it (as decided with no round begun) it takes the
// nearer wall, to fill a room from its edge.
TEST_F(ComputerTest, HardTurnsAwayFromTheOpponentInItsOpening) {
    placePlayer(1, -1500, -1000, 2);
    placePlayerOne(-200, -1700, 0);
    drive(0, ComputerSkill::hard);
    const std::vector<Turn> turns = runPlayerOne(1.5);
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns[0].after, 1) << "turned towards the opponent";

    SetUp();
    placePlayer(1, -1500, -1000, 2);
    EXPECT_EQ(firstHardTurn(-200, -1700, -1960).turn, ComputerTurn::left)
        << "past its opening, the nearer wall";
}

// A lane closer to a wall than a map cell lies in the wall's cells: the room beyond a ride along
// it is the room on its own side, never the one across the wall. Seen across it, the rest of
// the arena was where a lane led that ended in a blind pocket, and the planner rode into it.
TEST_F(ComputerTest, TheRoomBeyondARideBesideAWallIsOnItsOwnSide) {
    // A room 800 across, the lane 9 units inside its wall at x = -14; the rest of the arena,
    // far larger, beyond that wall.
    buildWalls({{-14, 400, -14, -400},
                {-14, -400, 800, -400},
                {800, -400, 800, 400},
                {800, 400, -14, 400}});
    placePlayerOne(-5, 200, 0);
    refreshGrid();
    beginFineLook(-5, 200, -5, 200);
    const Ride lane = drawRide(-5, 200, 0, 94);
    const Ride inside = drawRide(400, 200, 0, 94);
    const Ride outside = drawRide(-600, 200, 0, 94);
    labelFineRooms();
    const RoomLook beyond = roomBeyond(lane);
    EXPECT_EQ(beyond.id, roomBeyond(inside).id);
    EXPECT_NE(beyond.id, roomBeyond(outside).id);
    EXPECT_LT(beyond.size, roomBeyond(outside).size);
}

// Corridors 75 units across, too narrow for any room to show once the walls are widened: at the
// T ahead the nearer way, to the left, ends in a blind corridor 200 long, the further one to the
// right in one of 1425. With no room beyond any move the tie went to the nearer wall, which is
// how Hard died in the narrow ends of its rounds; looked at with narrower walls, the longer way
// is the larger room.
TEST_F(ComputerTest, WhereNoRoomShowsHardTakesTheWayWithTheMostLeft) {
    const float corners[][2] = {{-37.5f, 400},   {-37.5f, -400},  {-287.5f, -400}, {-287.5f, -675},
                                {-212.5f, -675}, {-212.5f, -475}, {262.5f, -475},  {262.5f, -1900},
                                {337.5f, -1900}, {337.5f, -400},  {37.5f, -400},   {37.5f, 400}};
    std::vector<Wall> walls;
    for (size_t i = 0; i < std::size(corners); ++i) {
        const float* a = corners[i];
        const float* b = corners[(i + 1) % std::size(corners)];
        walls.push_back({a[0], a[1], b[0], b[1]});
    }
    buildWalls(walls);
    placePlayerOne(0, 300, 0);
    drive(0, ComputerSkill::hard);
    const std::vector<Turn> turns = runPlayerOne(5.0);
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns[0].after, 1) << "turned into the short corridor";
    EXPECT_EQ(matchState.crashed[0], 0) << "at " << cycles[0].x << ", " << cycles[0].z;
}

// Two boxes above a wall across the arena, split by Hard's own lane, which comes up to the top of
// both: the box to the right is the larger, but the one to the left has a door 80 units wide in
// the wall below it, too narrow for a room once the walls are widened, and beyond the door lies
// half the arena. Hard, made to turn at the top, takes the door's side.
TEST_F(ComputerTest, HardTurnsTowardsTheGroundBeyondADoorTooNarrowForARoom) {
    buildWalls({{-2000, 0, -600, 0},
                {-520, 0, 2000, 0},
                {-1000, 0, -1000, -1000},
                {-1000, -1000, 1500, -1000},
                {1500, -1000, 1500, 0}});
    cycles[1].x = 1000; // the opponent, far off in the open half
    cycles[1].z = 1000;
    for (float z : {-930.0f, -945.0f}) {
        placePlayerOne(0, z, 0);
        trails[0].startZ[0] = -10; // its lane up from the wall
        uint64_t random = 1;
        EXPECT_EQ(chooseComputerTurn(0, ComputerSkill::hard, 0.05f, random), ComputerTurn::left)
            << "at z = " << z;
    }
}

// The round's start: Hard cuts across the other rider's way, which turns away along it, and the
// search turns Hard back beside its own first lane. It lays that lane two hairpins from its first,
// not one, so the strip between them is one a rider can turn into: at one hairpin, the quarter of
// the arena the strip led to was left empty all round.
TEST_F(ComputerTest, HardInItsOpeningTurnsBackNoCloserThanTwoHairpinsToItsFirstLane) {
    for (double pressAt : {3.32, 3.4}) {
        SCOPED_TRACE("the other rider turns at " + std::to_string(pressAt) + " s");
        SetUp();
        drive(0, ComputerSkill::hard);
        const float firstLane = cycles[0].x;
        double time = 0;
        bool pressed = false;
        int32_t seen = trails[0].openIndex;
        int back = 0;
        for (int frame = 0; frame < 400 && matchState.crashed[0] == 0 && matchState.crashed[1] == 0;
             ++frame) {
            const bool press = !pressed && time >= pressAt;
            pressed = pressed || press;
            inputState.keys[keyPeriod] = press ? 0x80 : 0; // right: along the cut, away from it
            const float x = cycles[0].x;
            platform::advanceScriptedClock(16667);
            driveComputerPlayers();
            updatePlayerOne(cameras[0], cycles[0]);
            updatePlayerTwo(cameras[1], cycles[1]);
            time += frameClock.stepPlayerOne;
            if (trails[0].openIndex != seen) {
                seen = trails[0].openIndex;
                if (directions[0] == 2) { // back the way it came
                    ++back;
                    EXPECT_GE(std::abs(x - firstLane), 90.0f) << "a lane at x = " << x;
                }
            }
        }
        EXPECT_EQ(back, 1);
        EXPECT_EQ(matchState.crashed[0], 0);
    }
}

// Heading along x beside the end of a lane of its own on the left, a wall ahead closing a pocket
// and another close on the right: the way out is to the left, past the lane's end. A turn planned
// a hair past that end is a turn into it when uneven frames bring the press a frame early, as they
// can; after uneven frames Hard takes it only where a press a frame early or late is past the end
// as well. At even frames the press comes where it is planned, and Hard takes it there.
TEST_F(ComputerTest, AfterUnevenFramesATurnPastALanesEndMissesItAFrameEarly) {
    const std::vector<Wall> walls = {
        {-600, -60, 0, -60}, {100, -200, 100, 50}, {-600, 50, 100, 50}};
    const float step = cycleSpeed * frameClock.stepPlayerOne;
    const float lead = static_cast<float>(computerSkillTraits(ComputerSkill::hard).reactionDelay);
    auto decide = [&](float past) {
        buildWalls(walls);
        cycles[1].x = 1500; // the opponent, far off
        cycles[1].z = 1500;
        placePlayerOne(past - cycleSpeed * lead, 0, 1);
        uint64_t random = 1;
        return chooseComputerTurn(0, ComputerSkill::hard, lead, random);
    };
    EXPECT_EQ(decide(step - 0.5f), ComputerTurn::left);
    // Two long frames take the driver past its opening; the two after them differ.
    buildWalls(walls);
    placePlayerOne(-1500, 1500, 1);
    drive(0, ComputerSkill::hard);
    for (int64_t counts : {13000000, 13000000, 9000, 11000}) {
        playerOneFrame(counts);
    }
    frameClock.stepPlayerOne = 0.01f;
    // Where the press is planned, beyond the lane's end.
    for (float past : {0.5f, 1.0f, step - 0.5f}) {
        EXPECT_NE(decide(past), ComputerTurn::left) << past << " past the end";
    }
}

TEST(ComputerSkills, NamesReadBackAndUnknownOnesAreRefused) {
    for (ComputerSkill s : {ComputerSkill::easy, ComputerSkill::normal, ComputerSkill::hard}) {
        ComputerSkill read = ComputerSkill::easy;
        EXPECT_TRUE(parseComputerSkill(computerSkillName(s), read));
        EXPECT_EQ(read, s);
    }
    ComputerSkill unchanged = ComputerSkill::hard;
    for (const char* bad : {"expert", "", "Hard", "hard "}) {
        EXPECT_FALSE(parseComputerSkill(bad, unchanged)) << bad;
        EXPECT_EQ(unchanged, ComputerSkill::hard);
    }
    for (const SkillCase& k : skills) {
        EXPECT_EQ(computerSkillTraits(k.skill).reactionDelay, k.reaction) << k.name;
        EXPECT_EQ(computerSkillTraits(k.skill).minTurnGap, k.turnGap) << k.name;
    }
}

} // namespace
