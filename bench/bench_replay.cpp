// Verifying a recording: how many times faster lightcycle-replay checks a recorded game than it
// was played, and its peak resident memory. Goal: at least 100 times faster, at most 40 MiB.
//
// The recording is the game's own: `lightcycle --computer both --record FILE` as main starts it,
// run here in this process on a scripted clock for five minutes of play (the computer against
// itself, as a demo), at the 239 passes a second such a game ran at under Xvfb when the replay
// took 132 s to check it. LIGHTCYCLE_BENCH_SECONDS changes the five minutes and
// LIGHTCYCLE_BENCH_RATE the passes a second;
// LIGHTCYCLE_BENCH_RECORDING=FILE checks that recording instead (one made by the real game, say);
// LIGHTCYCLE_REPLAY_BEFORE=TOOL measures another build's replay tool on it too;
// LIGHTCYCLE_BENCH_KEEP=FILE keeps the demo there.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/record.h"
#include "app/window.h"
#include "input/devices.h"
#include "platform/audio_control.h"
#include "platform/clock_control.h"
#include "platform/gl_control.h"
#include "platform/input_control.h"
#include "platform/window.h"
#include "platform/window_control.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t countsPerSecond = 1000000000; // the game's counter: nanoseconds
constexpr double issuePassRate = 239.2;         // 71,759 passes in five minutes
constexpr int runs = 3;                         // the replay's figures are the median run's

std::string fromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The live game's passes: frames of uneven length about the mean, play from the second pass,
// F1 once the time is played.
struct Play {
    int64_t played = 0;          // counts so far
    int64_t end = 0;             // counts to play
    double rate = issuePassRate; // passes a second, on average
    uint32_t jitter = 12345;
    int pass = 0;
    bool quit = false;
};
Play play;

void arrive(platform::MessageId id, uintptr_t wParam) {
    platform::Message m{appContext.window, id, wParam, 0};
    recordArrival(m);
    platform::postMessage(m.window, m.id, m.wParam, m.lParam);
}

void playPass() {
    recordPassStart();
    ++play.pass;
    play.jitter = play.jitter * 1103515245u + 12345u;
    const auto mean = static_cast<int64_t>(static_cast<double>(countsPerSecond) / play.rate);
    const int64_t step = mean - mean / 4 + static_cast<int64_t>(play.jitter >> 8) % (mean / 2);
    platform::queueScriptedReadSteps(&step, 1);
    play.played += step;
    if (play.pass == 2) {
        arrive(platform::MessageId::keyDown, platform::virtualKeyEscape);
    }
    if (play.played >= play.end && !play.quit) {
        play.quit = true;
        arrive(platform::MessageId::keyDown, platform::virtualKeyF1);
    }
}

// The demo, written to path; false if the game did not run to its end.
bool recordDemo(const std::string& path, const std::string& assets, double seconds) {
    const std::string pathArgument = path;
    const char* argv[] = {"lightcycle", "--computer", "both", "--record", pathArgument.c_str()};
    if (readCommandLine(5, argv) != -1 || !startRecording(commandLine.recordPath)) {
        return false;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::useScriptedInput(false);
    platform::useScriptedClock();
    platform::setScriptedFrequency(countsPerSecond);
    platform::useAudioWithoutDevice();
    // The frames are the same drawn or not, and the recording with them (test_replay_drawing).
    platform::useContextsWithoutDrawing();
    platform::setPassHook(playPass);
    play.end = static_cast<int64_t>(seconds * static_cast<double>(countsPerSecond));
    const fs::path here = fs::current_path();
    fs::current_path(assets);
    const int exitCode = winMain();
    finishRecording();
    platform::closeWindowSystem();
    fs::current_path(here);
    return exitCode == 0 && play.quit;
}

// What a recording says of itself: the seconds its counter readings span, its passes.
struct Recorded {
    double seconds = 0;
    int64_t passes = 0;
};

Recorded readRecording(const std::string& path) {
    std::ifstream in(path);
    Recorded r;
    int64_t frequency = 0;
    int64_t counts = 0;
    for (std::string line; std::getline(in, line);) {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_object()) {
            continue;
        }
        if (j.contains("frequency")) {
            frequency = j["frequency"].get<int64_t>();
        }
        if (j.contains("end")) {
            r.passes = j["end"].value("passes", int64_t{0});
        }
        const int64_t repeat = j.value("repeat", int64_t{1});
        if (j.contains("counts")) {
            const nlohmann::json& c = j["counts"];
            for (const auto& step : c.is_array() ? c : nlohmann::json::array({c})) {
                counts += step.get<int64_t>() * repeat;
            }
        }
    }
    r.seconds = frequency > 0 ? static_cast<double>(counts) / static_cast<double>(frequency) : 0;
    return r;
}

