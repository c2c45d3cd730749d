#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/audio_backend.h"
#include "platform/audio_control.h"
#include "platform/backend.h"

namespace platform {

struct AudioBuffer {
    std::shared_ptr<std::vector<uint8_t>> samples; // shared with duplicates
    uint64_t position;                             // in 1/65536 of a sample
    uint32_t frequency;
    int32_t volume;
    int32_t pan;
    int32_t leftGain; // Q15, 32768 = full
    int32_t rightGain;
    bool playing;
    bool looping;
};

namespace {

constexpr int mixChunkFrames = 512;
constexpr int fractionBits = 16;

// The first is the one a program starts on.
const AudioBackend* const audioBackends[] = {&sdlAudioBackend, &devicelessAudioBackend};

// Program start; the device opens at the first play and closes at closeAudio.
struct AudioState {
    const AudioBackend* backend = audioBackends[0];
    std::vector<AudioBuffer*> buffers; // every live voice, mixed in creation order
    int bufferLimit = 1024;
    bool deviceTried = false; // a failed open is not retried every frame
    bool deviceOpen = false;
    int outputRate = defaultOutputRate;
    double pendingFrames = 0; // deviceless time not yet a whole frame
    int32_t accumulator[2 * mixChunkFrames];
};
AudioState audioState;

// Changes from the game's thread must not tear a mix in progress on the device's thread.
struct AudioLock {
    const AudioBackend* locked;
    AudioLock() : locked(audioState.deviceOpen ? audioState.backend : nullptr) {
        if (locked != nullptr) {
            locked->lock();
        }
    }
    ~AudioLock() {
        if (locked != nullptr) {
            locked->unlock();
        }
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

// Attenuation in hundredths of a decibel to a Q15 gain; -10000 and below is silence.
int32_t gainFor(int32_t attenuation) {
    if (attenuation <= audioVolumeSilent) {
        return 0;
    }
    if (attenuation >= 0) {
        return 32768;
    }
    return static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, attenuation / 2000.0)));
}

// A positive pan takes the left channel down by that many hundredths, a negative one the right.
void updateGains(AudioBuffer* b) {
    int32_t left = b->volume - std::max(b->pan, 0);
    int32_t right = b->volume + std::min(b->pan, 0);
    b->leftGain = gainFor(left);
    b->rightGain = gainFor(right);
}

// Source samples per output frame, in 1/65536 of a sample.
uint64_t voiceStep(const AudioBuffer* b) {
    return (static_cast<uint64_t>(b->frequency) << fractionBits) /
           static_cast<uint64_t>(audioState.outputRate);
}

// A voice that has run past its end wraps round when looping and otherwise falls silent,
// rewound, as a one-shot buffer does.
void settlePosition(AudioBuffer* b, uint64_t pos, uint64_t end) {
    if (pos >= end) {
        if (b->looping) {
            pos %= end;
        } else {
            b->playing = false;
            pos = 0;
        }
    }
    b->position = pos;
}

void mixVoice(AudioBuffer* b, int32_t* acc, int frames) {
    const std::vector<uint8_t>& data = *b->samples;
    const uint64_t length = data.size();
    const uint64_t end = length << fractionBits;
    const uint64_t step = voiceStep(b);
    const int32_t lg = b->leftGain;
    const int32_t rg = b->rightGain;
    uint64_t pos = b->position;
    for (int f = 0; f < frames; ++f) {
        if (pos >= end) {
            if (!b->looping) {
                // A one-shot voice falls silent at the end of its buffer, rewound.
                b->playing = false;
                pos = 0;
                break;
            }
            pos %= end;
        }
        uint64_t index = pos >> fractionBits;
        int32_t fraction = static_cast<int32_t>(pos & 0xFFFF);
        int32_t s0 = static_cast<int32_t>(data[index]) - 128;
        int32_t s1 = 0;
        if (index + 1 < length) {
            s1 = static_cast<int32_t>(data[index + 1]) - 128;
        } else if (b->looping) {
            s1 = static_cast<int32_t>(data[0]) - 128;
        }
        // Linear interpolation keeps the 11 kHz samples from buzzing at the output rate.
        int32_t v = s0 * 256 + (((s1 - s0) * fraction) >> 8);
        acc[2 * f] += (v * lg) >> 15;
        acc[2 * f + 1] += (v * rg) >> 15;
        pos += step;
    }
    settlePosition(b, pos, end);
}

// Moves a voice on by that many output frames without producing them; the same end and
// wrap-around as mixing, so the deviceless game sees voices end when they would have.
void advanceVoice(AudioBuffer* b, uint64_t frames) {
    const uint64_t end = static_cast<uint64_t>(b->samples->size()) << fractionBits;
    uint64_t pos = b->position + voiceStep(b) * frames;
    settlePosition(b, pos, end);
}

// Mixes without taking the lock: the device's callback already holds it.
void mixUnlocked(int16_t* out, int frames) {
    while (frames > 0) {
        int n = std::min(frames, mixChunkFrames);
        int32_t* acc = audioState.accumulator;
        std::memset(acc, 0, sizeof(int32_t) * 2 * static_cast<size_t>(n));
        for (AudioBuffer* b : audioState.buffers) {
            if (b->playing) {
                mixVoice(b, acc, n);
            }
        }
        for (int i = 0; i < 2 * n; ++i) {
            // Loud moments clip instead of wrapping round into a crackle.
            out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
        }
        out += 2 * n;
        frames -= n;
    }
}

// The first play opens the output; without one the mixer runs only when advanced, which keeps
// tests and replays deterministic.
void openDeviceOnce() {
    if (audioState.deviceTried) {
        return;
    }
    audioState.deviceTried = true;
    int rate = audioState.backend->openDevice();
    if (rate <= 0) {
        return;
    }
    audioState.outputRate = rate;
    audioState.deviceOpen = true;
    audioState.backend->startDevice();
}

bool isLive(const AudioBuffer* buffer) {
    return buffer != nullptr && std::find(audioState.buffers.begin(), audioState.buffers.end(),
                                          buffer) != audioState.buffers.end();
}

AudioBuffer* addBuffer(std::shared_ptr<std::vector<uint8_t>> samples, uint32_t hertz,
                       int32_t volume, int32_t pan) {
    AudioBuffer* b = new (std::nothrow) AudioBuffer{};
    if (b == nullptr) {
        return nullptr;
    }
    b->samples = std::move(samples);
    b->frequency = hertz;
    b->volume = volume;
    b->pan = pan;
    updateGains(b);
    try {
        AudioLock lock;
        audioState.buffers.push_back(b);
    } catch (const std::bad_alloc&) {
        delete b;
        return nullptr;
    }
    return b;
}

} // namespace

