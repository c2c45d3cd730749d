#include "sound/wav.h"

#include <cstdint>
#include <cstdlib>

#include "platform/audio.h"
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

int failLoad(platform::RiffFile* file) {
    platform::closeRiff(file);
    return -1;
}

} // namespace

int loadSound(const char* fileName) {
    int slot = firstFreeSlot();
    if (slot < 0) {
        return -1;
    }
    platform::RiffFile* file = platform::openRiff(fileName);
    if (file == nullptr) {
        return -1;
    }
    platform::RiffChunk form{};
    if (!platform::descendIntoForm(file, platform::riffCode("WAVE"), &form)) {
        return failLoad(file);
    }
    platform::RiffChunk formatChunk{};
    if (!platform::descendIntoChunk(file, form, platform::riffCode("fmt "), &formatChunk)) {
        return failLoad(file);
    }
    // A shorter chunk holds no full set of PCM format fields.
    if (formatChunk.size < 16) {
        return failLoad(file);
    }
    // The read runs on past a plain 16-byte chunk into whatever follows; those two bytes are
    // not used.
    uint8_t format[formatBytesRead];
    if (platform::readRiff(file, format, formatBytesRead) < formatBytesRead) {
        return failLoad(file);
    }
    if (platform::readU16(format) != formatPcm) {
        return failLoad(file);
    }
    uint32_t sampleRate = platform::readU32(format + 4);
    if (!platform::ascendFromChunk(file, formatChunk)) {
        return failLoad(file);
    }
    platform::RiffChunk dataChunk{};
    if (!platform::descendIntoChunk(file, form, platform::riffCode("data"), &dataChunk)) {
        return failLoad(file);
    }
    uint32_t dataBytes = dataChunk.size;
    if (dataBytes < platform::audioBufferMinBytes || dataBytes > platform::audioBufferMaxBytes) {
        return failLoad(file);
    }
    uint8_t* block = static_cast<uint8_t*>(std::malloc(dataBytes));
    if (block == nullptr) {
        return failLoad(file);
    }
    // A file cut short of its declared samples is refused rather than played with a silent tail.
    int64_t got = platform::readRiff(file, block, dataBytes);
    platform::closeRiff(file);
    if (got != static_cast<int64_t>(dataBytes)) {
        std::free(block);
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
