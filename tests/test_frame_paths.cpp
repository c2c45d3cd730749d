// The frame's two paths: runFrame, whose timed steps sit between drawing calls, and
// runFrameWithoutDrawing, which runs the same steps in the same order with no GL context. Over a
// long game between two computer drivers, with crashes, explosions, sinking walls and a won
// match, both must leave the rules' state the same after every frame, and issue the same sound
// operations in the same order at the same volumes: all of a frame the replay's trace and a
// recording's check read. (The window's title, cursor and menu marks are the loop's, not the
// frame's: test_replay_drawing compares the tool's whole trace on both paths.)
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
#include "sound/sound_bank.h"
#include "sound/voices.h"
#include "tests/support/program_start.h"

namespace {

constexpr int64_t countsPerFrame = 16667; // 60 frames a second on the scripted clock
constexpr int frameLimit = 200000;        // about 55 minutes of game time

// The scripted counter runs on across both games: each is measured from its own start.
int64_t gameStartCount = 0;

uint64_t mix(uint64_t digest, uint32_t bits) {
    return (digest ^ bits) * 1099511628211ull;
}

// The frame's sound operations, in the order they were issued; emptied by each digest.
std::vector<VoiceOperation> voiceLog;

// The rules' own digest, on a copy measured from the game's start; the cameras, which the rules
// leave alone but both paths move the same; the frame's sound operations and the volumes.
uint64_t frameDigest() {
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
            digest = mix(digest, bits);
        }
    }
    for (const VoiceOperation& operation : voiceLog) {
        digest = mix(digest, static_cast<uint32_t>(operation.handle));
        digest = mix(digest, operation.play ? 1u : 0u);
        digest = mix(digest, static_cast<uint32_t>(operation.looping));
    }
    voiceLog.clear();
    const BankVolumes v = currentBankVolumes();
    const int levels[] = {v.engine[0], v.engine[1], v.crash[0], v.crash[1], v.bounce[0],
                          v.bounce[1], v.turn[0],   v.turn[1],  v.win};
    for (int level : levels) {
        digest = mix(digest, static_cast<uint32_t>(level));
    }
    return digest;
}

// What the game went through, so that the test knows it covered each sequence.
struct Seen {
    bool crash = false, explosion = false, sinking = false, win = false, nextMatch = false;
    bool plays = false, stops = false, volumesChanged = false;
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
    for (const VoiceOperation& operation : voiceLog) {
        seen.plays |= operation.play;
        seen.stops |= !operation.play;
    }
    const BankVolumes v = currentBankVolumes();
    seen.volumesChanged |=
        v.engine[0] != startVolumes.engine[0] || v.engine[1] != startVolumes.engine[1];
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

// Each player's camera mode changes now and then, as from the menu, which sets the volumes.
void chooseCameras(size_t frame) {
    for (int p = 0; p < 2; ++p) {
        const size_t mode = (frame / 700 + static_cast<size_t>(p)) % 3;
        gameOptions.cameraDistance[p] = cameraModeDistance[mode][p];
    }
}

} // namespace

TEST(FramePaths, DrawingAndDrawingFreeFramesLeaveTheSameStateAndSounds) {
    platform::useScriptedClock();
    platform::useScriptedInput(false);
    platform::useAudioWithoutDevice();
    initSound();
    initInput();
    initKeyboard();
    initMouse();
    initSoundBank();
    recordVoiceOperations(&voiceLog);

    // The drawing-free path first, before any GL context exists.
    startGame();
    std::vector<uint64_t> withoutDrawing;
    Seen seen;
    while (!seen.nextMatch && static_cast<int>(withoutDrawing.size()) < frameLimit) {
        platform::advanceScriptedClock(countsPerFrame);
        chooseCameras(withoutDrawing.size());
        runFrameWithoutDrawing();
        noteFrame(seen);
        withoutDrawing.push_back(frameDigest());
    }
    ASSERT_TRUE(seen.crash && seen.explosion && seen.sinking && seen.win && seen.nextMatch)
        << "the game did not get through a won match in " << withoutDrawing.size() << " frames";
    ASSERT_TRUE(seen.plays && seen.stops && seen.volumesChanged)
        << "sounds played " << seen.plays << ", stopped " << seen.stops << ", volumes changed "
        << seen.volumesChanged;

    platform::OffscreenGl gl(64, 48);
    ASSERT_TRUE(gl.ok());
    initRenderer();
    resizeViewport(64, 48);
    buildCycleModels();

    startGame();
    for (size_t f = 0; f < withoutDrawing.size(); ++f) {
        platform::advanceScriptedClock(countsPerFrame);
        chooseCameras(f);
        runFrame();
        ASSERT_EQ(frameDigest(), withoutDrawing[f])
            << "the paths part at frame " << f + 1 << ", score " << matchState.score[0] << ":"
            << matchState.score[1];
    }
    glFinish();
    recordVoiceOperations(nullptr);
}
