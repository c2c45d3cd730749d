// Both player updates of one frame with full trails: 999 turns each, laid out as tight
// staircases away from the cycles so that nothing is hit and every wall test runs.
#include <benchmark/benchmark.h>

#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/players.h"
#include "input/devices.h"
#include "platform/clock.h"
#include "platform/clock_control.h"

namespace {

struct Layout {
    float cornerX, cornerZ; // where the staircase starts
    float stepX, stepZ;     // one unit along x on odd segments, along z on even ones
    float leadZ;            // the last finished segment runs along z to this line
    float cycleX;           // the cycle on the open segment along that line
    float heading;
    Direction direction;
};

// Player 1 rides toward +x on z = 500, player 2 toward -x on z = -500; neither line crosses a
// wall of either trail.
constexpr Layout layouts[2] = {{-1500, 1500, 1, -1, 500, -500, 90, 1},
                               {1500, -1500, -1, 1, -500, 500, 270, 3}};

void layOutFullTrail(int p) {
    const Layout& l = layouts[p];
    Trail& t = trails[p];
    float x = l.cornerX;
    float z = l.cornerZ;
    for (int k = 0; k < trailCapacity - 2; ++k) {
        t.startX[k] = x;
        t.startZ[k] = z;
        if (k % 2 == 0) {
            z += l.stepZ;
        } else {
            x += l.stepX;
        }
        t.endX[k] = x;
        t.endZ[k] = z;
    }
    const int lead = trailCapacity - 2;
    t.startX[lead] = x;
    t.startZ[lead] = z;
    t.endX[lead] = x;
    t.endZ[lead] = l.leadZ;
    const int open = trailCapacity - 1;
    t.startX[open] = x;
    t.startZ[open] = l.leadZ;
    t.openIndex = open;
    cycles[p] = CycleState{l.cycleX, 10, l.leadZ, l.heading};
    directions[p] = l.direction;
}

void BM_BothPlayerUpdates(benchmark::State& state) {
    platform::useScriptedClock();
    frameClock = FrameClock{1000000, platform::queryPerformanceCounter(), 0, 0, 0};
    matchState = matchStateAtStart;
    matchState.paused = 0;
    matchState.resetRequested = 0;
    gameOptions = gameOptionsAtStart;
    inputState = InputState{};
    for (int p = 0; p < 2; ++p) {
        cameras[p] = cameraAtStart;
        layOutFullTrail(p);
    }

    const long before = allocations.load();
    for (auto _ : state) {
        // Back to the same place each frame, so the cycles never reach anything.
        cycles[0].x = layouts[0].cycleX;
        cycles[1].x = layouts[1].cycleX;
        platform::advanceScriptedClock(16667); // a 60 Hz frame
        updatePlayerOne(cameras[0], cycles[0]);
        updatePlayerTwo(cameras[1], cycles[1]);
        benchmark::DoNotOptimize(matchState.crashed);
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
    if (matchState.crashed[0] != 0 || matchState.crashed[1] != 0) {
        state.SkipWithError("a cycle crashed: the layout no longer keeps the walls clear");
    }
}
BENCHMARK(BM_BothPlayerUpdates);

} // namespace

BENCHMARK_MAIN();
