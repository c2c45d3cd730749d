// Memory: peak resident memory of the game after 30 s of play against the least SDL2 + OpenGL
// program after 30 s of swapping frames, both on the same private X server.
// Goal: the game needs at most 20 MiB more.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/x_session.h"

namespace {

std::string pathFromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

double playSeconds() {
    const char* value = std::getenv("LIGHTCYCLE_BENCH_SECONDS");
    return value != nullptr ? std::atof(value) : 30.0;
}

// Peak resident KiB after the given seconds; play starts at once and both players turn now
// and then, so crashes, explosions and new rounds all come round.
long peakAfterPlay(const xsession::Server& server, const std::string& binary,
                   const std::string& folder, bool game) {
    xsession::Process process;
    xsession::watchNewWindows();
    xsession::startProcess(
        process, {binary}, folder,
        {{"DISPLAY", server.name}, {"SDL_VIDEODRIVER", ""}, {"SDL_AUDIODRIVER", "dummy"}},
        "/dev/null");
    std::string title;
    unsigned long window = xsession::waitForNewWindow("", 30, title);
    if (window == 0) {
        kill(process.pid, SIGKILL);
        xsession::waitForExit(process, 5);
        return -1;
    }
    const std::string id = std::to_string(window);
    if (game) {
        xsession::runTool(server, {"xdotool", "key", "--window", id, "Escape"});
    }
    double end = xsession::secondsNow() + playSeconds();
    int tick = 0;
    while (xsession::secondsNow() < end) {
        xsession::sleepSeconds(0.5);
        if (game && ++tick % 3 == 0) {
            xsession::runTool(
                server, {"xdotool", "key", "--window", id, tick % 2 == 0 ? "comma" : "period"});
            xsession::runTool(server, {"xdotool", "click", "--window", id, "1"});
        }
    }
    long peak = xsession::residentKiB(process.pid, true);
    kill(process.pid, SIGTERM);
    xsession::waitForExit(process, 10);
    return peak;
}

void peakMemory(benchmark::State& state) {
    xsession::Server server;
    std::string assets =
        (std::filesystem::temp_directory_path() / "lightcycle-bench-assets").string();
    std::string tool = pathFromEnv("LIGHTCYCLE_ASSETS_TOOL", LIGHTCYCLE_ASSETS_TOOL_PATH);
    if (std::system((tool + " '" + assets + "'").c_str()) != 0 || !xsession::startServer(server) ||
        !xsession::connect(server)) {
        state.SkipWithError("no Xvfb or no assets");
        return;
    }
    const std::string game = pathFromEnv("LIGHTCYCLE_GAME", LIGHTCYCLE_GAME_PATH);
    const std::string minimal = pathFromEnv("LIGHTCYCLE_MINIMAL_WINDOW", LIGHTCYCLE_MINIMAL_PATH);
    long gamePeak = 0, minimalPeak = 0;
    for (auto _ : state) {
        gamePeak = peakAfterPlay(server, game, assets, true);
        minimalPeak = peakAfterPlay(server, minimal, assets, false);
    }
    xsession::disconnect();
    xsession::stopServer(server);
    if (gamePeak < 0 || minimalPeak < 0) {
        state.SkipWithError("a window never appeared");
        return;
    }
    state.counters["game_MiB"] = gamePeak / 1024.0;
    state.counters["minimal_MiB"] = minimalPeak / 1024.0;
    state.counters["extra_MiB"] = (gamePeak - minimalPeak) / 1024.0;
    state.counters["goal_extra_MiB"] = 20;
}

} // namespace

BENCHMARK(peakMemory)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
