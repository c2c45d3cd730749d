// A software mixer of static 8-bit mono voices, on an SDL audio device when there is one.
// The sound helper fills in the voice operations; the deviceless part below is fixed.
#pragma once
#include <cstdint>

namespace platform {

// From this call on no device is opened: the mixer runs only when advanced.
void useAudioWithoutDevice();
// Mixes the given seconds of sound without a device, as the device would have played them.
void advanceAudio(double seconds);

} // namespace platform
