// Player 1: mouse turns with their edge latches, snap camera, mouse aim, zoom, the camera
// rotation and the eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/player_one.h"
#include "game/players.h"
#include "game/steering.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/input_control.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"
#include "tests/support/round_fixture.h"
#include "tests/support/sdl_taps.h"

namespace {

// Player 1's update alone.
class PlayerOneTest : public RoundInPlay {
  protected:
    // A million counts make a second, so the default frame lasts 10 ms. No device is read here: a
    // test fills inputState first.
    static void playFrame(int64_t counts = 10000) {
        platform::advanceScriptedClock(counts);
        updatePlayerOne(cameras[0], cycles[0]);
    }
};

TEST_F(PlayerOneTest, EachPressTurnsOnceHoweverLongHeld) {
    struct Case {
        int button;
        Direction direction;
        float heading;
    };
    // A turn steps the direction by one modulo 4: button 0 takes 0 to 3 and 90 off the heading,
    // button 1 takes 0 to 1 and adds 90.
    const Case cases[] = {{0, 3, -90.0f}, {1, 1, 90.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        SetUp();
        inputState.mouse.rgbButtons[c.button] = 0x80;
        for (int i = 0; i < 5; ++i) {
            playFrame();
        }
        EXPECT_EQ(trails[0].openIndex, 1);
        EXPECT_EQ(directions[0], c.direction);
        EXPECT_EQ(cycles[0].heading, c.heading);
        EXPECT_EQ(turnCues(11), 1);

        // The frame with the button up arms the latch; without it the next press would count as
        // the same hold. That press is 1, not 0x80: a non-zero value is enough.
        inputState.mouse.rgbButtons[c.button] = 0;
        playFrame();
        inputState.mouse.rgbButtons[c.button] = 1;
        playFrame();
        EXPECT_EQ(trails[0].openIndex, 2);
        EXPECT_EQ(turnCues(11), 2);
        EXPECT_EQ(turnCues(12), 0);
    }
}

// At 20 frames a second a click is easily shorter than a frame: pressed and released between
// two reads of the real mouse, it still turns the cycle, once.
TEST_F(PlayerOneTest, AClickShorterThanAFrameTurnsOnceAtTwentyFramesASecond) {
    platform::useSdlInput();
    ASSERT_EQ(initInput(), 1);
    ASSERT_EQ(initMouse(), 1);
    constexpr int64_t twentiethOfASecond = 50000;
    auto frame = [] {
        readMouse();
        playFrame(twentiethOfASecond);
    };
    frame();
    // Press and release both happen before the next read, when the button is already up; the click
    // has to survive until that read to turn the cycle.
    tapMouseButton(SDL_BUTTON_LEFT);
    frame();
    EXPECT_EQ(trails[0].openIndex, 1);
    EXPECT_EQ(directions[0], 3);
    frame();
    frame();
    EXPECT_EQ(trails[0].openIndex, 1) << "one click, one turn";
    tapMouseButton(SDL_BUTTON_RIGHT);
    frame();
    EXPECT_EQ(trails[0].openIndex, 2);
    EXPECT_EQ(directions[0], 0);
    EXPECT_EQ(turnCues(11), 2);
    releaseMouse();
    releaseInput();
}

TEST_F(PlayerOneTest, APressHeldThroughACrashTurnsOnceInTheNextRound) {
    // The press turns before the crash, so its latch is spent when the crash comes.
    inputState.mouse.rgbButtons[0] = 0x80;
    playFrame();
    ASSERT_EQ(trails[0].openIndex, 1);
    ASSERT_EQ(turnLatches[0].leftTurnArmed, 0);

    // Player 2 crashes, not player 1, yet player 1's update stops turning and arms the latch
    // although the button is still down.
    matchState.crashed[1] = 1;
    playFrame();
    playFrame();
    EXPECT_EQ(trails[0].openIndex, 1);
    EXPECT_EQ(turnLatches[0].leftTurnArmed, 1) << "the crash re-arms the latch";
    EXPECT_EQ(turnCues(11), 1);

    // The button is still down, so the armed latch gives one turn on the new round's first frame
    // and none on its second. The trail index starts again from 0, while the cue count runs on
    // from 1.
    resetRound();
    playFrame();
    playFrame();
    EXPECT_EQ(trails[0].openIndex, 1);
    EXPECT_EQ(turnCues(11), 2);
}

TEST_F(PlayerOneTest, SnapCameraSetsTheExactYawOfTheNewDirection) {
    struct Case {
        Direction from;
        int button;
        float yaw;
    };
    // From direction 0, button 1 leads to direction 1 and its 271 degrees, 4.7298 radians; from 3
    // it wraps to direction 0 and 1 degree.
    const Case cases[] = {
        {0, 1, 4.72984219f},   {1, 1, 3.15904593f}, {2, 1, 1.58824956f},
        {3, 1, 0.0174532924f}, {0, 0, 1.58824956f}, {1, 0, 0.0174532924f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.button);
        for (uint8_t snap : {uint8_t{1}, uint8_t{0}}) {
            SetUp();
            gameOptions.snapCamera[0] = snap;
            directions[0] = c.from;
            // No target equals 123, so finding it unchanged shows that a turn with the snap off
            // leaves the yaw alone.
            cameras[0].yaw = 123.0f;
            inputState.mouse.rgbButtons[c.button] = 1;
            turnPlayerOne(cameras[0], cycles[0]);
            EXPECT_EQ(cameras[0].yaw, snap == 1 ? c.yaw : 123.0f);
        }
    }
    // The targets are the travel directions plus 1 degree.
    const double degrees[4] = {1, 271, 181, 91};
    for (Direction d = 0; d < 4; ++d) {
        EXPECT_EQ(snapYawPlayerOne(d), radians(degrees[d]));
    }
}

TEST_F(PlayerOneTest, MouseAimsAtAFifthOfADegreePerCount) {
    // The round starts at yaw 1 and pitch -10 degrees. Five counts make 1 degree: right lowers the
    // yaw to 0, forward raises the pitch to -9.
    inputState.mouse.lX = 5;  // right
    inputState.mouse.lY = -5; // forward
    playFrame();
    EXPECT_NEAR(cameras[0].yaw, 0.0, 1e-7);
    EXPECT_NEAR(cameras[0].pitch, radians(-9), 1e-7);
    // Not scaled by the time step, and the yaw is never wrapped.
    inputState.mouse.lY = 0;
    // -5000 counts add 1000 degrees to a yaw of 0, although this frame is 50 times as long as the
    // one before.
    inputState.mouse.lX = -5000;
    playFrame(500000);
    EXPECT_NEAR(cameras[0].yaw, radians(1000), 1e-4);
    EXPECT_EQ(cameras[0].roll, 0.0f);
}

TEST_F(PlayerOneTest, PitchLimitsOfEveryCameraMode) {
    struct Case {
        float distance;
        double low, high; // degrees
    };
    const Case cases[] = {{0.0f, -15, 89}, {-100.0f, -89, 11}, {-500.0f, -89, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        gameOptions.cameraDistance[0] = c.distance;
        // 100000 counts are 20000 degrees, past either limit from any allowed pitch. The clamp
        // stores the limit itself, so the comparison can be exact.
        inputState.mouse.lY = -100000; // far forward: up
        playFrame();
        EXPECT_EQ(cameras[0].pitch, radians(c.high));
        inputState.mouse.lY = 100000;
        playFrame();
        EXPECT_EQ(cameras[0].pitch, radians(c.low));
    }
}

TEST_F(PlayerOneTest, SwitchingFromSkyCamToFirstPersonMovesTheLimits) {
    gameOptions.cameraDistance[0] = -500.0f;
    // 200 degrees a frame: -10 + 200 stops at 2 in the sky cam, and the next frame's 2 + 200 stops
    // at 89 in first person.
    inputState.mouse.lY = -1000;
    playFrame();
    EXPECT_EQ(cameras[0].pitch, radians(2));
    gameOptions.cameraDistance[0] = 0.0f;
    playFrame();
    EXPECT_EQ(cameras[0].pitch, radians(89));

    inputState.mouse.lY = 0;
    // -40 is allowed in the sky cam but lies below first person's -15, and the clamp applies even
    // with the mouse still.
    cameras[0].pitch = radians(-40);
    playFrame();
    EXPECT_EQ(cameras[0].pitch, radians(-15));
}

TEST_F(PlayerOneTest, ZoomReachesItsStopAndComesBackToExactlyFifty) {
    inputState.keys[keyNumPadPlus] = 0x80;
    int frames = 0;
    // Zooming narrows by 50 degrees a second, 0.5 a frame, so 45 degrees take about 90 frames. It
    // stops once the view is below 5, not at 5, and so can end up to a step lower, near 4.5. The
    // frame limit ends the loop should the view never get there.
    while (cameras[0].fieldOfView >= 5.0f && frames < 1000) {
        playFrame();
        ++frames;
    }
    EXPECT_NEAR(frames, 90, 1); // about 0.9 s at 10 ms a frame
    const float stop = cameras[0].fieldOfView;
    EXPECT_GT(stop, 4.4f);
    for (int i = 0; i < 10; ++i) {
        playFrame();
    }
    EXPECT_EQ(cameras[0].fieldOfView, stop);

    inputState.keys[keyNumPadPlus] = 0;
    for (int i = 0; i < 200; ++i) {
        playFrame(7000); // steps that overshoot 50
    }
    EXPECT_EQ(cameras[0].fieldOfView, 50.0f);
}

TEST_F(PlayerOneTest, ALongFrameWhileZoomingKeepsTheViewOpen) {
    inputState.keys[keyNumPadPlus] = 0x80;
    // A view of 5 or more still narrows by the whole step, down to a floor of 1 degree: 50 gives
    // 25, while 20 would give -5 and 5 would give -20, so both end at 1.
    for (const float start : {5.0f, 20.0f, 50.0f}) {
        cameras[0].fieldOfView = start;
        playFrame(500000); // a half-second stall would narrow by 25 degrees
        EXPECT_EQ(cameras[0].fieldOfView, std::max(start - 25.0f, 1.0f)) << start;
    }
}

TEST_F(PlayerOneTest, PauseSkipsTurnsAimAndZoomButKeepsTheCameraBuilt) {
    matchState.paused = 1;
    inputState.mouse.lX = 100;
    inputState.mouse.lY = 100;
    inputState.mouse.rgbButtons[0] = 0x80;
    inputState.keys[keyNumPadPlus] = 0x80;
    // A built matrix has 1 in this corner, so clearing it shows whether the paused frame rebuilt
    // the rotation.
    cameras[0].rotation[15] = 0.0f;
    playFrame(1000000);
    EXPECT_EQ(trails[0].openIndex, 0);
    EXPECT_EQ(cameras[0].yaw, radians(1));
    EXPECT_EQ(cameras[0].pitch, radians(-10));
    EXPECT_EQ(cameras[0].fieldOfView, 50.0f);
    EXPECT_EQ(cameras[0].rotation[15], 1.0f);
    EXPECT_FLOAT_EQ(cameras[0].eyeZ, 970.0f);
}

TEST_F(PlayerOneTest, RotationLooksAlongPitchAndYaw) {
    struct Case {
        double pitch, yaw; // degrees
    };
    const Case cases[] = {{0, 0}, {-10, 1}, {30, 90}, {-89, 271}, {45, -200}, {2, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw);
        CameraState camera = cameraAtStart;
        camera.pitch = radians(c.pitch);
        camera.yaw = radians(c.yaw);
        buildCameraRotation(camera);
        const float* m = camera.rotation;
        // The view direction R * (0, 0, -1) is minus the third column of R, read row by row.
        const double p = camera.pitch, y = camera.yaw;
        // For pitch 30 and yaw 90 the view direction is (-0.866, 0.5, 0): a positive pitch looks
        // up.
        EXPECT_NEAR(-m[2], -std::cos(p) * std::sin(y), 1e-6);
        EXPECT_NEAR(-m[6], std::sin(p), 1e-6);
        EXPECT_NEAR(-m[10], -std::cos(p) * std::cos(y), 1e-6);
        // A pure rotation: the rows are orthonormal.
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                const double dot =
                    m[4 * i] * m[4 * j] + m[4 * i + 1] * m[4 * j + 1] + m[4 * i + 2] * m[4 * j + 2];
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-6);
            }
        }
        for (int k : {3, 7, 11, 12, 13, 14}) {
            EXPECT_EQ(m[k], 0.0f);
        }
        EXPECT_EQ(m[15], 1.0f);
    }
}

