// For tests and tools: the mixer without a device, moved on and listened to by hand.
#pragma once
#include <cstdint>

namespace platform {

// From this call on no device is opened: the mixer runs only when advanced.
void useAudioWithoutDevice();
// Moves the voices on by the given seconds without a device, as the device would have played them.
void advanceAudio(double seconds);

// The output stream is interleaved stereo (left, right) signed 16-bit.
int audioOutputRate();                      // frames per second of the mixed stream
void mixAudio(int16_t* stereo, int frames); // mixes that many frames, advancing every voice
bool audioDeviceOpen();
int liveAudioBuffers();            // buffers created or duplicated and not yet released
void limitAudioBuffers(int count); // refuse creation and duplication beyond this many live

} // namespace platform
