/*
 * Checks the mixer's levels, limits, timing, looping and resampling without a sound device. Time
 * passes only when a test mixes frames or advances the audio, so positions and sample values can
 * be predicted exactly or within a small tolerance. The fixture keeps the buffers its tests make,
 * releases them afterwards and expects none to be left alive. Mixed output alternates left and
 * right samples, so frame n sits at indexes 2n and 2n + 1.
 */
#include "platform/audio.h"
#include "platform/audio_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

using platform::AudioBuffer;

// Under the dummy driver a play must not open a real device: the mixer waits to be advanced.
TEST(AudioWithDummyDriver, PlaysWithoutDeviceAndEndsWhenAdvanced) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // 1103 samples at 11025 Hz last about 0.1 s, so advancing by 0.2 s runs past the end.
    AudioBuffer* b = platform::createAudioBuffer(1103, 11025);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(platform::playAudio(b, false));
    EXPECT_FALSE(platform::audioDeviceOpen());
    EXPECT_EQ(platform::audioStatus(b), platform::audioStatusPlaying);
    platform::advanceAudio(0.2);
    EXPECT_EQ(platform::audioStatus(b), 0u);
    platform::releaseAudioBuffer(b);
}

// Buffers listed in made are released in TearDown; a test that releases one itself must take it
// off the list first.
class Audio : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::useAudioWithoutDevice();
        // Set again for each test, because one of them lowers the limit to 1.
        platform::limitAudioBuffers(1024);
    }
    void TearDown() override {
        for (AudioBuffer* b : made) {
            platform::releaseAudioBuffer(b);
        }
        EXPECT_EQ(platform::liveAudioBuffers(), 0);
    }
    // A voice whose every sample is value.
    AudioBuffer* constant(uint32_t bytes, uint8_t value, uint32_t hertz = 11025) {
        // Samples are unsigned 8-bit with silence at 128, so 228 is +100 and 0 is -128. The checks
        // are EXPECT because ASSERT cannot be used in a function that returns a value.
        AudioBuffer* b = platform::createAudioBuffer(bytes, hertz);
        EXPECT_NE(b, nullptr);
        std::vector<uint8_t> samples(bytes, value);
        EXPECT_TRUE(platform::writeAudioBuffer(b, 0, samples.data(), bytes));
        made.push_back(b);
        return b;
    }
    std::vector<int16_t> mix(int frames) {
        std::vector<int16_t> out(2 * static_cast<size_t>(frames));
        platform::mixAudio(out.data(), frames);
        return out;
    }
    // Frames with sound on the left channel.
    static int soundingFrames(const std::vector<int16_t>& out) {
        int n = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            n += out[i] != 0;
        }
        return n;
    }
    std::vector<AudioBuffer*> made;
};

