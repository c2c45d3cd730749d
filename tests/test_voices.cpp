/*
 * Checks the voice functions on slots filled by hand, with no sound file involved. Each test puts
 * buffers straight into the shared soundSlots table, calls the functions by handle, then reads
 * their return values, the slot fields and the platform's view of the buffer. Sound is pulled only
 * when a test calls mix, so positions and lengths can be counted in output frames. The table, the
 * buffer limit and the operation log are global, so the fixture sets them up before each test and
 * puts them back after it, ending with a check that no buffer is still alive.
 */
#include "sound/voices.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_control.h"

namespace {

class Voices : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::useAudioWithoutDevice();
        platform::limitAudioBuffers(1024);
        initSound();
    }
    void TearDown() override {
        // The log goes first: a test hands over the address of a local vector, which is gone by
        // now, so a stop or release recorded below would write through a dangling pointer.
        recordVoiceOperations(nullptr);
        platform::limitAudioBuffers(1024);
        stopAllSounds();
        releaseAllSounds();
        shutdownSound();
        EXPECT_EQ(platform::liveAudioBuffers(), 0);
    }
    // Fills a slot as a load would: a voice whose every sample is value.
    static void putVoice(int slot, uint32_t bytes, uint8_t value) {
        // The buffer plays at 11025 while the slot notes 22050 below, so a test can tell the
        // slot's stored rate from the rate in use.
        platform::AudioBuffer* b = platform::createAudioBuffer(bytes, 11025);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(b, nullptr);
        std::vector<uint8_t> samples(bytes, value);
        platform::writeAudioBuffer(b, 0, samples.data(), bytes);
        // Overwrites the slot without releasing what it held, so the slot must have no buffer or
        // the old one leaks.
        soundSlots[slot] = {b, 1, 22050, bytes, slot};
    }
    static std::vector<int16_t> mix(int frames) {
        // Two values per frame, left then right.
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        platform::mixAudio(out.data(), frames);
        return out;
    }
    // Channel 0 is left and 1 is right. A sample byte of 128 is silence and mixes to 0, so voices
    // to be counted need another value.
    static int soundingFrames(const std::vector<int16_t>& out, int channel) {
        int n = 0;
        for (size_t i = channel; i < out.size(); i += 2) {
            n += out[i] != 0;
        }
        return n;
    }
};

