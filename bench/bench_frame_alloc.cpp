// Heap allocations per frame in steady play: the real start-up (renderer, sound, input, models)
// on an offscreen context, then runFrame over and over with a scripted clock, through rides,
// crashes, explosions and new rounds. Every operator new is counted. Goal: none per frame.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"

#include <GL/gl.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "app/frame.h"
#include "app/window.h"
#include "game/match.h"
#include "platform/clock.h"
#include "platform/clock_control.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
#include "render/renderer.h"

namespace {

std::string pathFromEnv(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The game's own start-up, on an offscreen context, from a folder of generated assets.
bool startGame() {
    static platform::OffscreenGl* gl = nullptr;
    if (gl != nullptr) {
        return gl->ok();
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    gl = new platform::OffscreenGl(640, 480);
    namespace fs = std::filesystem;
    fs::path assets = fs::temp_directory_path() / "lightcycle-bench-alloc-assets";
    std::string tool = pathFromEnv("LIGHTCYCLE_ASSETS_TOOL", LIGHTCYCLE_ASSETS_TOOL_PATH);
    if (!gl->ok() || std::system((tool + " '" + assets.string() + "'").c_str()) != 0) {
        return false;
    }
    platform::useScriptedClock();
    fs::path home = fs::current_path();
    fs::current_path(assets);
    initRenderer();
    resizeViewport(640, 461);
    frameClock.frequency = platform::queryPerformanceFrequency();
    initGame();
    fs::current_path(home);
    matchState.paused = 0;
    return true;
}

void runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        platform::advanceScriptedClock(10000); // 10 ms of game time
        runFrame();
        glFlush();
    }
}

void allocationsPerFrame(benchmark::State& state) {
    if (!startGame()) {
        state.SkipWithError("no offscreen context or no assets");
        return;
    }
    // Two rounds first: the driver compiles each new drawing state once, as it first comes up.
    runFrames(3000);
    const int framesPerIteration = 100;
    long frames = 0;
    long before = allocations.load();
    for (auto _ : state) {
        runFrames(framesPerIteration);
        frames += framesPerIteration;
    }
    long counted = allocations.load() - before;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["allocations"] = static_cast<double>(counted);
    state.counters["per_frame"] = static_cast<double>(counted) / static_cast<double>(frames);
    state.counters["goal_per_frame"] = 0;
}

} // namespace

// 20 iterations of 100 frames: 20 s of game time, several rounds with their crashes.
BENCHMARK(allocationsPerFrame)->Iterations(20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
