// The overlay stage of each view: the pause plaque, the blinking winner plaque in the winner's
// view only, and the two score digits, each at its size and place whatever the zoom.
#include "render/overlay.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/frame.h"
#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "image/bmp.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
#include "render/cycle_model.h"
#include "render/renderer.h"
#include "render/world_view.h"
#include "tests/support/program_start.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int rows = height / 2;

constexpr const char* digitFiles[10] = {"zero.bmp",  "one.bmp",  "two.bmp", "three.bmp",
                                        "four.bmp",  "five.bmp", "six.bmp", "seven.bmp",
                                        "eight.bmp", "nine.bmp"};
// Each digit image is a grey of its own, so the tint shows which one was drawn.
constexpr int digitLevel(int d) {
    return 20 + 20 * d;
}
constexpr int pausedLevel = 100;
constexpr int winnerLevel = 200;

void writeGreyImage(const fs::path& file, int level) {
    const auto grey = static_cast<uint8_t>(level);
    writeSolidImage(file, 8, {grey, grey, grey});
}

constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The pixel of view p that shows the overlay point (x, y): the plane lies 0.1 ahead under a
// 50 degree view.
std::array<int, 2> pixelOf(int p, double x, double y) {
    const double halfY = 0.1 * std::tan(25.0 * 3.14159265358979 / 180.0);
    const double halfX = halfY * width / rows;
    const int column = static_cast<int>(std::floor(width / 2.0 + x / halfX * width / 2.0));
    const int row =
        static_cast<int>(std::floor((p == 1 ? rows : 0) + rows / 2.0 + y / halfY * rows / 2.0));
    return {column, row};
}

class Overlay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        folder = freshTestFolder("overlay");
        // A black arena, so that every lit pixel belongs to the overlays.
        for (const char* file : {"grid.bmp", "characters.bmp", "crash.bmp", "crash2.bmp"}) {
            writeGreyImage(folder / file, 0);
        }
        for (int d = 0; d < 10; ++d) {
            writeGreyImage(folder / digitFiles[d], digitLevel(d));
        }
        writeGreyImage(folder / "paused.bmp", pausedLevel);
        writeGreyImage(folder / "winner.bmp", winnerLevel);

        home = fs::current_path();
        fs::current_path(folder);
        initRenderer();
        fs::current_path(home);
        buildCycleModels();
        resizeViewport(width, height);

        resetToProgramStart();
        matchState.resetRequested = 0;
        matchState.winCueArmed = 0;
        frameClock.stepMatch = 0.1f;
        // Both cycles off to the sides of both cameras, out of sight.
        const float side[2] = {-1900, 1900};
        for (int i = 0; i < 2; ++i) {
            cycles[i] = CycleState{side[i], 10, 0, 90};
            directions[i] = 1;
            trails[i].openIndex = 0;
            trails[i].startX[0] = trails[i].endX[0] = side[i];
            trails[i].startZ[0] = trails[i].endZ[0] = 0;
            cameras[i] = cameraAtStart;
            std::copy(std::begin(identity), std::end(identity), cameras[i].rotation);
            cameras[i].eyeY = 10;
        }
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(folder);
    }

    static void drawFrame() {
        beginFrameDrawing();
        drawBothViews();
        glFinish();
    }

    static std::array<int, 3> pixelAt(std::array<int, 2> at) {
        uint8_t rgb[3] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(at[0], at[1], 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }

    // The pixel as player p's colour would tint a grey of that level.
    static std::array<int, 3> tinted(int p, int level) {
        return p == 1 ? std::array<int, 3>{level, 0, 0} : std::array<int, 3>{0, 0, level};
    }

    platform::OffscreenGl gl{width, height};
    fs::path folder, home;
};

void expectNear(std::array<int, 3> actual, std::array<int, 3> expected) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 2) << "channel " << c;
    }
}

