/*
 * Plays sounds through a fixed table of slots, each with room for one platform audio buffer, which
 * callers name by integer handle. The play, stop and setting calls look the buffer up through
 * bufferOf, so a bad handle and an emptied slot are treated alike. A slot may take a new sound
 * when inUse is 0, while buffer decides whether it can be heard. initSound comes first, as it
 * opens the audio device and clears the table; shutdownSound releases the buffers and closes the
 * device.
 */
#include "sound/voices.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/audio.h"

SoundSlot soundSlots[soundSlotCount];

namespace {

// Program start; soundFirstInit is cleared by the first initSound, the log set by the replay.
struct VoiceTable {
    int soundFirstInit = 1;
    bool mixerReady = false;
    // Not owned: the vector must outlive the recording, so pass null to recordVoiceOperations
    // before destroying it.
    std::vector<VoiceOperation>* log = nullptr;
};
VoiceTable voiceTable;

// The slot a handle names, or null: a handle the table does not hold never indexes it.
SoundSlot* slotOf(int handle) {
    if (handle < 0 || handle >= soundSlotCount) {
        return nullptr;
    }
    return &soundSlots[handle];
}

platform::AudioBuffer* bufferOf(int handle) {
    SoundSlot* slot = slotOf(handle);
    return slot ? slot->buffer : nullptr;
}

void logOperation(int handle, bool play, int looping) {
    if (voiceTable.log != nullptr) {
        voiceTable.log->push_back({handle, play, looping});
    }
}

// Stop and rewind, so that the next play starts the sound from its beginning.
void haltVoice(int handle) {
    platform::AudioBuffer* buffer = bufferOf(handle);
    if (buffer == nullptr) {
        return;
    }
    platform::stopAudio(buffer);
    platform::setAudioPosition(buffer, 0);
}

void releaseVoice(int handle) {
    haltVoice(handle);
    SoundSlot* slot = slotOf(handle);
    if (slot != nullptr && slot->buffer != nullptr) {
        platform::releaseAudioBuffer(slot->buffer);
        // Cleared so that a second release or a later play finds no buffer to touch.
        slot->buffer = nullptr;
    }
}

} // namespace

// Only the first call opens the audio device, and 0 means that this attempt failed; the slots are
// emptied either way. Handles from before the call no longer name a sound.
int initSound() {
    int result = 1;
    if (voiceTable.soundFirstInit == 1) {
        voiceTable.soundFirstInit = 0;
        voiceTable.mixerReady = platform::openAudio();
        if (!voiceTable.mixerReady) {
            result = 0;
        }
    }
    for (int i = 0; i < soundSlotCount; ++i) {
        if (soundSlots[i].buffer != nullptr) {
            platform::stopAudio(soundSlots[i].buffer);
            platform::releaseAudioBuffer(soundSlots[i].buffer);
        }
        soundSlots[i] = SoundSlot{};
        soundSlots[i].index = i;
    }
    return result;
}

int duplicateSound(int handle) {
    SoundSlot* source = slotOf(handle);
    if (source == nullptr) {
        return -1;
    }
    for (int i = 0; i < soundSlotCount; ++i) {
        if (soundSlots[i].inUse != 0) {
            continue;
        }
        // The copy brings over inUse, sampleRate and dataBytes, but buffer must then be replaced,
        // or two slots would release the same one.
        soundSlots[i] = *source;
        soundSlots[i].buffer = platform::duplicateAudioBuffer(source->buffer);
        if (soundSlots[i].buffer == nullptr) {
            soundSlots[i].inUse = 0;
            soundSlots[i].index = i;
            return -1;
        }
        soundSlots[i].index = i;
        return i;
    }
    return -1;
}

// A voice without a buffer is still logged and returns 1; 0 means the platform refused to rewind
// or play.
int playSound(int handle, int looping) {
    logOperation(handle, true, looping);
    platform::AudioBuffer* buffer = bufferOf(handle);
    if (buffer == nullptr) {
        return 1;
    }
    if (!platform::setAudioPosition(buffer, 0)) {
        return 0;
    }
    // Bit 0 of the flags asks for a loop, as the game passes 1 for its engines.
    return platform::playAudio(buffer, (looping & 1) != 0) ? 1 : 0;
}

int stopSound(int handle) {
    logOperation(handle, false, 0);
    haltVoice(handle);
    return 1;
}

// Calls haltVoice directly, so unlike stopSound it adds nothing to the log.
int stopAllSounds() {
    for (int i = 0; i < soundSlotCount; ++i) {
        haltVoice(i);
    }
    return 1;
}

int releaseSound(int handle) {
    releaseVoice(handle);
    return 1;
}

int releaseAllSounds() {
    for (int i = 0; i < soundSlotCount; ++i) {
        releaseVoice(i);
    }
    return 1;
}

int setSoundVolume(int handle, int level) {
    platform::AudioBuffer* buffer = bufferOf(handle);
    if (buffer == nullptr) {
        return 0;
    }
    // Wide arithmetic: a wild level must be refused, not wrap round into a valid attenuation.
    int64_t attenuation = (static_cast<int64_t>(level) - 100) * 30;
    // Level 100 gives 0, 70 gives -900 and 0 gives -3000. A level of 100000000 gives 2999997000,
    // held here at 2147483647; a bare 32-bit cast would make it negative.
    attenuation = std::clamp<int64_t>(attenuation, std::numeric_limits<int32_t>::min(),
                                      std::numeric_limits<int32_t>::max());
    return platform::setAudioVolume(buffer, static_cast<int32_t>(attenuation)) ? 1 : 0;
}

int setSoundFrequency(int handle, int hertz) {
    platform::AudioBuffer* buffer = bufferOf(handle);
    // A negative rate would turn huge in the unsigned cast: -1 would become 4294967295.
    if (buffer == nullptr || hertz < 0) {
        return 0;
    }
    return platform::setAudioFrequency(buffer, static_cast<uint32_t>(hertz)) ? 1 : 0;
}

int setSoundPan(int handle, int pan) {
    platform::AudioBuffer* buffer = bufferOf(handle);
    if (buffer == nullptr) {
        return 0;
    }
    return platform::setAudioPan(buffer, pan) ? 1 : 0;
}

// Check for -1 before testing status bits: it has every bit set and would pass for playing.
int getSoundStatus(int handle) {
    platform::AudioBuffer* buffer = bufferOf(handle);
    if (buffer == nullptr) {
        return -1;
    }
    return static_cast<int>(platform::audioStatus(buffer));
}

int shutdownSound() {
    stopAllSounds();
    for (int i = 0; i < soundSlotCount; ++i) {
        if (soundSlots[i].buffer != nullptr) {
            platform::releaseAudioBuffer(soundSlots[i].buffer);
            soundSlots[i].buffer = nullptr;
        }
    }
    // Closed last, once the buffers are released, and only if openAudio succeeded.
    if (voiceTable.mixerReady) {
        platform::closeAudio();
    }
    return 1;
}

void recordVoiceOperations(std::vector<VoiceOperation>* log) {
    voiceTable.log = log;
}
