// One frame's drawing, both views and their overlays, with empty trails against trails of 999
// turns each: the light walls are the only part of a frame whose cost grows during a round.
// Then the share of a frame with full trails that each pass takes (arena walls, floor, cycles,
// light walls, overlays), as the CPU time of all threads that the frame saves without that
// pass, and the share of the clear, as the CPU time of a frame that only clears.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/frame.h"
#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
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
        cameras[i].yaw = startYaw;
        cameras[i].pitch = i == 0 ? -startPitch : startPitch;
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
    gameOptions.darkness = static_cast<uint8_t>(state.range(1));
    for (auto _ : state) {
        beginFrameDrawing();
        drawBothViews();
        glFinish();
    }
}

// The passes of a frame, told apart by the calls that begin them (below).
enum Pass { noPass, clearPass, wallsPass, floorPass, cyclesPass, trailsPass, overlaysPass, passes };
constexpr const char* passNames[passes] = {"",       "clear",  "walls",   "floor",
                                           "cycles", "trails", "overlays"};
Pass currentPass = noPass;
Pass skippedPass = noPass; // its drawing calls do not reach the driver
bool beginSkipped = false;

template <typename F> F nextGl(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void drawFrame() {
    beginFrameDrawing();
    for (int p = 1; p <= 2; ++p) {
        drawWorldView(p);
        currentPass = overlaysPass;
        drawViewOverlay(p);
        currentPass = noPass;
    }
    glFinish();
}

void passShares(benchmark::State& state) {
    if (!renderer().ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    placeRound(999);
    double seconds[passes] = {};
    int frames = 0;
    for (auto _ : state) {
        // Round after round, each pass left out in turn (noPass: the whole frame), so that a
        // busy moment of the machine falls on all alike.
        for (int round = 0; round < 10; ++round) {
            for (int skip = noPass; skip < passes; ++skip) {
                skippedPass = static_cast<Pass>(skip);
                const double start = processSeconds();
                for (int f = 0; f < 20; ++f) {
                    // Without the clear, last frame's depth would hide this frame's light walls,
                    // which would then cost less: the clear is measured alone instead.
                    if (skip == clearPass) {
                        beginFrameDrawing();
                        glFinish();
                    } else {
                        drawFrame();
                    }
                }
                seconds[skip] += processSeconds() - start;
            }
            frames += 20;
        }
        skippedPass = noPass;
    }
    state.counters["frame_ms"] = 1000 * seconds[noPass] / frames;
    state.counters["share_clear"] = seconds[clearPass] / seconds[noPass];
    for (int pass = wallsPass; pass < passes; ++pass) {
        state.counters[std::string("share_") + passNames[pass]] =
            (seconds[noPass] - seconds[pass]) / seconds[noPass];
    }
}

} // namespace

// The GL calls that begin each pass, and those that draw, pass through here on their way to the
// driver: this program's own definitions come before the driver's.
extern "C" {

void glBindTexture(GLenum target, GLuint texture) {
    static auto next = nextGl<void (*)(GLenum, GLuint)>("glBindTexture");
    if (currentPass != overlaysPass) {
        currentPass = texture == textureSet.arenaWall ? wallsPass
                      : texture == textureSet.floor   ? floorPass
                                                      : noPass;
    }
    next(target, texture);
}

void glCallList(GLuint list) {
    static auto next = nextGl<void (*)(GLuint)>("glCallList");
    if (skippedPass != cyclesPass) {
        next(list);
    }
}

void glBlendFunc(GLenum source, GLenum destination) {
    static auto next = nextGl<void (*)(GLenum, GLenum)>("glBlendFunc");
    if (source == GL_SRC_ALPHA && currentPass != overlaysPass) {
        currentPass = trailsPass;
    }
    next(source, destination);
}

void glBegin(GLenum mode) {
    static auto next = nextGl<void (*)(GLenum)>("glBegin");
    beginSkipped = skippedPass != noPass && currentPass == skippedPass;
    if (!beginSkipped) {
        next(mode);
    }
}

void glEnd() {
    static auto next = nextGl<void (*)()>("glEnd");
    if (!beginSkipped) {
        next();
    }
    beginSkipped = false;
}

// Vertices of a skipped glBegin reach the driver outside glBegin and glEnd, where they only
// set the current position; everything else keeps its full cost.
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    static auto next = nextGl<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    if (skippedPass == noPass || currentPass != skippedPass) {
        next(mode, first, count);
    }
}

} // extern "C"

BENCHMARK(passShares)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK(frameDrawing)
    ->ArgNames({"turns", "darkness"})
    ->Args({0, 0})
    ->Args({999, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
