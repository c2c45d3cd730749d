#include "platform/audio_backend.h"

namespace platform {

namespace {
int openDevice() {
    return 0; // never a device: voices move only when advanceAudio is called
}

void nothing() {}
} // namespace

const AudioBackend devicelessAudioBackend{
    .name = "deviceless",
    .openDevice = openDevice,
    .startDevice = nothing,
    .closeDevice = nothing,
    .lock = nothing,
    .unlock = nothing,
};

} // namespace platform
