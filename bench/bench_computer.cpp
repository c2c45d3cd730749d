// The computer driver's decision for one frame with both trails full (999 turns each), for each
// skill: the mean from the benchmark, the worst frame seen and the 99.9th percentile, in
// microseconds. Three layouts: tight staircases in two corners with long legs to the middle,
// where the two cycles ride close together on open ground; the arena cut into lanes 100 units
// apart by long walls, which gives the room count the most rooms to tell apart; and the open
// arena of a round's start, Hard's search's heaviest board.
// "Rebuild" frames also redraw both maps whole, as the first decision after a new round or a
// changed trail does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"

namespace {

// Player 2's trail is player 1's turned half round about the centre.
void layOutFullTrail(int p) {
    const float s = p == 0 ? 1.0f : -1.0f;
    Trail& t = trails[p];
    float x = -1900.0f;
    float z = 1900.0f;
    const int stairs = trailCapacity - 3; // segments 0 to 996
    for (int k = 0; k < stairs; ++k) {
        t.startX[k] = s * x;
        t.startZ[k] = s * z;
        if (k % 2 == 0) {
            z -= 1.0f;
        } else {
            x += 1.0f;
        }
        t.endX[k] = s * x;
        t.endZ[k] = s * z;
    }
    const float legs[3][4] = {
        {x, z, -400.0f, z}, {-400.0f, z, -400.0f, 60.0f}, {-400.0f, 60.0f, -60.0f, 60.0f}};
    for (int k = 0; k < 3; ++k) {
        t.startX[stairs + k] = s * legs[k][0];
        t.startZ[stairs + k] = s * legs[k][1];
        t.endX[stairs + k] = s * legs[k][2];
        t.endZ[stairs + k] = s * legs[k][3];
    }
    t.openIndex = trailCapacity - 1;
    cycles[p] = CycleState{s * -60.0f, 10.0f, s * 60.0f, p == 0 ? 90.0f : 270.0f};
    directions[p] = p == 0 ? 1 : 3;
}

// The arena cut into lanes: walls along z every 100 units (player 2's between player 1's), in
// two serpentines above and below a corridor along x where the two cycles ride towards each
// other, then the rest of the trail as a tight staircase in a corner. Every row of the map then
// holds as many rooms as it can: the room count's widest labelling.
void layOutLanes(int p) {
    Trail& t = trails[p];
    int k = 0;
    // Even segments run along z, odd ones along x; a point-sized segment keeps the order.
    auto put = [&](float x0, float z0, float x1, float z1) {
        if ((x0 == x1) != (k % 2 == 0)) {
            t.startX[k] = t.endX[k] = x0;
            t.startZ[k] = t.endZ[k] = z0;
            ++k;
        }
        t.startX[k] = x0;
        t.startZ[k] = z0;
        t.endX[k] = x1;
        t.endZ[k] = z1;
        ++k;
    };
    constexpr int walls = 19;
    const float side = p == 0 ? 1.0f : -1.0f;
    for (float half : {-1.0f, 1.0f}) {
        const float nearEnd = half * 60.0f;
        const float farEnd = half * (p == 0 ? 1700.0f : 1600.0f);
        for (int i = 0; i < walls; ++i) {
            const float x =
                side * (-1850.0f + 100.0f * static_cast<float>(p) + 200.0f * static_cast<float>(i));
            const float from = i % 2 == 0 ? farEnd : nearEnd;
            const float to = i % 2 == 0 ? nearEnd : farEnd;
            put(x, from, x, to);
            put(x, to, x + side * 200.0f, to);
        }
    }
    float x = side * -1990.0f;
    float z = side * -1990.0f;
    while (k < trailCapacity - 1) {
        const bool alongZ = k % 2 == 0;
        const float nx = alongZ ? x : x + side;
        const float nz = alongZ ? z + side : z;
        put(x, z, nx, nz);
        x = nx;
        z = nz;
    }
    // The open segment, odd, runs along x down the corridor.
    const float start = side * 300.0f;
    t.startZ[k] = t.endZ[k] = 0.0f;
    t.startX[k] = start;
    t.endX[k] = start - side * 10.0f;
    t.openIndex = k;
    cycles[p] = CycleState{t.endX[k], 10.0f, 0.0f, p == 0 ? 270.0f : 90.0f};
    directions[p] = p == 0 ? 3 : 1;
}

// The round's start two and a half seconds in, nobody turned yet and the heads 500 units apart,
// near enough for Hard to search: the whole arena open to both, so that every territory count of
// the search fills the board from end to end.
void layOutOpenStart(int p) {
    Trail& t = trails[p];
    const float s = p == 0 ? 1.0f : -1.0f;
    t.startX[0] = t.endX[0] = s * -20.0f;
    t.startZ[0] = s * 1000.0f;
    t.endZ[0] = s * 250.0f;
    t.openIndex = 0;
    cycles[p] = CycleState{s * -20.0f, 10.0f, s * 250.0f, p == 0 ? 0.0f : 180.0f};
    directions[p] = p == 0 ? 0 : 2;
}

enum Layout { staircases, lanes, openStart };

void decide(benchmark::State& state, ComputerSkill skill, bool rebuild, Layout layout) {
    matchState = matchStateAtStart;
    matchState.paused = 0;
    frameClock = FrameClock{1000000, 0, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f};
    for (int p = 0; p < 2; ++p) {
        if (layout == lanes) {
            layOutLanes(p);
        } else if (layout == openStart) {
            layOutOpenStart(p);
        } else {
            layOutFullTrail(p);
        }
    }
    uint64_t random = 1;
    const float lead = static_cast<float>(computerSkillTraits(skill).reactionDelay);
    // The corner that a rebuild moves: the last finished one, or the open segment's start.
    float& corner = layout == openStart ? trails[0].startX[0] : trails[0].endX[trailCapacity - 2];
    const float leg = corner;
    std::vector<double> times;
    times.reserve(1 << 16);
    bool flip = false;
    for (auto _ : state) {
        if (rebuild) {
            // A corner that no longer matches what was drawn: the map starts over.
            flip = !flip;
            corner = flip ? leg + 0.5f : leg;
        }
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(chooseComputerTurn(0, skill, lead, random));
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    corner = leg;
    // The worst frame, and the frame that only one in a thousand is slower than: on a shared
    // machine the very worst is often another program's time slice.
    std::sort(times.begin(), times.end());
    state.counters["worst_us"] = times.back();
    state.counters["p999_us"] = times[times.size() * 999 / 1000];
}

void BM_ComputerDecision(benchmark::State& state) {
    decide(state, static_cast<ComputerSkill>(state.range(0)), state.range(1) == 1,
           static_cast<Layout>(state.range(2)));
}

BENCHMARK(BM_ComputerDecision)
    ->ArgNames({"skill", "rebuild", "layout"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