TEST_F(Voices, HandlesWithoutBufferAnswerWithoutTouchingAnything) {
    putVoice(0, 100, 200);
    soundSlots[5].inUse = 1; // reserved but released: no buffer
    std::vector<VoiceOperation> log;
    recordVoiceOperations(&log);
    // Below the table, reserved without a buffer, free, and far out of range; the two extremes
    // would break index arithmetic done before the range check.
    for (int handle : {-1, 5, 7, 64, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(handle);
        // With no buffer behind the handle, play, stop and release still answer 1, the setters
        // answer 0, and status and duplicate answer -1.
        EXPECT_EQ(playSound(handle, 1), 1);
        EXPECT_EQ(stopSound(handle), 1);
        EXPECT_EQ(releaseSound(handle), 1);
        EXPECT_EQ(setSoundVolume(handle, 50), 0);
        EXPECT_EQ(setSoundFrequency(handle, 8000), 0);
        EXPECT_EQ(setSoundPan(handle, 10000), 0);
        EXPECT_EQ(getSoundStatus(handle), -1);
        EXPECT_EQ(duplicateSound(handle), -1);
    }
    EXPECT_EQ(platform::liveAudioBuffers(), 1);
    EXPECT_EQ(getSoundStatus(0), 0);
    EXPECT_EQ(soundSlots[1].inUse, 0); // no duplicate took a slot
    // The log keeps every play and stop as the caller gave it.
    ASSERT_EQ(log.size(), 14u);
    // Seven handles give two entries each, the play at an even index and the stop after it, so
    // entry 13 is the stop of the last handle. The other calls add no entry.
    EXPECT_EQ(log[0].handle, -1);
    EXPECT_TRUE(log[0].play);
    EXPECT_EQ(log[0].looping, 1);
    EXPECT_EQ(log[1].handle, -1);
    EXPECT_FALSE(log[1].play);
    EXPECT_EQ(log[13].handle, INT_MAX);
}

TEST_F(Voices, PlayRestartsFromTheStartAndStopRewinds) {
    putVoice(0, 1000, 200);
    ASSERT_EQ(playSound(0, 0), 1);
    EXPECT_EQ(getSoundStatus(0), statusPlaying);
    mix(2000); // half of the 4000 frames
    // Four output frames pass per sample byte, so 2000 frames move the position by 500.
    EXPECT_EQ(platform::audioPosition(soundSlots[0].buffer), 500u);

    // A second play restarts the one voice rather than layering a copy.
    ASSERT_EQ(playSound(0, 0), 1);
    // A voice that went on from byte 500 would sound for only 2000 frames; 4000 in a window of
    // 5000 proves a full restart, and an end without looping.
    std::vector<int16_t> out = mix(5000);
    EXPECT_EQ(soundingFrames(out, 0), 4000);
    // Unsigned 8-bit samples centre on 128 and are scaled to 16 bits: 200 becomes 72 * 256 =
    // 18432.
    EXPECT_EQ(out[0], (200 - 128) * 256);

    ASSERT_EQ(playSound(0, 1), 1);
    EXPECT_EQ(getSoundStatus(0), statusPlaying | statusLooping);
    // Moves the voice off its start, to about byte 150, so that the position of 0 after the stop
    // means something.
    mix(600);
    EXPECT_EQ(stopSound(0), 1);
    EXPECT_EQ(getSoundStatus(0), 0);
    EXPECT_EQ(platform::audioPosition(soundSlots[0].buffer), 0u);
    ASSERT_EQ(playSound(0, 0), 1);
    EXPECT_EQ(soundingFrames(mix(5000), 0), 4000);
}

TEST_F(Voices, VolumeLevelsTurnIntoAttenuationAndWildLevelsAreRefused) {
    putVoice(0, 100, 128);
    struct Case {
        int level;
        int result;
        int32_t volume; // after the call, starting from level 80 (-600)
    };
    // The accepted results follow (level - 100) * 30: level 50 gives -1500 and -233 gives -9990.
    // Level -234 would give -10020, past -10000, and 101 would rise above 0, so both are refused.
    // The extreme values would overflow an int in that product unless they are refused before it.
    const Case cases[] = {
        {100, 1, 0},        {90, 1, -300},          {50, 1, -1500},  {0, 1, -3000},
        {-233, 1, -9990},   {101, 0, -600},         {-234, 0, -600}, {INT_MAX, 0, -600},
        {INT_MIN, 0, -600}, {INT_MIN + 1, 0, -600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Each case starts from (80 - 100) * 30 = -600, so a refused level shows by leaving that
        // value in place.
        ASSERT_EQ(setSoundVolume(0, 80), 1);
        EXPECT_EQ(setSoundVolume(0, c.level), c.result);
        EXPECT_EQ(platform::audioVolume(soundSlots[0].buffer), c.volume);
    }
    EXPECT_EQ(setSoundFrequency(0, 0), 0);
    EXPECT_EQ(setSoundFrequency(0, -8000), 0);
    EXPECT_EQ(setSoundPan(0, 10001), 0);
    EXPECT_EQ(platform::audioFrequency(soundSlots[0].buffer), 11025u);
    EXPECT_EQ(platform::audioPan(soundSlots[0].buffer), 0);
}

TEST_F(Voices, PanPutsEachPlayerOnOneSpeaker) {
    struct Case {
        int pan;
        bool left, right;
    };
    for (Case c : {Case{10000, false, true}, Case{-10000, true, false}, Case{0, true, true}}) {
        SCOPED_TRACE(c.pan);
        putVoice(0, 400, 228);
        ASSERT_EQ(setSoundPan(0, c.pan), 1);
        playSound(0, 0);
        // 400 bytes at four frames each fill the 1600 frames exactly, so a speaker sounds for all
        // of them or none.
        std::vector<int16_t> out = mix(1600);
        EXPECT_EQ(soundingFrames(out, 0), c.left ? 1600 : 0);
        EXPECT_EQ(soundingFrames(out, 1), c.right ? 1600 : 0);
        releaseSound(0);
        // Release leaves the slot reserved; this resets it whole before the next case fills it
        // again.
        soundSlots[0] = SoundSlot{};
    }
}

TEST_F(Voices, FrequencySetsThePlaybackLength) {
    putVoice(0, 1000, 200);
    const double rate = platform::audioOutputRate();
    for (int hertz : {11025, 8000, 22050}) {
        SCOPED_TRACE(hertz);
        ASSERT_EQ(setSoundFrequency(0, hertz), 1);
        playSound(0, 0);
        // At an output rate of 44100 the three rates last 4000, about 5512 and 2000 frames, all
        // inside the 8000 mixed, so the voice has ended before the next case. The tolerance covers
        // rounding at the end.
        EXPECT_NEAR(soundingFrames(mix(8000), 0), 1000 * rate / hertz, 2.0);
    }
}

TEST_F(Voices, DuplicatesTakeTheFirstFreeSlotUnlessRefused) {
    putVoice(0, 100, 200);
    soundSlots[1].inUse = 1; // reserved slots are skipped
    int copy = duplicateSound(0);
    ASSERT_EQ(copy, 2);
    EXPECT_EQ(soundSlots[2].index, 2);
    EXPECT_EQ(soundSlots[2].inUse, 1);
    // The copy takes the rate and size from its source, but has its own index and its own buffer.
    EXPECT_EQ(soundSlots[2].sampleRate, 22050u);
    EXPECT_EQ(soundSlots[2].dataBytes, 100u);
    EXPECT_NE(soundSlots[2].buffer, soundSlots[0].buffer);
    playSound(copy, 1);
    EXPECT_EQ(getSoundStatus(0), 0); // the two voices play apart

    // Refused by the mixer: the slot it chose stays free for the next taker.
    platform::limitAudioBuffers(platform::liveAudioBuffers());
    // The limit equals the number of live buffers, so one more cannot be created even though slot
    // 3 is free.
    EXPECT_EQ(duplicateSound(0), -1);
    EXPECT_EQ(soundSlots[3].inUse, 0);
    EXPECT_EQ(soundSlots[3].buffer, nullptr);
    EXPECT_EQ(soundSlots[3].index, 3);
    platform::limitAudioBuffers(1024);

    // Starting at 3 also shows that the refused duplicate did not use up that slot.
    for (int i = 3; i < soundSlotCount; ++i) {
        ASSERT_EQ(duplicateSound(0), i);
    }
    EXPECT_EQ(duplicateSound(0), -1); // the table is full
}

TEST_F(Voices, ReleaseKeepsTheSlotReservedAndInitSoundEmptiesTheTable) {
    putVoice(0, 100, 200);
    putVoice(1, 100, 200);
    playSound(1, 1);
    EXPECT_EQ(releaseSound(0), 1);
    EXPECT_EQ(soundSlots[0].buffer, nullptr);
    EXPECT_EQ(soundSlots[0].inUse, 1);
    // Slot 0 has no buffer but is still reserved, so the copy goes to slot 2. Two voices less one
    // released plus one copied leaves two buffers.
    EXPECT_EQ(duplicateSound(1), 2);
    EXPECT_EQ(platform::liveAudioBuffers(), 2);

    EXPECT_EQ(initSound(), 1);
    EXPECT_EQ(platform::liveAudioBuffers(), 0);
    for (int i = 0; i < soundSlotCount; ++i) {
        EXPECT_EQ(soundSlots[i].buffer, nullptr);
        EXPECT_EQ(soundSlots[i].inUse, 0);
        EXPECT_EQ(soundSlots[i].index, i);
    }
    putVoice(0, 100, 200);
    // Slot 1 was taken before initSound and is handed out again, so the reservations went with the
    // buffers.
    EXPECT_EQ(duplicateSound(0), 1);
}

TEST_F(Voices, ShutdownLeavesNoVoiceBehind) {
    putVoice(0, 100, 200);
    putVoice(3, 100, 200);
    playSound(3, 1);
    // TearDown stops, releases and shuts down once more after this, so those calls must also cope
    // with a system already shut down.
    EXPECT_EQ(shutdownSound(), 1);
    EXPECT_EQ(platform::liveAudioBuffers(), 0);
    EXPECT_EQ(soundSlots[0].buffer, nullptr);
    EXPECT_EQ(soundSlots[3].buffer, nullptr);
}

} // namespace
