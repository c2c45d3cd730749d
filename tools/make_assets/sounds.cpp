// The five sounds, synthesised sample by sample: the same bytes on every run, no randomness
// beyond a fixed-seed noise generator.
#include "tools/make_assets/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 11025; // the rate every voice is created with
constexpr double twoPi = 6.283185307179586;

using Wave = std::vector<double>; // samples in -1..1

// A fixed-seed generator, so that the crash's noise is the same on every run.
struct Noise {
    uint32_t state = 0x1234567u;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Scales the loudest sample to peak, so each sound uses the 8-bit range well.
void normalise(Wave& w, double peak) {
    double loudest = 0;
    for (double s : w) {
        loudest = std::max(loudest, std::fabs(s));
    }
    if (loudest > 0) {
        for (double& s : w) {
            s *= peak / loudest;
        }
    }
}

// Short fades at both ends keep a one-shot from clicking as it starts and stops.
void fadeEnds(Wave& w, int inSamples, int outSamples) {
    int n = static_cast<int>(w.size());
    for (int i = 0; i < inSamples && i < n; ++i) {
        w[i] *= static_cast<double>(i) / inSamples;
    }
    for (int i = 0; i < outSamples && i < n; ++i) {
        w[n - 1 - i] *= static_cast<double>(i) / outSamples;
    }
}

// A band-limited square (odd harmonics) at the given phase, harmonics kept below the ceiling.
double square(double phase, double hertz, double ceiling) {
    double s = 0;
    for (int k = 1; k * hertz < ceiling; k += 2) {
        s += std::sin(k * phase) / k;
    }
    return s * (4.0 / 3.14159265358979);
}

// Turn: a bright rising blip, a tenth of a second.
Wave turnSound() {
    int n = sampleRate / 10;
    Wave w(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double hertz = 900.0 + 700.0 * (1.0 - std::exp(-t / 0.02));
        phase += twoPi * hertz / sampleRate;
        double envelope = std::exp(-t / 0.035);
        w[i] = envelope * (0.6 * square(phase, hertz, 5000.0) + 0.4 * std::sin(2.0 * phase));
    }
    fadeEnds(w, 22, 110);
    normalise(w, 0.85);
    return w;
}

// Crash: a burst of noise that darkens as it dies, over a falling low thump; one second.
Wave crashSound() {
    int n = sampleRate;
    Wave w(n);
    Noise noise;
    double low = 0;
    double lower = 0;
    double thumpPhase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double cutoff = 200.0 + 3800.0 * std::exp(-t / 0.12);
        double a = 1.0 - std::exp(-twoPi * cutoff / sampleRate);
        low += a * (noise.next() - low);
        lower += a * (low - lower);
        double burst = lower * 1.6 * std::exp(-t / 0.28);
        double thumpHz = 38.0 + 90.0 * std::exp(-t / 0.08);
        thumpPhase += twoPi * thumpHz / sampleRate;
        double thump = std::sin(thumpPhase) * std::exp(-t / 0.3);
        w[i] = std::tanh(1.8 * (0.75 * burst + 0.8 * thump));
    }
    fadeEnds(w, 11, 550);
    normalise(w, 0.95);
    return w;
}

// Bounce: a springy falling "boing". The game plays it at 8000 Hz, so it is written for that
// rate: a quarter of a second as heard, repeating about four times a second.
Wave bounceSound() {
    constexpr int playRate = 8000;
    int n = playRate / 4;
    Wave w(n);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / playRate;
        double wobble = 1.0 + 0.12 * std::exp(-t / 0.08) * std::sin(twoPi * 22.0 * t);
        double hertz = (260.0 + 340.0 * std::exp(-t / 0.07)) * wobble;
        phase += twoPi * hertz / playRate;
        double envelope = (1.0 - std::exp(-t / 0.004)) * std::exp(-t / 0.09);
        w[i] = envelope *
               (std::sin(phase) + 0.3 * std::sin(2.0 * phase + 0.5) + 0.12 * std::sin(3.0 * phase));
    }
    fadeEnds(w, 8, 200);
    normalise(w, 0.9);
    return w;
}