bool selectAudioBackend(const char* name) {
    const AudioBackend* backend = findBackend(audioBackends, name);
    if (backend == nullptr) {
        return false;
    }
    audioState.backend = backend;
    return true;
}

void mixForDevice(int16_t* stereo, int frames) {
    mixUnlocked(stereo, frames);
}

void useAudioWithoutDevice() {
    closeAudio();
    selectAudioBackend(devicelessAudioBackend.name);
}

void advanceAudio(double seconds) {
    if (audioState.deviceOpen || !(seconds > 0)) {
        return; // a device plays in real time by itself
    }
    // Whole frames only, the remainder carried, so that many short steps add up exactly.
    audioState.pendingFrames += std::min(seconds, 86400.0) * audioState.outputRate;
    double whole = std::floor(audioState.pendingFrames);
    audioState.pendingFrames -= whole;
    uint64_t frames = static_cast<uint64_t>(whole);
    for (AudioBuffer* b : audioState.buffers) {
        if (b->playing) {
            advanceVoice(b, frames);
        }
    }
}

bool openAudio() {
    return true;
}

void closeAudio() {
    audioState.backend->closeDevice();
    audioState.deviceOpen = false;
    audioState.deviceTried = false;
    audioState.outputRate = defaultOutputRate;
    audioState.pendingFrames = 0;
}

