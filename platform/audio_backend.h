// What an audio backend provides to the mixer; nothing outside platform/ includes this.
#pragma once
#include <cstdint>

namespace platform {

constexpr int defaultOutputRate = 44100; // frames per second when the device does not say

struct AudioBackend {
    const char* name;
    // Opens the output, paused; the frames per second it plays, or 0 when there is none.
    int (*openDevice)();
    void (*startDevice)(); // from now on the device pulls mixed frames by itself
    void (*closeDevice)(); // also when openDevice found no device
    // Holds off the device's mixing while the game changes a voice; only on an open device.
    void (*lock)();
    void (*unlock)();
};

extern const AudioBackend sdlAudioBackend;        // SDL's audio device
extern const AudioBackend devicelessAudioBackend; // no device: the mixer runs only when advanced

// Makes the named backend the one the next play opens; false when there is none by that name.
bool selectAudioBackend(const char* name);

// Mixes for the device, on its thread, which already holds the lock.
void mixForDevice(int16_t* stereo, int frames);

} // namespace platform
