// A table of 64 voices; a voice handle is a slot number, -1 for none.
#pragma once
#include <cstdint>
#include <vector>

namespace platform {
struct AudioBuffer;
}

struct SoundSlot {
    platform::AudioBuffer* buffer; // null: the slot holds no sound
    int32_t inUse;
    uint32_t sampleRate; // from the file, for information
    uint32_t dataBytes;
    int32_t index;
};

constexpr int soundSlotCount = 64;

// All zero before the first initSound; every initSound empties it.
extern SoundSlot soundSlots[soundSlotCount];

constexpr int32_t statusPlaying = 0x1;
constexpr int32_t statusLooping = 0x4;

int initSound();
int duplicateSound(int handle);
// The looping argument of playSound.
constexpr int once = 0;
constexpr int looping = 1;

int playSound(int handle, int looping);
int stopSound(int handle);
int stopAllSounds();
int releaseSound(int handle);
int releaseAllSounds();
int setSoundVolume(int handle, int level); // level 0..100
int setSoundFrequency(int handle, int hertz);
int setSoundPan(int handle, int pan); // -10000 left .. 10000 right
int getSoundStatus(int handle);       // 0 silent; -1 no buffer
int shutdownSound();

// For the replay trace: every play and stop issued, in order, is appended while a log is set.
struct VoiceOperation {
    int handle;
    bool play; // false: stop
    int looping;
};
void recordVoiceOperations(std::vector<VoiceOperation>* log); // null stops recording
