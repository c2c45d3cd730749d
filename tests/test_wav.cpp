/*
 * Writes small WAV files built byte by byte into a test folder, loads them with loadSound and
 * checks the slot each one takes, the fields kept there and the first sample heard. Files with
 * unusual but valid layouts must load like a plain one; malformed files must give -1 and leave the
 * slot table and the count of live buffers as they were. The slot table is shared by all the
 * tests, and the tables of cases expect slot 0 to be free each time, so it is emptied between
 * tests and after each successful case.
 */
#include "sound/wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_control.h"
#include "sound/voices.h"
#include "tests/support/riff_bytes.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Bytes run from 100 to 149 and repeat. The first is 100, away from the silent 128, so a voice
// that starts at the wrong byte gives a different first level.
std::string samples(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>(100 + i % 50);
    }
    return s;
}

std::string plainWav(size_t n = 40, uint32_t rate = 11025) {
    return pcmWav(samples(n), rate);
}

class Wav : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::useAudioWithoutDevice();
        platform::limitAudioBuffers(1024);
        initSound();
        folder = freshTestFolder("wav");
    }
    void TearDown() override {
        platform::limitAudioBuffers(1024);
        releaseAllSounds();
        // Releasing the voices leaves their slots reserved, and one test reserves slots by hand;
        // initSound frees them all for the next test.
        initSound();
        EXPECT_EQ(platform::liveAudioBuffers(), 0);
        fs::remove_all(folder);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        fs::path p = folder / name;
        writeBytes(p, bytes);
        return p.string();
    }
    // The first output frame of a voice at full volume, centred: its first sample's level.
    static int16_t firstLevel(int handle) {
        // The mixer adds up whatever is playing, so no other voice may sound here. The stop
        // afterwards rewinds this one and keeps it out of the next measurement.
        playSound(handle, 0);
        int16_t out[2];
        platform::mixAudio(out, 1);
        stopSound(handle);
        return out[0];
    }
    fs::path folder;
};

TEST_F(Wav, LoadsTakeSlotsInOrderAndKeepTheirSamples) {
    std::string a = write("a.WAV", plainWav(40, 22050));
    // An odd length shows that the slot keeps the data size itself, 41, and not a padded 42.
    std::string b = write("b.WAV", plainWav(41));
    EXPECT_EQ(loadSound(a.c_str()), 0);
    EXPECT_EQ(loadSound(b.c_str()), 1);
    EXPECT_EQ(loadSound(a.c_str()), 2); // the same file twice: two voices
    EXPECT_NE(soundSlots[0].buffer, soundSlots[2].buffer);
    EXPECT_EQ(soundSlots[0].sampleRate, 22050u);
    EXPECT_EQ(soundSlots[0].dataBytes, 40u);
    EXPECT_EQ(soundSlots[1].dataBytes, 41u);
    EXPECT_EQ(soundSlots[2].inUse, 1);
    EXPECT_EQ(soundSlots[2].index, 2);
    // Whatever the file's rate, a voice starts at the fixed 11025 Hz until told otherwise.
    EXPECT_EQ(platform::audioFrequency(soundSlots[0].buffer), 11025u);
    EXPECT_EQ(firstLevel(0), (100 - 128) * 256);
    setSoundVolume(2, 50);
    EXPECT_EQ(platform::audioVolume(soundSlots[0].buffer), 0); // independent voices
}

