/*
 * Runs the sound bank against audio without a device: each test writes small WAV files into a
 * fresh folder, loads the bank from there and reads the results back from the voices' buffers. The
 * bank, the sound slots and the game options are globals, so the fixture resets them before each
 * test. The files must exist and initSound must have run before initSoundBank is called. The tests
 * cover a full load, the volumes for each camera distance, and a load with files missing.
 */
#include "sound/sound_bank.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/camera_volumes.h"
#include "game/options.h"
#include "platform/audio.h"
#include "platform/audio_control.h"
#include "sound/voices.h"
#include "tests/support/program_start.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Five files give nine voices: four of them are loaded once per player, while inv1.WAV gives the
// single win voice.
const char* const bankFiles[] = {"turn2.WAV", "boom2.WAV", "bounce11.WAV", "cyc4.WAV", "inv1.WAV"};

// A tiny 8-bit mono sound; the bank does not care what it sounds like.
void writeWav(const fs::path& path) {
    // Every file gets the same bytes, so any difference in rate, level or side between voices
    // comes from the bank, not from the file.
    writeBytes(path, pcmWav({'\x80', '\xA0', '\xC8', '\xA0', '\x80', '\x60', '\x38', '\x60'}));
}

// The bank reads its files from the working directory, so each test runs in a folder of its own.
class Bank : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::useAudioWithoutDevice();
        resetToProgramStart();
        initSound();
        folder = freshTestFolder("bank");
        // Has to be read before the folder changes, or TearDown could not find its way back.
        previous = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        // Leave the folder before deleting it; some platforms refuse to remove the current
        // directory.
        fs::current_path(previous);
        fs::remove_all(folder);
        initSound();
    }
    void writeFiles(std::vector<const char*> names) {
        for (const char* name : names) {
            writeWav(folder / name);
        }
    }
    // The handle is used directly as an index, so it must not be the -1 of a voice that failed to
    // load.
    static int32_t volumeOf(int handle) { return platform::audioVolume(soundSlots[handle].buffer); }
    fs::path folder;
    fs::path previous;
};

TEST_F(Bank, NineVoicesInTableOrderWithTheirRateLevelAndSide) {
    writeFiles({std::begin(bankFiles), std::end(bankFiles)});
    initSoundBank();
    struct Row {
        int handle;
        int slot;
        uint32_t hertz;
        int32_t volume, pan;
    };
    // Player 0's four voices come first, panned to 10000, then player 1's at -10000, then the
    // centred win voice. Volumes are (level - 100) * 30, so level 80 gives -600 and level 70 gives
    // -900.
    const Row rows[] = {
        {soundBank.turn[0], 0, 11025, -600, 10000},
        {soundBank.crash[0], 1, 11025, -600, 10000},
        {soundBank.bounce[0], 2, 8000, 0, 10000},
        {soundBank.engine[0], 3, 11025, -900, 10000},
        {soundBank.turn[1], 4, 11025, -600, -10000},
        {soundBank.crash[1], 5, 11025, -600, -10000},
        {soundBank.bounce[1], 6, 8000, 0, -10000},
        {soundBank.engine[1], 7, 11025, -900, -10000},
        {soundBank.win, 8, 11025, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slot);
        // Stops the test on a mismatch, since the handle indexes soundSlots on the next line.
        ASSERT_EQ(r.handle, r.slot);
        platform::AudioBuffer* b = soundSlots[r.handle].buffer;
        EXPECT_EQ(platform::audioFrequency(b), r.hertz);
        EXPECT_EQ(platform::audioVolume(b), r.volume);
        EXPECT_EQ(platform::audioPan(b), r.pan);
    }
    // These are levels on the scale where 100 is full, not buffer volumes: the engine's 70 here is
    // the -900 above.
    BankVolumes v = currentBankVolumes();
    EXPECT_EQ(v.engine[0], 70);
    EXPECT_EQ(v.turn[1], 80);
    EXPECT_EQ(v.win, 100);
}

