// CPU time per frame, all threads of the process (the GL driver rasterises on threads of its
// own): the game in steered play against the least SDL2 + OpenGL program, on the same private
// X server, in alternating runs. Frames and CPU time come from a preloaded swap counter
// (bench/frame_counter.c). With LIGHTCYCLE_GAME_BEFORE naming another build of the game, that
// build takes its turn in every round too, so that a change is measured before and after in
// one run. Goal: at most 3 times the minimal program's CPU time per frame.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

namespace {

std::string pathFromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

double secondsFromEnv(const char* name, double fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atof(value) : fallback;
}

struct Reading {
    long frames = -1;
    long long cpuNanoseconds = 0;
};

Reading readLog(const std::string& path) {
    Reading r;
    FILE* f = std::fopen(path.c_str(), "r");
    if (f != nullptr) {
        if (std::fscanf(f, "%ld %lld", &r.frames, &r.cpuNanoseconds) != 2) {
            r.frames = -1;
        }
        std::fclose(f);
    }
    return r;
}

// Microseconds of CPU per frame over the measured stretch, after a warm-up in which the driver
// compiles its drawing states; negative when the program showed no frames.
double cpuPerFrame(const xsession::Server& server, const std::string& binary,
                   const std::string& folder, bool game) {
    const std::string log = (std::filesystem::temp_directory_path() /
                             ("lightcycle-frames-" + std::to_string(::getpid())))
                                .string();
    std::filesystem::remove(log);
    xsession::Process process;
    xsession::watchNewWindows();
    xsession::startProcess(process, {binary}, folder,
                           {{"DISPLAY", server.name},
                            {"SDL_VIDEODRIVER", ""},
                            {"SDL_AUDIODRIVER", "dummy"},
                            {"LD_PRELOAD", LIGHTCYCLE_FRAME_COUNTER_PATH},
                            {"LIGHTCYCLE_FRAME_LOG", log}},
                           "/dev/null");
    std::string title;
    const unsigned long window = xsession::waitForNewWindow("", 30, title);
    double result = -1;
    if (window != 0) {
        const std::string id = std::to_string(window);
        if (game) {
            xsession::runTool(server, {"xdotool", "key", "--window", id, "Escape"});
        }
        // Both players turn now and then, so that trails grow and rounds end and begin.
        int tick = 0;
        auto play = [&](double seconds) {
            const double end = xsession::secondsNow() + seconds;
            while (xsession::secondsNow() < end) {
                xsession::sleepSeconds(0.5);
                if (game && ++tick % 3 == 0) {
                    xsession::runTool(server, {"xdotool", "key", "--window", id,
                                               tick % 2 == 0 ? "comma" : "period"});
                    xsession::runTool(server, {"xdotool", "click", "--window", id, "1"});
                }
            }
        };
        play(secondsFromEnv("LIGHTCYCLE_BENCH_WARMUP", 3));
        const Reading first = readLog(log);
        play(secondsFromEnv("LIGHTCYCLE_BENCH_SECONDS", 10));
        const Reading last = readLog(log);
        if (first.frames > 0 && last.frames > first.frames) {
            result = 1e-3 * static_cast<double>(last.cpuNanoseconds - first.cpuNanoseconds) /
                     static_cast<double>(last.frames - first.frames);
        }
    }
    kill(process.pid, SIGTERM);
    xsession::waitForExit(process, 10);
    std::filesystem::remove(log);
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void cpuPerGameplayFrame(benchmark::State& state) {
    xsession::Server server;
    const std::string assets =
        (std::filesystem::temp_directory_path() / "lightcycle-bench-assets").string();
    const std::string tool = pathFromEnv("LIGHTCYCLE_ASSETS_TOOL", LIGHTCYCLE_ASSETS_TOOL_PATH);
    if (std::system((tool + " '" + assets + "'").c_str()) != 0 || !xsession::startServer(server) ||
        !xsession::connect(server)) {
        state.SkipWithError("no Xvfb or no assets");
        return;
    }
    const std::string game = pathFromEnv("LIGHTCYCLE_GAME", LIGHTCYCLE_GAME_PATH);
    const std::string before = pathFromEnv("LIGHTCYCLE_GAME_BEFORE", "");
    const std::string minimal = pathFromEnv("LIGHTCYCLE_MINIMAL_WINDOW", LIGHTCYCLE_MINIMAL_PATH);
    std::vector<double> gameRuns, beforeRuns, minimalRuns;
    bool failed = false;
    for (auto _ : state) {
        // Alternate, so that a busy moment of the machine falls on all alike.
        gameRuns.push_back(cpuPerFrame(server, game, assets, true));
        if (!before.empty()) {
            beforeRuns.push_back(cpuPerFrame(server, before, assets, true));
        }
        minimalRuns.push_back(cpuPerFrame(server, minimal, assets, false));
        failed = failed || gameRuns.back() < 0 || minimalRuns.back() < 0 ||
                 (!before.empty() && beforeRuns.back() < 0);
    }
    xsession::disconnect();
    xsession::stopServer(server);
    if (failed) {
        state.SkipWithError("a program showed no frames");
        return;
    }
    const double g = median(gameRuns), m = median(minimalRuns);
    state.counters["game_us"] = g;
    state.counters["minimal_us"] = m;
    state.counters["ratio"] = g / m;
    state.counters["goal_ratio"] = 3.0;
    if (!before.empty()) {
        const double b = median(beforeRuns);
        state.counters["before_us"] = b;
        state.counters["before_ratio"] = b / m;
    }
}

} // namespace

// Medians of five rounds.
BENCHMARK(cpuPerGameplayFrame)->Iterations(5)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