// Volume and pan are in hundredths of a decibel, so the gain is 10^(value / 2000): -600 gives
// 0.501187. A positive pan lowers the left channel, a negative one the right, and the volume is
// added to it. Volume -1000 with pan 1000 puts the left at -2000, a gain of 0.1 or 2560, and the
// right at -1000, which is 0.316228.
TEST_F(Audio, VolumeAndPanFollowTheDecibelLaw) {
    // Sample 228 is +100 steps: 25600 at full gain.
    struct Case {
        int32_t volume, pan;
        double left, right;
    };
    const Case cases[] = {
        {0, 0, 25600, 25600},
        {-600, 0, 25600 * 0.501187, 25600 * 0.501187},
        {0, 10000, 0, 25600},
        {0, -10000, 25600, 0},
        {0, 600, 25600 * 0.501187, 25600},
        {0, -2000, 25600, 2560},
        {-1000, 1000, 2560, 25600 * 0.316228},
        {-10000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
        AudioBuffer* b = constant(4000, 228);
        ASSERT_TRUE(platform::setAudioVolume(b, c.volume));
        ASSERT_TRUE(platform::setAudioPan(b, c.pan));
        ASSERT_TRUE(platform::playAudio(b, true));
        std::vector<int16_t> out = mix(64);
        // Indexes 100 and 101 are the left and right of frame 50.
        EXPECT_NEAR(out[100], c.left, 2.0);
        EXPECT_NEAR(out[101], c.right, 2.0);
        // The buffer lives until TearDown, so left playing it would be added to the next case's
        // mix.
        platform::stopAudio(b);
    }
}

// The refused values include those just past each end: 1 and -10001 for volume, 10001 either way
// for pan, 99 and 200001 for frequency. Position 64 is one past the last byte of a 64-byte buffer.
TEST_F(Audio, OutOfRangeSettingsAreRefusedAndKeepTheOldValue) {
    AudioBuffer* b = constant(64, 128);
    ASSERT_TRUE(platform::setAudioVolume(b, -300));
    ASSERT_TRUE(platform::setAudioPan(b, 500));
    ASSERT_TRUE(platform::setAudioFrequency(b, 8000));
    for (int32_t volume : {1, 3000, -10001, INT32_MIN}) {
        EXPECT_FALSE(platform::setAudioVolume(b, volume)) << volume;
    }
    for (int32_t pan : {10001, -10001, INT32_MAX}) {
        EXPECT_FALSE(platform::setAudioPan(b, pan)) << pan;
    }
    for (uint32_t hertz : {0u, 99u, 200001u, 0xFFFFFFFFu}) {
        EXPECT_FALSE(platform::setAudioFrequency(b, hertz)) << hertz;
    }
    EXPECT_FALSE(platform::setAudioPosition(b, 64));
    EXPECT_EQ(platform::audioVolume(b), -300);
    EXPECT_EQ(platform::audioPan(b), 500);
    EXPECT_EQ(platform::audioFrequency(b), 8000u);
    EXPECT_EQ(platform::audioPosition(b), 0u);
}

TEST_F(Audio, CreationAndWritesRefuseWhatDoesNotFit) {
    struct Case {
        uint32_t bytes, hertz;
    };
    for (Case c : {Case{0, 11025}, Case{3, 11025}, Case{platform::audioBufferMaxBytes + 1, 11025},
                   Case{100, 0}, Case{100, 200001}}) {
        EXPECT_EQ(platform::createAudioBuffer(c.bytes, c.hertz), nullptr) << c.bytes;
    }
    EXPECT_EQ(platform::liveAudioBuffers(), 0);

    AudioBuffer* b = constant(8, 128);
    uint8_t bytes[8] = {};
    // 4 + 5 is one byte more than the buffer's 8; the write of 4 below ends exactly at its end.
    EXPECT_FALSE(platform::writeAudioBuffer(b, 4, bytes, 5));
    // In 32 bits the sum comes to 1, which a plain comparison with the size would let through.
    EXPECT_FALSE(platform::writeAudioBuffer(b, 0xFFFFFFFFu, bytes, 2)); // offset + count wraps
    EXPECT_TRUE(platform::writeAudioBuffer(b, 4, bytes, 4));

    // The one live buffer already fills this limit, and a duplicate counts against it although it
    // shares its samples.
    platform::limitAudioBuffers(1);
    EXPECT_EQ(platform::createAudioBuffer(8, 11025), nullptr);
    EXPECT_EQ(platform::duplicateAudioBuffer(b), nullptr);
    EXPECT_EQ(platform::liveAudioBuffers(), 1);
}

TEST_F(Audio, PlaybackLengthFollowsTheFrequency) {
    const int rate = platform::audioOutputRate();
    for (uint32_t hertz : {11025u, 22050u, 8000u, 44100u}) {
        SCOPED_TRACE(hertz);
        AudioBuffer* b = constant(1000, 200, hertz);
        ASSERT_TRUE(platform::playAudio(b, false));
        // Long enough for the slowest case: 1000 samples at 8000 Hz take about 5513 frames at
        // 44100.
        std::vector<int16_t> out = mix(8000);
        EXPECT_NEAR(soundingFrames(out), 1000.0 * rate / hertz, 2.0);
        EXPECT_EQ(platform::audioStatus(b), 0u);
    }
}

TEST_F(Audio, LoopingRepeatsUntilStoppedAndStopKeepsThePosition) {
    // One sample at 11025 Hz lasts four output frames at 44100; the frame counts and positions
    // below rest on that ratio.
    AudioBuffer* b = constant(100, 200);
    ASSERT_TRUE(platform::playAudio(b, true));
    EXPECT_EQ(platform::audioStatus(b),
              platform::audioStatusPlaying | platform::audioStatusLooping);
    EXPECT_EQ(soundingFrames(mix(2000)), 2000); // five times round
    EXPECT_EQ(platform::audioPosition(b), 0u);  // 2000 frames are 500 samples
    mix(160);
    EXPECT_EQ(platform::audioPosition(b), 40u);
    ASSERT_TRUE(platform::stopAudio(b));
    EXPECT_EQ(platform::audioStatus(b), 0u);
    EXPECT_EQ(soundingFrames(mix(100)), 0);
    EXPECT_EQ(platform::audioPosition(b), 40u);
    // Playing again resumes at sample 40 instead of going back to the start.
    ASSERT_TRUE(platform::playAudio(b, false));
    EXPECT_EQ(soundingFrames(mix(1000)), 240); // the remaining 60 samples, then silence
}

// Sample 255 is +127 steps, or 32512, and two of them make 65024, which would wrap to -512 in 16
// bits. Two voices at 0 make -65536, which would wrap to 0.
TEST_F(Audio, LoudVoicesClipInsteadOfWrappingRound) {
    constant(400, 255);
    constant(400, 255);
    AudioBuffer* low1 = constant(400, 0);
    AudioBuffer* low2 = constant(400, 0);
    platform::playAudio(made[0], false);
    platform::playAudio(made[1], false);
    std::vector<int16_t> out = mix(16);
    EXPECT_EQ(out[20], 32767);
    EXPECT_EQ(out[21], 32767);
    // The loud voices must stop first, or they would nearly cancel the low ones.
    platform::stopAudio(made[0]);
    platform::stopAudio(made[1]);
    platform::playAudio(low1, false);
    platform::playAudio(low2, false);
    out = mix(16);
    EXPECT_EQ(out[20], -32768);
}

TEST_F(Audio, DuplicateSharesTheSamplesAndOutlivesTheOriginal) {
    AudioBuffer* original = constant(400, 128);
    platform::setAudioVolume(original, -600);
    platform::setAudioPan(original, -10000);
    platform::setAudioFrequency(original, 22050);
    platform::playAudio(original, true);
    // The duplicate takes over volume, pan and frequency but not the playing state: it starts out
    // stopped while the original loops.
    AudioBuffer* copy = platform::duplicateAudioBuffer(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(platform::audioStatus(copy), 0u);
    EXPECT_EQ(platform::audioVolume(copy), -600);
    EXPECT_EQ(platform::audioPan(copy), -10000);
    EXPECT_EQ(platform::audioFrequency(copy), 22050u);
    platform::stopAudio(original);

    // Samples written through the original sound through the duplicate, even once the original
    // is gone.
    std::vector<uint8_t> loud(400, 228);
    ASSERT_TRUE(platform::writeAudioBuffer(original, 0, loud.data(), 400));
    platform::releaseAudioBuffer(original);
    // The original is at the front of made and has just been released; leaving it there would make
    // TearDown release it a second time.
    made.erase(made.begin());
    made.push_back(copy);
    platform::setAudioVolume(copy, 0);
    platform::playAudio(copy, false);
    std::vector<int16_t> out = mix(8);
    // At 22050 Hz a sample lasts two frames, so index 8, the left of frame 4, is sample 2 at +100
    // steps. The right stays silent through the copied pan of -10000.
    EXPECT_EQ(out[8], 25600);
    EXPECT_EQ(out[9], 0);
}

TEST_F(Audio, AdvancingInShortStepsAddsUpExactly) {
    // 1378 samples at 11025 Hz are 5512 output frames; 1/128 s is 344.53125 frames.
    AudioBuffer* b = constant(1378, 200);
    ASSERT_TRUE(platform::playAudio(b, false));
    // Fifteen steps make about 5168 frames, short of the end, and the sixteenth brings 5512.5.
    // Were each step cut to 344 whole frames, sixteen would reach only 5504 and the voice would
    // still be playing.
    for (int i = 0; i < 15; ++i) {
        platform::advanceAudio(1.0 / 128);
    }
    EXPECT_EQ(platform::audioStatus(b), platform::audioStatusPlaying);
    platform::advanceAudio(1.0 / 128);
    EXPECT_EQ(platform::audioStatus(b), 0u);

    AudioBuffer* loop = constant(100, 200);
    ASSERT_TRUE(platform::playAudio(loop, true));
    // 3600 s at 11025 Hz are 39690000 samples, or 396900 turns of 100.
    platform::advanceAudio(3600.0);
    EXPECT_EQ(platform::audioStatus(loop),
              platform::audioStatusPlaying | platform::audioStatusLooping);
    // A negative or NaN time must leave the position where it was.
    platform::advanceAudio(-1.0);
    platform::advanceAudio(std::nan(""));
    EXPECT_EQ(platform::audioPosition(loop), 0u); // an hour is a whole number of turns
}

// In the looping case the last sample, 25600, leads back to the first, 12800, so the frame between
// them is 19200. The one-shot voice falls towards 0 there and gives 12800.
TEST_F(Audio, ResamplingInterpolatesBetweenNeighbouringSamples) {
    // At 22050 Hz into 44100 every other output frame falls half-way between two samples;
    // +100 steps is 25600 at full gain. A looping voice's last sample leads back to its first,
    // a one-shot voice's to silence.
    struct Case {
        bool looping;
        std::vector<uint8_t> samples;
        std::vector<int16_t> left; // the first frames of the left channel
    };
    const Case cases[] = {
        {false, {128, 128, 128, 228}, {0, 0, 0, 0, 0, 12800, 25600, 12800, 0, 0}},
        {true, {178, 128, 128, 228}, {12800, 6400, 0, 0, 0, 12800, 25600, 19200, 12800, 6400}},
    };
    // The expected frames hold only at this output rate, where each frame moves half a sample.
    ASSERT_EQ(platform::audioOutputRate(), 44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.looping ? "looping" : "once");
        const auto bytes = static_cast<uint32_t>(c.samples.size());
        AudioBuffer* b = platform::createAudioBuffer(bytes, 22050);
        ASSERT_NE(b, nullptr);
        // Listed before the next assertions, so that TearDown releases the buffer even if one of
        // them ends the test.
        made.push_back(b);
        ASSERT_TRUE(platform::writeAudioBuffer(b, 0, c.samples.data(), bytes));
        platform::setAudioVolume(b, 0);
        ASSERT_TRUE(platform::playAudio(b, c.looping));
        const std::vector<int16_t> out = mix(static_cast<int>(c.left.size()));
        std::vector<int16_t> left;
        for (size_t i = 0; i < out.size(); i += 2) {
            left.push_back(out[i]);
        }
        EXPECT_EQ(left, c.left);
        platform::stopAudio(b);
    }
}

} // namespace