TEST_F(PlayerOneTest, EyeSitsThirtyUnitsAheadAtTheCycleHeight) {
    // The x and z offsets by direction: 0 is -z, 1 is +x, 2 is +z and 3 is -x. For direction 1 the
    // eye lands at (130, 10, -200).
    const float offsets[4][2] = {{0, -30}, {30, 0}, {0, 30}, {-30, 0}};
    const CycleState cycle{100, 10, -200, 0};
    for (Direction d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        CameraState camera = cameraAtStart;
        placeCameraEye(camera, cycle, d);
        EXPECT_EQ(camera.eyeX, 100 + offsets[d][0]);
        EXPECT_EQ(camera.eyeY, 10.0f);
        EXPECT_EQ(camera.eyeZ, -200 + offsets[d][1]);
    }
}

TEST_F(PlayerOneTest, TwoThousandAlternatingPressesNeverOverrunTheTrail) {
    // The cycle stands still (the counter does not move), so no wall is ever hit.
    const Trail otherBefore = trails[1];
    for (int press = 0; press < 2000; ++press) {
        // The buttons alternate, so each one is up while the other is pressed, which arms its
        // latch for its next turn.
        inputState.mouse.rgbButtons[0] = press % 2 == 0 ? 0x80 : 0;
        inputState.mouse.rgbButtons[1] = press % 2 == 1 ? 0x80 : 0;
        playFrame(0);
    }
    // A crash would also stop the turning, and the count below would then prove nothing about the
    // capacity.
    ASSERT_EQ(matchState.crashed[0], 0);
    // The turns stop at the last slot, 999; the other 1001 presses make no wall and no cue.
    EXPECT_EQ(trails[0].openIndex, trailCapacity - 1);
    EXPECT_EQ(turnCues(11), trailCapacity - 1);
    EXPECT_EQ(cycles[0].heading, -90.0f); // 500 left and 499 right turns
    EXPECT_EQ(directions[0], 3);
    // The slot past each array's last is the first slot of the next one.
    EXPECT_EQ(trails[0].startZ[0], 1000.0f);
    EXPECT_EQ(trails[0].endX[0], -20.0f);
    EXPECT_EQ(trails[0].endZ[0], 1000.0f);
    EXPECT_EQ(std::memcmp(&trails[1], &otherBefore, sizeof(Trail)), 0);
}

} // namespace
