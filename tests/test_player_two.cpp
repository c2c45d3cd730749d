// Player 2: joystick and keyboard turns, stick and key aiming with keys overriding the stick,
// zoom, the mirrored limits and snap targets, and the head-on test in player 2's update.
#include <gtest/gtest.h>

#include <vector>

#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/player_two.h"
#include "game/players.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"
#include "tests/support/round_fixture.h"

namespace {

using PlayerTwoTest = RoundInPlay;

TEST_F(PlayerTwoTest, JoystickButtonsOrKeysTurnOncePerPress) {
    struct Case {
        const char* name;
        int joystickButton; // -1: none
        int key;            // 0: none
        Direction direction;
        float heading, yaw;
    };
    // Player 2 starts in direction 2 with heading 180. Button 0 or comma leads to direction 1,
    // heading 90 and a yaw of 91 degrees; button 1 or period to direction 3, heading 270 and 271
    // degrees. Button and key held together still make one turn.
    const Case cases[] = {
        {"button 0", 0, 0, 1, 90.0f, 1.58824956f},
        {"comma", -1, keyComma, 1, 90.0f, 1.58824956f},
        {"button 0 and comma", 0, keyComma, 1, 90.0f, 1.58824956f},
        {"button 1", 1, 0, 3, 270.0f, 4.72984219f},
        {"period", -1, keyPeriod, 3, 270.0f, 4.72984219f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto hold = [&](uint8_t value) {
            if (c.joystickButton >= 0) {
                inputState.joystick.rgbButtons[c.joystickButton] = value;
            }
            if (c.key != 0) {
                inputState.keys[c.key] = value;
            }
        };
        hold(0x80);
        for (int i = 0; i < 5; ++i) {
            playFrame();
        }
        EXPECT_EQ(trails[1].openIndex, 1);
        EXPECT_EQ(directions[1], c.direction);
        EXPECT_EQ(cycles[1].heading, c.heading);
        EXPECT_EQ(cameras[1].yaw, c.yaw);
        EXPECT_EQ(turnCues(12), 1);
        EXPECT_EQ(turnCues(11), 0);
        EXPECT_EQ(trails[0].openIndex, 0);

        hold(0);
        playFrame();
        hold(1);
        playFrame();
        EXPECT_EQ(trails[1].openIndex, 2);
    }
}

TEST_F(PlayerTwoTest, SnapTargetsAreMirrored) {
    // Each target is half a turn from player 1's for the same direction: 181 against 1 for
    // direction 0.
    const double degrees[4] = {181, 91, 1, 271};
    for (Direction d = 0; d < 4; ++d) {
        EXPECT_EQ(snapYawPlayerTwo(d), radians(degrees[d]));
    }
    gameOptions.snapCamera[1] = 0;
    cameras[1].yaw = 7.0f;
    // The turn from direction 2 to 3 would snap the yaw to 271 degrees; with the option off the 7
    // stays.
    inputState.keys[keyPeriod] = 1;
    turnPlayerTwo(cameras[1], cycles[1]);
    EXPECT_EQ(directions[1], 3);
    EXPECT_EQ(cameras[1].yaw, 7.0f);
}

TEST_F(PlayerTwoTest, StickAndKeysAimWithKeysOverridingTheirAxis) {
    struct Case {
        const char* name;
        int32_t lX, lY;
        std::vector<int> keys;
        float yawRate, pitchRate; // degrees per second
    };
    // One stick unit is 1 degree a second, with no dead zone: 3 off centre already turns the view.
    // Opposite keys do not cancel out: D wins over A, and S over W. A key replaces the stick on
    // its own axis only, so A leaves a stick pitch of 50 as it is.
    const Case cases[] = {
        {"stick full right", 256, 0, {}, -256, 0},
        {"stick forward", 0, -256, {}, 0, -256},
        {"stick slightly off centre", 3, -2, {}, -3, -2},
        {"A", 0, 0, {keyA}, 200, 0},
        {"D", 0, 0, {keyD}, -200, 0},
        {"A and D", 0, 0, {keyA, keyD}, -200, 0},
        {"W", 0, 0, {keyW}, 0, -100},
        {"S", 0, 0, {keyS}, 0, 100},
        {"W and S", 0, 0, {keyW, keyS}, 0, 100},
        {"A over the stick", 256, 0, {keyA}, 200, 0},
        {"A leaves the stick's pitch", 0, 50, {keyA}, 200, 50},
        {"W leaves the stick's yaw", -100, 256, {keyW}, 100, -100},
    };
    constexpr float dt = 0.01f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A key left down from the case before would override this one's stick.
        inputState = InputState{};
        inputState.joystick.lX = c.lX;
        inputState.joystick.lY = c.lY;
        for (int key : c.keys) {
            inputState.keys[key] = 0x80;
        }
        CameraState camera = cameraAtStart;
        camera.roll = 1.0f;
        aimPlayerTwo(camera, dt);
        // cameraAtStart has yaw and pitch 0, so the result is the rate times the step: A gives 200
        // * 0.01 = 2 degrees.
        EXPECT_NEAR(camera.yaw, dt * radians(c.yawRate), 1e-7);
        EXPECT_NEAR(camera.pitch, dt * radians(c.pitchRate), 1e-7);
        EXPECT_EQ(camera.roll, 0.0f);
    }
}

TEST_F(PlayerTwoTest, AimingUsesTheStepPlayerOneMeasured) {
    inputState.joystick.lX = 256;
    playFrame(500000);
    EXPECT_EQ(frameClock.stepPlayerTwo, 0.5f);
    // Full stick turns 256 degrees a second, so half a second takes the yaw from 1 to -127
    // degrees, unwrapped.
    EXPECT_NEAR(cameras[1].yaw, radians(1 - 128), 1e-6);

    matchState.paused = 1;
    const float yaw = cameras[1].yaw;
    // The stick is still full right, so the pause alone keeps the yaw where it was.
    playFrame(500000);
    EXPECT_EQ(cameras[1].yaw, yaw);
}

TEST_F(PlayerTwoTest, PitchLimitsOfEveryCameraModeMirrored) {
    struct Case {
        float distance;
        double low, high; // degrees; positive looks down
    };
    // Player 1's limits with their signs swapped: -15 to 89 becomes -89 to 15. The distances are
    // positive here.
    const Case cases[] = {{0.0f, -89, 15}, {100.0f, -11, 89}, {500.0f, -2, 89}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        gameOptions.cameraDistance[1] = c.distance;
        inputState = InputState{};
        inputState.keys[keyS] = 0x80;
        for (int i = 0; i < 3; ++i) {
            aimPlayerTwo(cameras[1], 1.0f);
        }
        EXPECT_EQ(cameras[1].pitch, radians(c.high));
        // S must be let go first, since it wins over W.
        inputState = InputState{};
        inputState.keys[keyW] = 0x80;
        // One step of 100 degrees is not always enough: at distance 0, W takes the pitch from 15
        // only to -85, and the second step reaches -89.
        for (int i = 0; i < 3; ++i) {
            aimPlayerTwo(cameras[1], 1.0f);
        }
        EXPECT_EQ(cameras[1].pitch, radians(c.low));
    }
}

TEST_F(PlayerTwoTest, SpaceOrJoystickButtonThreeZooms) {
    for (bool key : {true, false}) {
        SCOPED_TRACE(key);
        SetUp();
        if (key) {
            inputState.keys[keySpace] = 0x80;
        } else {
            inputState.joystick.rgbButtons[3] = 0x80;
        }
        for (int i = 0; i < 10; ++i) {
            playFrame();
        }
        // Ten frames of 10 ms at 50 degrees a second narrow the view by 5.
        EXPECT_NEAR(cameras[1].fieldOfView, 45.0f, 1e-4);
        EXPECT_EQ(cameras[0].fieldOfView, 50.0f);
        inputState = InputState{};
        for (int i = 0; i < 20; ++i) {
            playFrame();
        }
        EXPECT_EQ(cameras[1].fieldOfView, 50.0f);
    }
}

TEST_F(PlayerTwoTest, OnlyPlayerTwosUpdateTestsTheOpenWallsHeadOn) {
    // Player 1 toward -z has passed z = 0 deeper than player 2 toward +x has passed x = 0.
    cycles[0] = CycleState{0, 10, 5, 0};
    directions[0] = 0;
    trails[0].openIndex = 0;
    trails[0].startX[0] = 0;
    trails[0].startZ[0] = 100;
    cycles[1] = CycleState{-10, 10, 0, 90};
    directions[1] = 1;
    trails[1].openIndex = 0;
    trails[1].startX[0] = -100;
    trails[1].startZ[0] = 0;

    // No time passes, so neither cycle moves and both updates judge the same positions. They are
    // called one by one, not through playFrame, so that the flags can be checked between them.
    platform::advanceScriptedClock(0);
    updatePlayerOne(cameras[0], cycles[0]);
    EXPECT_EQ(matchState.crashed[0], 0);
    EXPECT_EQ(matchState.crashed[1], 0);
    updatePlayerTwo(cameras[1], cycles[1]);
    EXPECT_EQ(matchState.crashed[0], 0);
    EXPECT_EQ(matchState.crashed[1], 1);
}

} // namespace