// Engine: a buzzy low hum of one second that loops seamlessly, because every component (the
// 55 Hz saw, the 110 Hz pulse, the 6 Hz waver and the 4 Hz throb) completes a whole number of
// periods in it.
Wave engineSound() {
    int n = sampleRate;
    Wave w(n);
    constexpr double sawHz = 55.0;
    constexpr double pulseHz = 110.0;
    constexpr double waverHz = 6.0;
    constexpr double throbHz = 4.0;
    constexpr double duty = 0.3;
    for (int i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / sampleRate;
        double waver = 0.25 * std::sin(twoPi * waverHz * t);
        double saw = 0;
        for (int k = 1; k * sawHz < 3000.0; ++k) {
            double rolloff = 1.0 / (1.0 + std::pow(k * sawHz / 900.0, 2.0));
            saw += rolloff * std::sin(k * (twoPi * sawHz * t + waver)) / k;
        }
        double pulse = 0;
        for (int k = 1; k * pulseHz < 2500.0; ++k) {
            double rolloff = 1.0 / (1.0 + std::pow(k * pulseHz / 700.0, 2.0));
            pulse += rolloff * std::sin(k * 3.14159265358979 * duty) *
                     std::cos(k * (twoPi * pulseHz * t + 2.0 * waver)) / k;
        }
        double throb = 1.0 + 0.12 * std::sin(twoPi * throbHz * t);
        w[i] = throb * (0.7 * saw + 0.45 * pulse);
    }
    normalise(w, 0.8);
    return w;
}

// Win: a bright rising arpeggio that rings out into a major chord; under two seconds.
Wave winSound() {
    int n = sampleRate * 18 / 10;
    Wave w(n, 0.0);
    struct Note {
        double startSeconds;
        double hertz;
        double decaySeconds;
    };
    const Note notes[] = {
        {0.00, 523.25, 0.18},  {0.11, 659.26, 0.18},  {0.22, 783.99, 0.18},  {0.33, 1046.50, 0.20},
        {0.44, 1318.51, 0.20}, {0.55, 1567.98, 0.22}, {0.72, 1046.50, 0.55}, {0.72, 1318.51, 0.55},
        {0.72, 1567.98, 0.55}, {0.72, 2093.00, 0.45},
    };
    for (const Note& note : notes) {
        int start = static_cast<int>(note.startSeconds * sampleRate);
        double phase = 0;
        for (int i = start; i < n; ++i) {
            double t = static_cast<double>(i - start) / sampleRate;
            double vibrato = 1.0 + 0.004 * std::sin(twoPi * 5.5 * t) * (1.0 - std::exp(-t / 0.3));
            phase += twoPi * note.hertz * vibrato / sampleRate;
            double envelope = (1.0 - std::exp(-t / 0.004)) * std::exp(-t / note.decaySeconds);
            w[i] += envelope * (0.55 * square(phase, note.hertz, 5000.0) + 0.45 * std::sin(phase));
        }
    }
    fadeEnds(w, 11, 880);
    normalise(w, 0.85);
    return w;
}

void putU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

void putCode(std::vector<uint8_t>& out, const char* code) {
    out.insert(out.end(), code, code + 4);
}

// RIFF/WAVE, a 16-byte PCM format chunk, 8-bit unsigned mono samples.
int writeWav(const std::string& path, const Wave& wave) {
    auto dataBytes = static_cast<uint32_t>(wave.size());
    std::vector<uint8_t> out;
    putCode(out, "RIFF");
    putU32(out, 4 + (8 + 16) + (8 + dataBytes + (dataBytes & 1)));
    putCode(out, "WAVE");
    putCode(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1); // PCM
    putU16(out, 1); // mono
    putU32(out, sampleRate);
    putU32(out, sampleRate); // bytes per second
    putU16(out, 1);          // block align
    putU16(out, 8);          // bits per sample
    putCode(out, "data");
    putU32(out, dataBytes);
    for (double s : wave) {
        long v = std::lround(128.0 + 127.0 * std::clamp(s, -1.0, 1.0));
        out.push_back(static_cast<uint8_t>(std::clamp(v, 0L, 255L)));
    }
    if (dataBytes & 1) {
        out.push_back(128);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return -1;
    }
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : -1;
}

} // namespace

int writeSounds(const char* directory) {
    if (directory == nullptr) {
        return -1;
    }
    struct SoundFile {
        const char* name;
        Wave (*make)();
    };
    const SoundFile files[] = {
        {"turn2.WAV", turnSound},  {"boom2.WAV", crashSound}, {"bounce11.WAV", bounceSound},
        {"cyc4.WAV", engineSound}, {"inv1.WAV", winSound},
    };
    std::string folder = directory;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    for (const SoundFile& f : files) {
        if (writeWav(folder + f.name, f.make()) != 0) {
            return -1;
        }
    }
    return 0;
}