TEST_F(Wav, ChunksAreFoundByIdWhateverComesBetween) {
    const std::string data = chunk("data", samples(8));
    const std::string fmt16 = chunk("fmt ", formatBody());
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the odd chunk case, junk starts at byte 12 and takes 8 + 3 bytes plus a pad, so the next
    // chunk is at 24; without the pad its id would be read one byte early, at 23. A complete form
    // of another type is stepped over. A form size beyond the end of the file is tolerated as long
    // as the chunks inside it are whole.
    const Case cases[] = {
        {"plain 16-byte format", riff("WAVE", fmt16 + data)},
        {"format with cbSize", riff("WAVE", chunk("fmt ", formatBody() + u16(0)) + data)},
        {"list chunk first",
         riff("WAVE", chunk("LIST", "INFOISFT" + u32(4) + "tool") + fmt16 + data)},
        {"odd chunk and its pad",
         riff("WAVE", chunk("junk", "abc") + fmt16 + chunk("fact", "x") + data)},
        {"16-bit stereo", riff("WAVE", chunk("fmt ", formatBody(1, 2, 44100, 16)) + data)},
        {"another form first",
         chunk("RIFF", "AVI " + chunk("junk", "zz")) + riff("WAVE", fmt16 + data)},
        {"trailing bytes", riff("WAVE", fmt16 + data) + "garbage"},
        {"form larger than the file", chunkSized("RIFF", 4000, "WAVE" + fmt16 + data)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("ok.WAV", c.bytes);
        ASSERT_EQ(loadSound(path.c_str()), 0);
        EXPECT_EQ(soundSlots[0].dataBytes, 8u);
        // Holds for the 16-bit stereo case too: its bytes are still played as 8-bit samples.
        EXPECT_EQ(firstLevel(0), (100 - 128) * 256);
        // Empties the table so that the next case gets slot 0 again.
        initSound();
    }
}

TEST_F(Wav, MalformedFilesFailCleanlyAndLeaveTheSlotFree) {
    const std::string fmt16 = chunk("fmt ", formatBody());
    const std::string data = chunk("data", samples(8));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The wrapping sizes aim at 32-bit sums: 0xFFFFFFF8 plus the 8-byte chunk header is 0, which
    // would leave a search standing on the same chunk for ever, and 0xFFFFFFFF plus an offset
    // looks small enough to fit. In the case of the format larger than its form, 20 bytes less 4
    // for WAVE leave 16, but the format chunk needs 8 + 16 = 24.
    const Case cases[] = {
        {"empty file", ""},
        {"cut inside the header", "RIFF" + u32(100)},
        {"not RIFF", "RIFX" + u32(36) + "WAVE" + fmt16 + data},
        {"not WAVE", riff("AVI ", fmt16 + data)},
        {"form too small for its type", chunkSized("RIFF", 2, "WAVE")},
        {"no format chunk", riff("WAVE", data)},
        {"format chunk too short", riff("WAVE", chunk("fmt ", formatBody().substr(0, 14)) + data)},
        {"format chunk ends the file", riff("WAVE", fmt16)},
        {"not PCM", riff("WAVE", chunk("fmt ", formatBody(3)) + data)},
        {"no data chunk", riff("WAVE", fmt16 + chunk("junk", "abcd"))},
        {"data before the format", riff("WAVE", data + fmt16)},
        {"data larger than the file", riff("WAVE", fmt16 + chunkSized("data", 100, samples(8)))},
        {"data size that wraps", riff("WAVE", fmt16 + chunkSized("data", 0xFFFFFFFF, samples(8)))},
        {"chunk size that wraps", riff("WAVE", chunkSized("LIST", 0xFFFFFFF8, "") + fmt16 + data)},
        {"format larger than its form", chunkSized("RIFF", 20, "WAVE" + fmt16 + data)},
        {"data of three bytes", riff("WAVE", fmt16 + chunk("data", samples(3)))},
        {"empty data", riff("WAVE", fmt16 + chunk("data", ""))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write("bad.WAV", c.bytes);
        // Nothing is reset between these cases, so a slot or buffer kept by one failure would also
        // show in the cases after it.
        EXPECT_EQ(loadSound(path.c_str()), -1);
        EXPECT_EQ(soundSlots[0].inUse, 0);
        EXPECT_EQ(soundSlots[0].buffer, nullptr);
        EXPECT_EQ(platform::liveAudioBuffers(), 0);
    }
    EXPECT_EQ(loadSound((folder / "missing.WAV").c_str()), -1);
    EXPECT_EQ(loadSound(folder.c_str()), -1); // a folder is no sound
    EXPECT_EQ(loadSound(nullptr), -1);
    // The slot a failure left free is the next load's.
    std::string good = write("good.WAV", plainWav());
    EXPECT_EQ(loadSound(good.c_str()), 0);
}

TEST_F(Wav, NoFreeSlotOrNoBufferGivesMinusOne) {
    std::string good = write("good.WAV", plainWav());
    // The file is good and a slot is free, so only the creation of the buffer can fail; the slot
    // must be given back.
    platform::limitAudioBuffers(0);
    EXPECT_EQ(loadSound(good.c_str()), -1);
    EXPECT_EQ(soundSlots[0].inUse, 0);
    EXPECT_EQ(soundSlots[0].buffer, nullptr);
    platform::limitAudioBuffers(1024);

    // Reserves the whole table without any buffers, so a buffer found afterwards can only come
    // from the refused load.
    for (int i = 0; i < soundSlotCount; ++i) {
        soundSlots[i].inUse = 1;
    }
    EXPECT_EQ(loadSound(good.c_str()), -1);
    for (int i = 0; i < soundSlotCount; ++i) {
        EXPECT_EQ(soundSlots[i].buffer, nullptr);
    }
}

} // namespace