AudioBuffer* createAudioBuffer(uint32_t bytes, uint32_t hertz) {
    if (bytes < audioBufferMinBytes || bytes > audioBufferMaxBytes || hertz < audioFrequencyMin ||
        hertz > audioFrequencyMax ||
        static_cast<int>(audioState.buffers.size()) >= audioState.bufferLimit) {
        return nullptr;
    }
    std::shared_ptr<std::vector<uint8_t>> samples;
    try {
        samples = std::make_shared<std::vector<uint8_t>>(bytes, uint8_t{128});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return addBuffer(std::move(samples), hertz, 0, 0);
}

bool writeAudioBuffer(AudioBuffer* buffer, uint32_t offset, const uint8_t* samples,
                      uint32_t count) {
    if (buffer == nullptr || (samples == nullptr && count > 0)) {
        return false;
    }
    std::vector<uint8_t>& data = *buffer->samples;
    if (offset > data.size() || count > data.size() - offset) {
        return false;
    }
    AudioLock lock;
    if (count > 0) {
        std::memcpy(data.data() + offset, samples, count);
    }
    return true;
}

AudioBuffer* duplicateAudioBuffer(AudioBuffer* buffer) {
    if (!isLive(buffer) || static_cast<int>(audioState.buffers.size()) >= audioState.bufferLimit) {
        return nullptr;
    }
    return addBuffer(buffer->samples, buffer->frequency, buffer->volume, buffer->pan);
}

void releaseAudioBuffer(AudioBuffer* buffer) {
    if (buffer == nullptr) {
        return;
    }
    {
        AudioLock lock;
        auto it = std::find(audioState.buffers.begin(), audioState.buffers.end(), buffer);
        if (it == audioState.buffers.end()) {
            return; // released already: never free twice
        }
        audioState.buffers.erase(it);
    }
    delete buffer;
}

bool setAudioPosition(AudioBuffer* buffer, uint32_t position) {
    if (buffer == nullptr || position >= buffer->samples->size()) {
        return false;
    }
    AudioLock lock;
    buffer->position = static_cast<uint64_t>(position) << fractionBits;
    return true;
}

bool playAudio(AudioBuffer* buffer, bool looping) {
    if (buffer == nullptr) {
        return false;
    }
    openDeviceOnce();
    AudioLock lock;
    buffer->playing = true;
    buffer->looping = looping;
    return true;
}

bool stopAudio(AudioBuffer* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    AudioLock lock;
    buffer->playing = false;
    buffer->looping = false;
    return true;
}

bool setAudioVolume(AudioBuffer* buffer, int32_t volume) {
    if (buffer == nullptr || volume > 0 || volume < audioVolumeSilent) {
        return false;
    }
    AudioLock lock;
    buffer->volume = volume;
    updateGains(buffer);
    return true;
}

bool setAudioPan(AudioBuffer* buffer, int32_t pan) {
    if (buffer == nullptr || pan > -audioVolumeSilent || pan < audioVolumeSilent) {
        return false;
    }
    AudioLock lock;
    buffer->pan = pan;
    updateGains(buffer);
    return true;
}

bool setAudioFrequency(AudioBuffer* buffer, uint32_t hertz) {
    if (buffer == nullptr || hertz < audioFrequencyMin || hertz > audioFrequencyMax) {
        return false;
    }
    AudioLock lock;
    buffer->frequency = hertz;
    return true;
}

uint32_t audioStatus(const AudioBuffer* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    AudioLock lock;
    if (!buffer->playing) {
        return 0;
    }
    return audioStatusPlaying | (buffer->looping ? audioStatusLooping : 0);
}

uint32_t audioPosition(const AudioBuffer* buffer) {
    if (buffer == nullptr) {
        return 0;
    }
    AudioLock lock;
    return static_cast<uint32_t>(buffer->position >> fractionBits);
}

int32_t audioVolume(const AudioBuffer* buffer) {
    return buffer ? buffer->volume : 0;
}

int32_t audioPan(const AudioBuffer* buffer) {
    return buffer ? buffer->pan : 0;
}

uint32_t audioFrequency(const AudioBuffer* buffer) {
    return buffer ? buffer->frequency : 0;
}

int audioOutputRate() {
    return audioState.outputRate;
}

void mixAudio(int16_t* stereo, int frames) {
    if (stereo == nullptr || frames <= 0) {
        return;
    }
    AudioLock lock;
    mixUnlocked(stereo, frames);
}

bool audioDeviceOpen() {
    return audioState.deviceOpen;
}

int liveAudioBuffers() {
    return static_cast<int>(audioState.buffers.size());
}

void limitAudioBuffers(int count) {
    audioState.bufferLimit = std::max(count, 0);
}

} // namespace platform