struct Verified {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// The tool checks the recording in the assets' folder; its trace goes nowhere, as when a player
// checks a recording by the status.
Verified verify(const std::string& tool, const std::string& recording, const std::string& assets) {
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(assets.c_str()) != 0 || freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(126);
        }
        execl(tool.c_str(), tool.c_str(), recording.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    Verified v;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return v;
    }
    v.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    v.peakKiB = usage.ru_maxrss;
    v.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return v;
}

Verified medianOf(const std::string& tool, const std::string& recording, const std::string& assets,
                  int count) {
    std::vector<Verified> all;
    for (int i = 0; i < count; ++i) {
        all.push_back(verify(tool, recording, assets));
    }
    std::sort(all.begin(), all.end(),
              [](const Verified& a, const Verified& b) { return a.seconds < b.seconds; });
    return all[all.size() / 2];
}

bool report(const char* which, const Verified& v, const Recorded& r) {
    const double times = v.seconds > 0 ? r.seconds / v.seconds : 0;
    const double mib = static_cast<double>(v.peakKiB) / 1024.0;
    const bool holds = v.status == 0 && times >= 100 && mib <= 40;
    std::printf("%-7s %8.2f s  %7.0f passes/s  %6.1fx  %6.1f MiB  status %d  %s\n", which,
                v.seconds, static_cast<double>(r.passes) / std::max(v.seconds, 1e-9), times, mib,
                v.status, holds ? "holds" : "misses");
    return holds;
}

} // namespace

int main() {
    const fs::path work =
        fs::temp_directory_path() / ("lightcycle-bench-replay-" + std::to_string(getpid()));
    const std::string assets = (work / "assets").string();
    const std::string tool = fromEnv("LIGHTCYCLE_REPLAY", LIGHTCYCLE_REPLAY_PATH);
    const std::string assetsTool = fromEnv("LIGHTCYCLE_ASSETS_TOOL", LIGHTCYCLE_ASSETS_TOOL_PATH);
    fs::create_directories(work);
    if (std::system((assetsTool + " '" + assets + "' > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "bench_replay: no assets from %s\n", assetsTool.c_str());
        return 1;
    }
    std::string recording = fromEnv("LIGHTCYCLE_BENCH_RECORDING", "");
    if (recording.empty()) {
        recording = (work / "demo.jsonl").string();
        const double seconds = std::atof(fromEnv("LIGHTCYCLE_BENCH_SECONDS", "300").c_str());
        play.rate = std::max(1.0, std::atof(fromEnv("LIGHTCYCLE_BENCH_RATE", "239.2").c_str()));
        if (!recordDemo(recording, assets, seconds)) {
            std::fprintf(stderr, "bench_replay: the demo was not recorded\n");
            return 1;
        }
    }
    const Recorded r = readRecording(recording);
    std::printf("recording %s: %.1f s played, %lld passes (%.0f a second), %lld bytes\n",
                recording.c_str(), r.seconds, static_cast<long long>(r.passes),
                static_cast<double>(r.passes) / std::max(r.seconds, 1e-9),
                static_cast<long long>(fs::file_size(recording)));
    std::printf("goal: verified at least 100x faster than played, at most 40 MiB resident\n");
    std::printf("tool      verify   passes/s    faster  peak RSS\n");
    bool holds = report("this", medianOf(tool, recording, assets, runs), r);
    const std::string before = fromEnv("LIGHTCYCLE_REPLAY_BEFORE", "");
    if (!before.empty()) {
        report("before", verify(before, recording, assets), r);
    }
    const std::string keep = fromEnv("LIGHTCYCLE_BENCH_KEEP", "");
    if (!keep.empty() && fromEnv("LIGHTCYCLE_BENCH_RECORDING", "").empty()) {
        fs::copy_file(recording, keep, fs::copy_options::overwrite_existing);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return holds ? 0 : 1;
}
