#include "sound/wav.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/audio.h"
#include "platform/data_files.h"
#include "platform/little_endian.h"
#include "platform/riff.h"
#include "sound/voices.h"

namespace {

constexpr uint16_t formatPcm = 1;
constexpr int formatBytesRead = 18; // the format fields with cbSize
// Every voice plays its bytes as 8-bit mono at this rate until its frequency is set.
constexpr uint32_t voiceFormatRate = 11025;

int firstFreeSlot() {
    for (int i = 0; i < soundSlotCount; ++i) {
        if (soundSlots[i].inUse == 0) {
            return i;
        }
    }
    return -1;
}

// The samples of one copy of the file, in a block to free with std::free, and their rate; null
// with the reason in why on any failure. The file is closed either way.
uint8_t* readSamples(platform::RiffFile* file, uint32_t& sampleRate, uint32_t& dataBytes,
                     const char*& why) {
    const auto fail = [&](const char* reason) -> uint8_t* {
        why = reason;
        platform::closeRiff(file);
        return nullptr;
    };
    if (platform::riffLength(file) == 0) {
        return fail("empty");
    }
    platform::RiffChunk form{};
    if (!platform::descendIntoForm(file, platform::riffCode("WAVE"), &form)) {
        return fail("not a WAV sound");
    }
    platform::RiffChunk formatChunk{};
    if (!platform::descendIntoChunk(file, form, platform::riffCode("fmt "), &formatChunk)) {
        return fail("a WAV sound without its format, or cut short");
    }
    // A shorter chunk holds no full set of PCM format fields.
    if (formatChunk.size < 16) {
        return fail("a WAV sound with a broken format");
    }
    // The read runs on past a plain 16-byte chunk into whatever follows; those two bytes are
    // not used.
    uint8_t format[formatBytesRead];
    if (platform::readRiff(file, format, formatBytesRead) < formatBytesRead) {
        return fail("cut short");
    }
    if (platform::readU16(format) != formatPcm) {
        return fail("a WAV sound of compressed samples, not plain PCM");
    }
    sampleRate = platform::readU32(format + 4);
    if (!platform::ascendFromChunk(file, formatChunk)) {
        return fail("cut short");
    }
    platform::RiffChunk dataChunk{};
    if (!platform::descendIntoChunk(file, form, platform::riffCode("data"), &dataChunk)) {
        return fail("a WAV sound without its samples, or cut short");
    }
    dataBytes = dataChunk.size;
    if (dataBytes < platform::audioBufferMinBytes || dataBytes > platform::audioBufferMaxBytes) {
        return fail("a WAV sound too short or too long to play");
    }
    uint8_t* block = static_cast<uint8_t*>(std::malloc(dataBytes));
    if (block == nullptr) {
        return fail("too large for the memory left");
    }
    // A file cut short of its declared samples is refused rather than played with a silent tail.
    int64_t got = platform::readRiff(file, block, dataBytes);
    platform::closeRiff(file);
    if (got != static_cast<int64_t>(dataBytes)) {
        std::free(block);
        why = "cut short";
        return nullptr;
    }
    return block;
}

} // namespace

int loadSound(const char* fileName) {
    int slot = firstFreeSlot();
    if (slot < 0) {
        return -1;
    }
    // The first copy whose samples read whole, through the folders the game's files are in.
    platform::DataFileSearch search{fileName};
    uint8_t* block = nullptr;
    uint32_t sampleRate = 0;
    uint32_t dataBytes = 0;
    while (std::FILE* stream = platform::openNextDataFile(search)) {
        const char* why = "not readable";
        platform::RiffFile* file = platform::openRiffOn(stream);
        block = file != nullptr ? readSamples(file, sampleRate, dataBytes, why) : nullptr;
        if (block != nullptr) {
            break;
        }
        platform::refuseDataFile(search, why);
    }
    platform::endDataFileSearch(search, block != nullptr);
    if (block == nullptr) {
        return -1;
    }

    SoundSlot& s = soundSlots[slot];
    s.buffer = platform::createAudioBuffer(dataBytes, voiceFormatRate);
    if (s.buffer == nullptr) {
        std::free(block);
        s.inUse = 0;
        return -1;
    }
    s.inUse = 1;
    if (!platform::writeAudioBuffer(s.buffer, 0, block, dataBytes)) {
        std::free(block);
        platform::releaseAudioBuffer(s.buffer);
        s.buffer = nullptr;
        s.inUse = 0;
        return -1;
    }
    std::free(block);
    s.sampleRate = sampleRate;
    s.dataBytes = dataBytes;
    s.index = slot;
    return slot;
}
