#include <SDL.h>

#include <cstring>

#include "platform/audio_backend.h"

namespace platform {

namespace {

// Program start; the subsystem starts at the first play and stops at closeAudio.
struct SdlAudio {
    bool subsystemStarted = false;
    SDL_AudioDeviceID device = 0;
};
SdlAudio sdlAudio;

void deviceCallback(void*, Uint8* stream, int bytes) {
    mixForDevice(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

bool driverIsDummy() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") == 0;
}

// With SDL's dummy driver there is no device either: the mixer then runs only when advanced.
int openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    sdlAudio.subsystemStarted = true;
    if (driverIsDummy()) {
        return 0;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = defaultOutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = deviceCallback;
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        return 0;
    }
    sdlAudio.device = device;
    return obtained.freq > 0 ? obtained.freq : defaultOutputRate;
}

void startDevice() {
    SDL_PauseAudioDevice(sdlAudio.device, 0);
}

void closeDevice() {
    if (sdlAudio.device != 0) {
        SDL_CloseAudioDevice(sdlAudio.device);
        sdlAudio.device = 0;
    }
    if (sdlAudio.subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio.subsystemStarted = false;
    }
}

void lock() {
    SDL_LockAudioDevice(sdlAudio.device);
}

void unlock() {
    SDL_UnlockAudioDevice(sdlAudio.device);
}

} // namespace

const AudioBackend sdlAudioBackend{
    .name = "sdl",
    .openDevice = openDevice,
    .startDevice = startDevice,
    .closeDevice = closeDevice,
    .lock = lock,
    .unlock = unlock,
};

} // namespace platform