TEST_F(Bank, VolumesFollowEachPlayersCameraMode) {
    writeFiles({std::begin(bankFiles), std::end(bankFiles)});
    initSoundBank();
    struct Levels {
        int engine, crash, bounce, turn;
    };
    struct Case {
        float distance[2];
        Levels player[2]; // what each player's voices hold afterwards
    };
    // Player 0's distances are 0, -100 and -500 for these three modes, player 1's are 0, 100 and
    // 500.
    const Levels first{90, 100, 100, 100}, third{70, 80, 100, 80}, sky{50, 60, 70, 60};
    // Each case starts where the one before left off.
    const Case cases[] = {
        {{-100, 100}, {third, third}}, {{-500, 100}, {sky, third}}, {{-500, 0}, {sky, first}},
        {{0, 500}, {first, sky}},      {{-250, 7}, {first, sky}}, // no such camera: nothing changes
        {{100, -100}, {first, sky}}, // the other player's distances are no mode of this one
        {{-100, 100}, {third, third}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance[0] << " / " << c.distance[1]);
        gameOptions.cameraDistance[0] = c.distance[0];
        gameOptions.cameraDistance[1] = c.distance[1];
        applyCameraVolumes(gameOptions.cameraDistance);
        BankVolumes v = currentBankVolumes();
        for (int p = 0; p < 2; ++p) {
            const Levels& want = c.player[p];
            EXPECT_EQ(volumeOf(soundBank.engine[p]), (want.engine - 100) * 30);
            EXPECT_EQ(volumeOf(soundBank.crash[p]), (want.crash - 100) * 30);
            EXPECT_EQ(volumeOf(soundBank.bounce[p]), (want.bounce - 100) * 30);
            EXPECT_EQ(volumeOf(soundBank.turn[p]), (want.turn - 100) * 30);
            EXPECT_EQ(v.engine[p], want.engine);
            EXPECT_EQ(v.crash[p], want.crash);
            EXPECT_EQ(v.bounce[p], want.bounce);
            EXPECT_EQ(v.turn[p], want.turn);
        }
        // The win voice belongs to neither player, so no camera change may touch it.
        EXPECT_EQ(volumeOf(soundBank.win), 0);
        EXPECT_EQ(v.win, 100);
    }
    // Moves player 0 from third to sky and checks a literal value, (50 - 100) * 30 = -1500, rather
    // than the formula used in the loop.
    gameOptions.cameraDistance[0] = -500;
    applyCameraVolumes(gameOptions.cameraDistance);
    EXPECT_EQ(volumeOf(soundBank.engine[0]), -1500);
}

TEST_F(Bank, MissingFilesLeaveSilentVoices) {
    writeFiles({"turn2.WAV", "inv1.WAV"});
    initSoundBank();
    // A missing file takes no slot, so the voices that do load close up: win lands in slot 2
    // instead of 8.
    EXPECT_EQ(soundBank.turn[0], 0);
    EXPECT_EQ(soundBank.turn[1], 1);
    EXPECT_EQ(soundBank.win, 2);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(soundBank.crash[p], -1);
        EXPECT_EQ(soundBank.bounce[p], -1);
        EXPECT_EQ(soundBank.engine[p], -1);
    }
    // The side follows the player, not the slot number: slot 1 now holds player 1's turn voice.
    EXPECT_EQ(platform::audioPan(soundSlots[1].buffer), -10000);
    gameOptions.cameraDistance[0] = 0;
    // Must pass over the voices whose handle is -1 and still raise player 0's turn voice from
    // level 80 to 100, which is volume 0.
    applyCameraVolumes(gameOptions.cameraDistance);
    EXPECT_EQ(volumeOf(soundBank.turn[0]), 0);
    EXPECT_EQ(getSoundStatus(soundBank.engine[0]), -1);
    EXPECT_EQ(playSound(soundBank.engine[0], 1), 1);

    // Starts again with no files at all, so that not one voice can load.
    initSound();
    fs::remove(folder / "turn2.WAV");
    fs::remove(folder / "inv1.WAV");
    initSoundBank();
    const int handles[] = {soundBank.turn[0],   soundBank.turn[1],   soundBank.crash[0],
                           soundBank.crash[1],  soundBank.bounce[0], soundBank.bounce[1],
                           soundBank.engine[0], soundBank.engine[1], soundBank.win};
    for (int handle : handles) {
        EXPECT_EQ(handle, -1);
    }
    applyCameraVolumes(gameOptions.cameraDistance);
    // Zero also shows that the second initSound released the three buffers of the first load.
    EXPECT_EQ(platform::liveAudioBuffers(), 0);
}

} // namespace
