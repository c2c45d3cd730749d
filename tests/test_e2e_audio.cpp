// What the real game sends to a sound card: SDL's disk audio driver stands in for the card and
// writes every mixed sample to a file, in real time, while the game is played with X events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

constexpr int outputRate = 44100; // the mixer's stereo 16-bit stream

struct Stereo {
    std::vector<int16_t> left, right;
};

Stereo readStream(const std::string& path) {
    std::string bytes = xsession::readFile(path);
    Stereo s;
    size_t frames = bytes.size() / 4;
    s.left.resize(frames);
    s.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        int16_t lr[2];
        std::memcpy(lr, bytes.data() + i * 4, 4);
        s.left[i] = lr[0];
        s.right[i] = lr[1];
    }
    return s;
}

// Mean square of one channel, or of right minus left, over frames [from, to).
double power(const std::vector<int16_t>& a, const std::vector<int16_t>* minus, size_t from,
             size_t to) {
    double sum = 0;
    to = std::min(to, a.size());
    for (size_t i = from; i < to; ++i) {
        double v = a[i] - (minus != nullptr ? (*minus)[i] : 0);
        sum += v * v;
    }
    return to > from ? sum / static_cast<double>(to - from) : 0;
}

// The first block of 10 ms from `from` on in which the signal is louder than `level`.
size_t firstLoud(const Stereo& s, const std::vector<int16_t>* minus, const std::vector<int16_t>& a,
                 size_t from, double level) {
    constexpr size_t block = outputRate / 100;
    for (size_t i = from; i + block <= a.size(); i += block) {
        if (power(a, minus, i, i + block) > level) {
            return i;
        }
    }
    (void)s;
    return a.size();
}

} // namespace

TEST(EndToEndAudio, EnginesOnBothSpeakersAndPlayerOnesTurnOnTheRightOnly) {
    ASSERT_TRUE(e2e::startServerOnce()) << "Xvfb could not be started";
    const std::string stream = e2e::scratchFolder() + "/sound.raw";
    xsession::Process game;
    xsession::watchNewWindows();
    ASSERT_TRUE(xsession::startProcess(game, {requireEnv("LIGHTCYCLE_GAME")},
                                       e2e::generatedAssets(),
                                       {{"DISPLAY", e2e::server.name},
                                        {"SDL_VIDEODRIVER", ""},
                                        {"SDL_AUDIODRIVER", "disk"},
                                        {"SDL_DISKAUDIOFILE", stream}},
                                       e2e::scratchFolder() + "/audio-game.log"));
    std::string firstTitle;
    unsigned long window = xsession::waitForNewWindow("EventLoop", 20, firstTitle);
    ASSERT_NE(window, 0UL) << xsession::readFile(game.outputPath);
    const std::string w = std::to_string(window);
    auto tool = [&](std::vector<std::string> argv) {
        ASSERT_EQ(xsession::runTool(e2e::server, argv), 0) << argv[1];
    };

    xsession::sleepSeconds(1.0); // paused: silence
    tool({"xdotool", "key", "--window", w, "Escape"});
    xsession::sleepSeconds(1.5); // both engines
    tool({"xdotool", "mousedown", "--window", w, "1"});
    xsession::sleepSeconds(0.06);
    tool({"xdotool", "mouseup", "--window", w, "1"});
    xsession::sleepSeconds(1.0);
    e2e::pressQuitKey(window, "F1");
    ASSERT_EQ(xsession::waitForExit(game, 15), 0) << xsession::readFile(game.outputPath);

    Stereo s = readStream(stream);
    ASSERT_GT(s.left.size(), static_cast<size_t>(outputRate * 2)) << "too little sound written";
    // Paused at start: nothing sounds until ESC.
    const size_t enginesStart = firstLoud(s, nullptr, s.left, 0, 1000.0);
    ASSERT_LT(enginesStart, s.left.size()) << "the engines never started";
    EXPECT_GT(enginesStart, static_cast<size_t>(outputRate / 2)) << "sound before ESC";
    // Each engine is panned to its own side, the same loop at the same level: until a turn
    // the two channels carry the same samples.
    const size_t engineWindow = enginesStart + outputRate / 2;
    EXPECT_GT(power(s.right, nullptr, enginesStart, engineWindow), 1000.0);
    EXPECT_GT(power(s.left, nullptr, enginesStart, engineWindow), 1000.0);
    EXPECT_LT(power(s.right, &s.left, enginesStart, engineWindow), 50.0);
    // Player 1's turn blip is the first thing that sets the channels apart, and it is on the
    // right: the right channel grows louder while the left keeps only its engine.
    const size_t blip = firstLoud(s, &s.left, s.right, engineWindow, 1000.0);
    ASSERT_LT(blip, s.left.size()) << "no turn sound on one side only";
    const size_t blipEnd = blip + outputRate / 20;
    EXPECT_GT(power(s.right, nullptr, blip, blipEnd), 1.5 * power(s.left, nullptr, blip, blipEnd));
    EXPECT_NEAR(power(s.left, nullptr, blip, blipEnd),
                power(s.left, nullptr, enginesStart, engineWindow),
                0.5 * power(s.left, nullptr, enginesStart, engineWindow));
}
