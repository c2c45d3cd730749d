// The frame's two paths: runFrame, whose timed steps sit between drawing calls, and
// runFrameWithoutDrawing, which runs the same steps in the same order with no GL context. Over a
// long game between two computer drivers, with crashes, explosions, sinking walls and a won
// match, both must leave the rules' state the same after every frame.
#include "app/frame.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/camera.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/snapshot.h"
#include "game/steering.h"
#include "input/devices.h"
#include "platform/audio_control.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/gl_control.h"
#include "platform/input_control.h"
#include "render/cycle_model.h"
#include "render/renderer.h"
#include "sound/voices.h"
#include "tests/support/program_start.h"

namespace {

constexpr int64_t countsPerFrame = 16667; // 60 frames a second on the scripted clock
constexpr int frameLimit = 200000;        // about 55 minutes of game time

// The scripted counter runs on across both games: each is measured from its own start.
int64_t gameStartCount = 0;

// The rules' own digest, on a copy measured from the game's start, and the cameras, which the
// rules leave alone but both paths move the same.
uint64_t rulesDigest() {
    static RulesSnapshot snapshot;
    saveRules(snapshot);
    snapshot.clock.lastCount -= gameStartCount;
    uint64_t digest = digestRules(snapshot);
    for (const CameraState& camera : cameras) {
        const float fields[] = {camera.eyeX, camera.eyeY, camera.eyeZ,       camera.pitch,
                                camera.yaw,  camera.roll, camera.fieldOfView};
        for (float f : fields) {
            uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            digest = (digest ^ bits) * 1099511628211ull;
        }
    }
    return digest;
}

// What the game went through, so that the test knows it covered each sequence.
struct Seen {
    bool crash = false, explosion = false, sinking = false, win = false, nextMatch = false;
};

void startGame() {
    resetToProgramStart();
    // As window creation does.
    frameClock.frequency = platform::queryPerformanceFrequency();
    gameStartCount = platform::queryPerformanceCounter();
    gameOptions.pointsToWin = 3;
    computerOptions.seed = 11;
    computerOptions.skill[0] = ComputerSkill::easy;
    computerOptions.skill[1] = ComputerSkill::easy;
    setComputerDrives(0, true);
    setComputerDrives(1, true);
    matchState.paused = 0; // the first frame still resets the round
}

void noteFrame(Seen& seen) {
    const MatchState& m = matchState;
    for (int i = 0; i < 2; ++i) {
        seen.crash |= m.crashed[i] == 1;
        seen.explosion |= m.explosionHalfWidth[i] > explosionHalfWidthAtStart;
        seen.sinking |= m.crashed[i] == 1 && m.wallHeight[i] < wallHeightAtRoundStart;
        seen.win |= m.won[i] == 1;
    }
    // Once a match was won, a round with both scores back at zero is the next match.
    seen.nextMatch |= seen.win && m.won[0] == 0 && m.won[1] == 0 && m.score[0] == 0 &&
                      m.score[1] == 0 && m.crashed[0] == 0 && m.crashed[1] == 0;
}

} // namespace

TEST(FramePaths, DrawingAndDrawingFreeFramesLeaveTheSameRulesState) {
    platform::useScriptedClock();
    platform::useScriptedInput(false);
    platform::useAudioWithoutDevice();
    initSound();
    initInput();
    initKeyboard();
    initMouse();

    // The drawing-free path first, before any GL context exists.
    startGame();
    std::vector<uint64_t> withoutDrawing;
    Seen seen;
    while (!seen.nextMatch && static_cast<int>(withoutDrawing.size()) < frameLimit) {
        platform::advanceScriptedClock(countsPerFrame);
        runFrameWithoutDrawing();
        withoutDrawing.push_back(rulesDigest());
        noteFrame(seen);
    }
    ASSERT_TRUE(seen.crash && seen.explosion && seen.sinking && seen.win && seen.nextMatch)
        << "the game did not get through a won match in " << withoutDrawing.size() << " frames";

    platform::OffscreenGl gl(64, 48);
    ASSERT_TRUE(gl.ok());
    initRenderer();
    resizeViewport(64, 48);
    buildCycleModels();

    startGame();
    for (size_t f = 0; f < withoutDrawing.size(); ++f) {
        platform::advanceScriptedClock(countsPerFrame);
        runFrame();
        ASSERT_EQ(rulesDigest(), withoutDrawing[f])
            << "the paths part at frame " << f + 1 << ", score " << matchState.score[0] << ":"
            << matchState.score[1];
    }
    glFinish();
}
