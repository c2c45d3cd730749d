// Crashes into light walls, head-on crossings of the open walls, and the arena boundary.
#include <gtest/gtest.h>

#include "game/collision.h"
#include "game/cycle.h"
#include "tests/support/program_start.h"

namespace {

void setSegment(Trail& t, int i, float sx, float sz, float ex, float ez) {
    t.startX[i] = sx;
    t.startZ[i] = sz;
    t.endX[i] = ex;
    t.endZ[i] = ez;
}

class CollisionTest : public ::testing::Test {
  protected:
    void SetUp() override { resetToProgramStart(); }
};

TEST_F(CollisionTest, WallsAcrossTheOpenSegmentAndItsLookAhead) {
    struct Case {
        const char* name;
        Direction direction;
        float mover[4]; // open segment: start x, z, head x, z
        float wall[4];  // start x, z, end x, z
        bool wallOpen;  // the wall is the wall trail's open segment
        bool crash;
    };
    const Case cases[] = {
        // Toward +x along z = 0, wall at x = 100 from z = -50 to 50.
        {"head at 60", 1, {0, 0, 60, 0}, {100, -50, 100, 50}, false, false},
        {"head past 60", 1, {0, 0, 60.01f, 0}, {100, -50, 100, 50}, false, true},
        {"wall drawn the other way", 1, {0, 0, 61, 0}, {100, 50, 100, -50}, false, true},
        {"wall ends on the line", 1, {0, 0, 61, 0}, {100, 0, 100, 50}, false, false},
        {"wall starts on the line", 1, {0, 0, 61, 0}, {100, -50, 100, 0}, false, false},
        {"wall drawn toward -z ends on the line",
         1,
         {0, 0, 61, 0},
         {100, 50, 100, 0},
         false,
         false},
        {"wall drawn toward -z starts on the line",
         1,
         {0, 0, 61, 0},
         {100, 0, 100, -50},
         false,
         false},
        {"wall beside the line", 1, {0, 0, 61, 0}, {100, 10, 100, 50}, false, false},
        {"wall behind the start", 1, {0, 0, 61, 0}, {-10, -50, -10, 50}, false, false},
        {"wall crossed in one long step", 1, {0, 0, 500, 0}, {100, -50, 100, 50}, false, true},
        {"open segment is no wall", 1, {0, 0, 61, 0}, {100, -50, 100, 50}, true, false},
        {"toward -x", 3, {200, 0, 139, 0}, {100, -50, 100, 50}, false, true},
        {"toward -x, head at 140", 3, {200, 0, 140, 0}, {100, -50, 100, 50}, false, false},
        {"zero length hits nothing", 1, {61, 0, 61, 0}, {100, -50, 100, 50}, false, false},
        // Toward -z and +z along x = 0, wall at z = -100 (or +100) from x = -50 to 50.
        {"toward -z", 0, {0, 0, 0, -61}, {-50, -100, 50, -100}, false, true},
        {"toward -z, head at -60", 0, {0, 0, 0, -60}, {-50, -100, 50, -100}, false, false},
        {"toward +z, wall drawn toward -x", 2, {0, 0, 0, 61}, {50, 100, -50, 100}, false, true},
        {"toward +z, wall starts on the line", 2, {0, 0, 0, 61}, {0, 100, 50, 100}, false, false},
        {"toward +z, wall ends on the line", 2, {0, 0, 0, 61}, {-50, 100, 0, 100}, false, false},
        {"toward -z, wall toward -x ends on the line",
         0,
         {0, 0, 0, -61},
         {50, -100, 0, -100},
         false,
         false},
        {"toward -z, wall toward -x starts on the line",
         0,
         {0, 0, 0, -61},
         {0, -100, -50, -100},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trail& mover = trails[0];
        Trail& wall = trails[1];
        // Walls along z have even indices, walls along x odd ones.
        const bool moverAlongX = c.direction == 1 || c.direction == 3;
        const int wallIndex = moverAlongX ? 0 : 1;
        wall.openIndex = c.wallOpen ? wallIndex : wallIndex + 1;
        setSegment(wall, wallIndex, c.wall[0], c.wall[1], c.wall[2], c.wall[3]);
        mover.openIndex = 0;
        setSegment(mover, 0, c.mover[0], c.mover[1], c.mover[2], c.mover[3]);
        uint8_t crashed = 0;
        testWallHits(mover, c.direction, wall, crashed);
        EXPECT_EQ(crashed, c.crash ? 1 : 0);
    }
}

TEST_F(CollisionTest, OnlyEverySetsTheFlag) {
    Trail& wall = trails[1];
    wall.openIndex = 1;
    setSegment(wall, 0, 100, -50, 100, 50);
    setSegment(trails[0], 0, 0, 0, 10, 0); // far from the wall
    uint8_t crashed = 1;
    testWallHits(trails[0], 1, wall, crashed);
    testBoundary(trails[0], 1, crashed);
    EXPECT_EQ(crashed, 1);
}

// A cycle's own trail through real turns: the segment just left and the one alongside after a
// U-turn are safe; turning back across its first wall is a crash.
TEST_F(CollisionTest, OwnTrailThroughTurns) {
    struct Case {
        Direction start;
        TurnSide side;
    };
    const Case cases[] = {
        {0, TurnSide::left}, {0, TurnSide::right}, {2, TurnSide::left}, {2, TurnSide::right}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start * 10 + (c.side == TurnSide::left ? 0 : 1));
        Trail& trail = trails[0];
        CycleState cycle{0, 10, 0, c.start * 90.0f};
        Direction direction = c.start;
        trail.openIndex = 0;
        trail.startX[0] = 0;
        trail.startZ[0] = 0;
        const float legs[3] = {1, 50, 0.5f};
        const uint8_t crashAfter[3] = {0, 0, 1};
        advanceCycle(cycle, trail, -100);
        for (int leg = 0; leg < 3; ++leg) {
            ASSERT_TRUE(turnCycle(cycle, trail, direction, c.side));
            advanceCycle(cycle, trail, -legs[leg]);
            uint8_t crashed = 0;
            testWallHits(trail, direction, trail, crashed);
            EXPECT_EQ(crashed, crashAfter[leg]) << "after turn " << leg + 1;
        }
    }
}

TEST_F(CollisionTest, BoundaryAheadOnly) {
    struct Case {
        Direction direction;
        float headX, headZ;
        bool crash;
    };
    const Case cases[] = {
        {0, 0, -1960.0f, false},       {0, 0, -1960.01f, true},
        {1, 1960.0f, 0, false},        {1, 1960.01f, 0, true},
        {2, 0, 1960.0f, false},        {2, 0, 1960.01f, true},
        {3, -1960.0f, 0, false},       {3, -1960.01f, 0, true},
        {0, 0, 1999.0f, false}, // the wall behind is never tested
        {1, -1999.0f, 1999.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.headX << " " << c.headZ);
        Trail& t = trails[0];
        t.openIndex = 3;
        setSegment(t, 3, 0, 0, c.headX, c.headZ);
        uint8_t crashed = 0;
        testBoundary(t, c.direction, crashed);
        EXPECT_EQ(crashed, c.crash ? 1 : 0);
    }
}

TEST_F(CollisionTest, HeadOnTheDeeperOneSurvives) {
    struct Case {
        const char* name;
        Direction directions[2];
        float open[2][4]; // each player's open segment: start x, z, head x, z
        uint8_t crashed[2];
    };
    // The z-traveller's look-ahead passes z = 0 by 30 units when its head is at 10 (or -10);
    // the x-traveller's passes x = 0 by 30 when its head is at -10 (or 10).
    const Case cases[] = {
        {"equal depths spare both", {0, 1}, {{0, 100, 0, 10}, {-100, 0, -10, 0}}, {0, 0}},
        {"z deeper: x crashes", {0, 1}, {{0, 100, 0, 5}, {-100, 0, -10, 0}}, {0, 1}},
        {"x deeper: z crashes", {0, 1}, {{0, 100, 0, 10}, {-100, 0, -5, 0}}, {1, 0}},
        {"roles swapped", {1, 0}, {{-100, 0, -10, 0}, {0, 100, 0, 5}}, {1, 0}},
        {"toward +z and -x", {2, 3}, {{0, -100, 0, -5}, {100, 0, 10, 0}}, {0, 1}},
        {"toward -z and -x", {0, 3}, {{0, 100, 0, 10}, {100, 0, 5, 0}}, {1, 0}},
        {"toward +z and +x", {2, 1}, {{0, -100, 0, -10}, {-100, 0, -10, 0}}, {0, 0}},
        {"not yet crossing", {0, 1}, {{0, 100, 0, 41}, {-100, 0, -10, 0}}, {0, 0}},
        {"x already past", {0, 1}, {{0, 100, 0, 10}, {10, 0, 50, 0}}, {0, 0}},
        {"same axis", {1, 3}, {{-100, 0, -10, 0}, {100, 0, 10, 0}}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Direction directions[2] = {c.directions[0], c.directions[1]};
        for (int p = 0; p < 2; ++p) {
            trails[p].openIndex = 0;
            setSegment(trails[p], 0, c.open[p][0], c.open[p][1], c.open[p][2], c.open[p][3]);
        }
        uint8_t crashed[2] = {0, 0};
        testHeadOn(trails, directions, crashed);
        EXPECT_EQ(crashed[0], c.crashed[0]);
        EXPECT_EQ(crashed[1], c.crashed[1]);
    }
}

} // namespace
