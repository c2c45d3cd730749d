#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/audio_backend.h"

namespace platform {

namespace {

// Program start; the subsystem starts at the first play and stops at closeAudio.
struct SdlAudio {
    bool subsystemStarted = false;
    SDL_AudioDeviceID device = 0;
    void* alsa = nullptr; // our hold on the ALSA library SDL loads, to keep it quiet
};
SdlAudio sdlAudio;

void deviceCallback(void*, Uint8* stream, int bytes) {
    mixForDevice(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

bool driverIsDummy() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") == 0;
}

// ALSA prints each failed open to the terminal (eight lines on a machine without sound) through
// its error handler. SDL loads the library at run time, so the handler is set on that same
// library, loaded here first; where there is no ALSA there is nothing to quieten.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void quietenAlsa(bool quiet) {
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if (quiet && sdlAudio.alsa == nullptr &&
        (asked == nullptr || std::strstr(asked, "alsa") != nullptr)) {
        sdlAudio.alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    }
    if (sdlAudio.alsa == nullptr) {
        return;
    }
    auto setHandler =
        reinterpret_cast<SetAlsaErrorHandler>(dlsym(sdlAudio.alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(quiet ? ignoreAlsaMessage : nullptr); // null restores ALSA's own
    }
    if (!quiet) {
        dlclose(sdlAudio.alsa);
        sdlAudio.alsa = nullptr;
    }
}

// The one line a player sees about sound: the game goes on silent.
void reportNoDevice() {
    std::fprintf(stderr, "no sound device: playing without sound (%s)\n", SDL_GetError());
}

// With SDL's dummy driver there is no device either: the mixer then runs only when advanced.
int openDevice() {
    quietenAlsa(true);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        reportNoDevice();
        quietenAlsa(false);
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
        reportNoDevice();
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
    quietenAlsa(false);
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
