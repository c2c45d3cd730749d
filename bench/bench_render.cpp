// One frame's drawing, both views and their overlays, with empty trails against trails of 999
// turns each: the light walls are the only part of a frame whose cost grows during a round.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/frame.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/player_one.h"
#include "image/bmp.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
#include "render/cycle_model.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "render/world_view.h"

namespace fs = std::filesystem;

namespace {

// A grid-like image: bright lines on dark, so that filtering and blending do real work.
void writeImage(const fs::path& file, int side) {
    BitmapInfoHeader h{40, side, side, 1, 24, 0, 0, 0, 0, 0, 0};
    uint8_t info[40];
    storeInfoHeader(h, info);
    std::vector<uint8_t> pixels(static_cast<size_t>(side * side * 3));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const uint8_t level = (x % 8 == 0 || y % 8 == 0) ? 255 : 20;
            for (int c = 0; c < 3; ++c) {
                pixels[static_cast<size_t>((y * side + x) * 3 + c)] = level;
            }
        }
    }
    saveBitmapFile(file.string().c_str(), info, pixels.data());
}

// The context, the textures and the models, made once for the whole run.
platform::OffscreenGl& renderer() {
    static platform::OffscreenGl gl(640, 480);
    static bool ready = false;
    if (!ready && gl.ok()) {
        const fs::path folder =
            fs::temp_directory_path() / ("lightcycle_bench_render_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        for (const char* file : {"grid.bmp", "characters.bmp", "crash.bmp", "crash2.bmp"}) {
            writeImage(folder / file, 64);
        }
        for (const char* file :
             {"zero.bmp", "one.bmp", "two.bmp", "three.bmp", "four.bmp", "five.bmp", "six.bmp",
              "seven.bmp", "eight.bmp", "nine.bmp", "paused.bmp", "winner.bmp"}) {
            writeImage(folder / file, 16);
        }
        const fs::path home = fs::current_path();
        fs::current_path(folder);
        initRenderer();
        fs::current_path(home);
        fs::remove_all(folder);
        buildCycleModels();
        resizeViewport(640, 480);
        ready = true;
    }
    return gl;
}

// Both players at the start of a round, with `turns` turns of a tight zig-zag behind each:
// 3 units forward, 3 across, alternating sides, so every wall stays in both views.
void placeRound(int turns) {
    matchState = matchStateAtStart;
    matchState.resetRequested = 0;
    matchState.paused = 0;
    matchState.wallHeight[0] = 13.0f;
    matchState.wallHeight[1] = 13.0f;
    gameOptions = gameOptionsAtStart;

    const float startX[2] = {-20.0f, 20.0f};
    const float startZ[2] = {1000.0f, -1000.0f};
    const float forward[2] = {-3.0f, 3.0f}; // player 1 toward -z, player 2 toward +z
    for (int i = 0; i < 2; ++i) {
        Trail& t = trails[i];
        float x = startX[i];
        float z = startZ[i];
        for (int k = 0; k <= turns; ++k) {
            t.startX[k] = x;
            t.startZ[k] = z;
            if (k % 2 == 0) {
                z += forward[i];
            } else {
                x += (k / 2) % 2 == 0 ? 3.0f : -3.0f;
            }
            t.endX[k] = x;
            t.endZ[k] = z;
        }
        t.openIndex = turns;
        directions[i] = turns % 2 == 0 ? (i == 0 ? 0 : 2) : 1;
        cycles[i] = CycleState{x, 10.0f, z, 0.0f};

        cameras[i] = cameraAtStart;
        cameras[i].yaw = 0.017453292f;
        cameras[i].pitch = i == 0 ? -0.17453292f : 0.17453292f;
        buildCameraRotation(cameras[i]);
        placeCameraEye(cameras[i], cycles[i], directions[i]);
    }
}

void frameDrawing(benchmark::State& state) {
    if (!renderer().ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    placeRound(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        beginFrameDrawing();
        drawWorldView(1);
        drawViewOverlay(1);
        drawWorldView(2);
        drawViewOverlay(2);
        glFinish();
    }
}

} // namespace

BENCHMARK(frameDrawing)->ArgName("turns")->Arg(0)->Arg(999)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