TEST_F(Overlay, StartShowsThePausePlaqueRedAboveAndBlueBelowWhateverTheZoom) {
    for (float fieldOfView : {50.0f, 5.0f}) {
        SCOPED_TRACE(fieldOfView);
        cameras[0].fieldOfView = fieldOfView;
        cameras[1].fieldOfView = fieldOfView;
        drawFrame();
        for (int p = 1; p <= 2; ++p) {
            SCOPED_TRACE(p);
            expectNear(pixelAt(pixelOf(p, 0, 0)), tinted(p, pausedLevel));
            // 0.08 by 0.03 on each side of the centre: lit just inside, dark just outside.
            const int channel = p == 1 ? 0 : 2;
            EXPECT_GT(pixelAt(pixelOf(p, 0.072, 0))[channel], 0);
            EXPECT_GT(pixelAt(pixelOf(p, -0.072, -0.027))[channel], 0);
            EXPECT_GT(pixelAt(pixelOf(p, 0, 0.027))[channel], 0);
            expectNear(pixelAt(pixelOf(p, 0.088, 0)), {0, 0, 0});
            expectNear(pixelAt(pixelOf(p, 0, -0.033)), {0, 0, 0});
        }
    }

    // The next view starts from what the overlay leaves.
    GLint value = 0;
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_PROJECTION);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(Overlay, ScoreShowsTensAndUnitsDigitsInThePlayersOwnView) {
    struct Case {
        int score;
        int tens, units; // digit drawn; -1 for none
    };
    const Case cases[] = {{0, 0, 0}, {7, 0, 7}, {10, 1, 0}, {11, 0, -1}};
    constexpr int count = 4;
    matchState.paused = 0;
    for (int k = 0; k < count; ++k) {
        // Each player holds a different score, and each view shows only its own player's.
        const Case* shown[2] = {&cases[k], &cases[(k + 1) % count]};
        SCOPED_TRACE(std::to_string(shown[0]->score) + " to " + std::to_string(shown[1]->score));
        matchState.score[0] = shown[0]->score;
        matchState.score[1] = shown[1]->score;
        drawFrame();
        for (int p = 1; p <= 2; ++p) {
            SCOPED_TRACE(p);
            const Case& c = *shown[p - 1];
            // The tens digit alone left of the overlap, the units digit alone right of it.
            expectNear(pixelAt(pixelOf(p, -0.0005, 0.04)), tinted(p, digitLevel(c.tens)));
            expectNear(pixelAt(pixelOf(p, 0.0055, 0.04)),
                       c.units < 0 ? std::array<int, 3>{0, 0, 0} : tinted(p, digitLevel(c.units)));
            // Each digit is 0.006 wide: dark just beyond the pair.
            expectNear(pixelAt(pixelOf(p, -0.004, 0.04)), {0, 0, 0});
            expectNear(pixelAt(pixelOf(p, 0.009, 0.04)), {0, 0, 0});
            // Nothing in the middle of the view.
            expectNear(pixelAt(pixelOf(p, 0, 0)), {0, 0, 0});
        }
    }
}

TEST_F(Overlay, WinnerPlaqueBlinksInTheWinnersViewOnlyAndYieldsToPause) {
    struct Case {
        uint8_t paused;
        float timer; // before the frame; the frame adds 3 x 0.1
        int upper;   // level of the centre of player 1's view
        int lower;   // and of player 2's
    };
    const Case cases[] = {
        {0, 0.8f, winnerLevel, 0}, // whole part 1: shown
        {0, 1.8f, 0, 0},           // whole part 2: hidden
        {1, 0.8f, pausedLevel, pausedLevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.paused) + " " + std::to_string(c.timer));
        matchState.paused = c.paused;
        matchState.won[0] = 1;
        matchState.winnerTimer = c.timer;
        matchState.winCueArmed = 1;
        drawFrame();
        EXPECT_FLOAT_EQ(matchState.winnerTimer, c.timer + 0.3f);
        EXPECT_EQ(matchState.winCueArmed, 0);
        expectNear(pixelAt(pixelOf(1, 0, 0)), tinted(1, c.upper));
        expectNear(pixelAt(pixelOf(2, 0, 0)), tinted(2, c.lower));
    }
}

// A network game draws one view over the whole window, nearer square than a half: the pause
// plaque shrinks to fit its width, and both players' scores show, each in its colour.
TEST_F(Overlay, TheOneViewOfANetworkGameFitsThePlaqueAndShowsBothScores) {
    viewPlacement.wholeWindow = 1;
    matchState.paused = 1;
    matchState.score[0] = 3;
    matchState.score[1] = 7;
    beginFrameDrawing();
    drawWorldView(1);
    drawPausePlaque(1);
    drawWinnerPlaqueAndScore(1);
    drawOtherScore(1);
    glFinish();
    viewPlacement.wholeWindow = 0;

    const double halfY = 0.1 * std::tan(25.0 * 3.14159265358979 / 180.0);
    const double halfX = halfY * width / height;
    auto at = [&](double x, double y) {
        return std::array<int, 2>{
            static_cast<int>(std::floor(width / 2.0 + x / halfX * width / 2.0)),
            static_cast<int>(std::floor(height / 2.0 + y / halfY * height / 2.0))};
    };
    expectNear(pixelAt(at(0, 0)), tinted(1, pausedLevel));
    // Lit almost to both sides, and not cut off by them.
    EXPECT_GT(pixelAt({width / 20, height / 2})[0], 0);
    EXPECT_GT(pixelAt({width - width / 20, height / 2})[0], 0);
    expectNear(pixelAt({1, height / 2}), {0, 0, 0});
    expectNear(pixelAt({width - 2, height / 2}), {0, 0, 0});
    // Player 1's score where a half view shows it, player 2's right of it.
    expectNear(pixelAt(at(-0.0005, 0.04)), tinted(1, digitLevel(0)));
    expectNear(pixelAt(at(0.0055, 0.04)), tinted(1, digitLevel(3)));
    expectNear(pixelAt(at(0.0165, 0.04)), tinted(2, digitLevel(0)));
    expectNear(pixelAt(at(0.0225, 0.04)), tinted(2, digitLevel(7)));
    expectNear(pixelAt(at(0.011, 0.04)), {0, 0, 0});
}

} // namespace
