// Start-up: from process launch to the first swapped frame that shows anything, for the game
// and for the least SDL2 + OpenGL program, alternating runs on the same private X server.
// Goal: the game takes at most 1.25 times as long.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/x_session.h"

namespace {

std::string pathFromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The server and the generated assets, made once for the whole run.
struct Bench {
    xsession::Server server;
    std::string assets;
    bool ready = false;
};
Bench& bench() {
    static Bench b = [] {
        Bench made;
        made.assets = (std::filesystem::temp_directory_path() / "lightcycle-bench-assets").string();
        std::string tool = pathFromEnv("LIGHTCYCLE_ASSETS_TOOL", LIGHTCYCLE_ASSETS_TOOL_PATH);
        made.ready = std::system((tool + " '" + made.assets + "'").c_str()) == 0 &&
                     xsession::startServer(made.server) && xsession::connect(made.server);
        return made;
    }();
    return b;
}

// Seconds from launch to the first frame on the screen; negative if none came.
double timeToFirstFrame(const std::string& binary) {
    Bench& b = bench();
    xsession::Process process;
    xsession::watchNewWindows();
    double start = xsession::secondsNow();
    xsession::startProcess(
        process, {binary}, b.assets,
        {{"DISPLAY", b.server.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}},
        "/dev/null");
    std::string title;
    unsigned long window = xsession::waitForNewWindow("", 30, title);
    double shown = -1;
    while (window != 0 && xsession::secondsNow() - start < 30) {
        if (xsession::windowShowsAnything(window)) {
            shown = xsession::secondsNow() - start;
            break;
        }
    }
    kill(process.pid, SIGTERM);
    xsession::waitForExit(process, 10);
    return shown;
}

void startup(benchmark::State& state) {
    if (!bench().ready) {
        state.SkipWithError("no Xvfb or no assets");
        return;
    }
    const std::string game = pathFromEnv("LIGHTCYCLE_GAME", LIGHTCYCLE_GAME_PATH);
    const std::string minimal = pathFromEnv("LIGHTCYCLE_MINIMAL_WINDOW", LIGHTCYCLE_MINIMAL_PATH);
    double gameTotal = 0, minimalTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        // Alternate, so that a slow moment of the machine falls on both alike.
        double g = timeToFirstFrame(game);
        double m = timeToFirstFrame(minimal);
        if (g < 0 || m < 0) {
            state.SkipWithError("a window never showed a frame");
            return;
        }
        gameTotal += g;
        minimalTotal += m;
        ++runs;
        state.SetIterationTime(g);
    }
    state.counters["game_ms"] = 1000 * gameTotal / runs;
    state.counters["minimal_ms"] = 1000 * minimalTotal / runs;
    state.counters["ratio"] = gameTotal / minimalTotal;
    state.counters["goal_ratio"] = 1.25;
}

} // namespace

BENCHMARK(startup)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
