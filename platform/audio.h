// A software mixer of static 8-bit mono voices, on the sound device when there is one.
#pragma once
#include <cstdint>

namespace platform {

// One static buffer of unsigned 8-bit mono samples (128 is silence) with its own position,
// volume, pan and playback rate. Duplicates share the sample memory.
struct AudioBuffer;

constexpr uint32_t audioStatusPlaying = 0x1;
constexpr uint32_t audioStatusLooping = 0x4;

constexpr uint32_t audioBufferMinBytes = 4;          // smaller buffers are refused
constexpr uint32_t audioBufferMaxBytes = 0x0FFFFFFF; // larger buffers are refused
constexpr int32_t audioVolumeSilent = -10000;        // hundredths of a dB; also the pan limit
constexpr uint32_t audioFrequencyMin = 100;          // Hz
constexpr uint32_t audioFrequencyMax = 200000;       // Hz

bool openAudio();  // readies the mixer; the device itself opens at the first play
void closeAudio(); // closes the device; buffers still alive stay valid and fall silent

// Null when the size is out of range, the buffer limit is reached or memory runs out.
// The samples start silent (128); the voice is stopped at position 0, volume 0, pan 0.
AudioBuffer* createAudioBuffer(uint32_t bytes, uint32_t hertz);
// Copies count samples to offset; false (nothing written) when they would not fit.
bool writeAudioBuffer(AudioBuffer* buffer, uint32_t offset, const uint8_t* samples, uint32_t count);
// A second stopped voice over the same samples with the same volume, pan and rate; null on refusal.
AudioBuffer* duplicateAudioBuffer(AudioBuffer* buffer);
void releaseAudioBuffer(AudioBuffer* buffer); // the samples go when their last voice goes

bool setAudioPosition(AudioBuffer* buffer, uint32_t position); // in samples; false past the end
bool playAudio(AudioBuffer* buffer, bool looping);             // from the current position
bool stopAudio(AudioBuffer* buffer);                           // keeps the position
bool setAudioVolume(AudioBuffer* buffer, int32_t volume);      // hundredths of a dB, -10000..0
bool setAudioPan(AudioBuffer* buffer, int32_t pan);            // -10000 left .. 10000 right
bool setAudioFrequency(AudioBuffer* buffer, uint32_t hertz);   // playback rate, 100..200000
uint32_t audioStatus(const AudioBuffer* buffer);               // audioStatusPlaying | Looping

uint32_t audioPosition(const AudioBuffer* buffer); // the next sample to sound
int32_t audioVolume(const AudioBuffer* buffer);    // hundredths of a dB
int32_t audioPan(const AudioBuffer* buffer);
uint32_t audioFrequency(const AudioBuffer* buffer); // Hz

} // namespace platform
