// The computer driver's decision for one frame with both trails full (999 turns each), for each
// skill: the mean from the benchmark, the worst frame seen and the 99.9th percentile, in
// microseconds. The trails are tight staircases in two corners with long legs to the middle,
// where the two cycles ride close together on open ground: the planner's widest search.
// "Rebuild" frames also redraw the whole coarse map, as the first decision after a new round or a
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

void decide(benchmark::State& state, ComputerSkill skill, bool rebuild) {
    matchState = matchStateAtStart;
    matchState.paused = 0;
    frameClock = FrameClock{1000000, 0, 1.0f / 60.0f, 1.0f / 60.0f, 1.0f / 60.0f};
    layOutFullTrail(0);
    layOutFullTrail(1);
    uint64_t random = 1;
    const float lead = static_cast<float>(computerSkillTraits(skill).reactionDelay);
    const float leg = trails[0].endX[trailCapacity - 2];
    std::vector<double> times;
    times.reserve(1 << 16);
    bool flip = false;
    for (auto _ : state) {
        if (rebuild) {
            // A corner that no longer matches what was drawn: the map starts over.
            flip = !flip;
            trails[0].endX[trailCapacity - 2] = flip ? leg + 0.5f : leg;
        }
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(chooseComputerTurn(0, skill, lead, random));
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    trails[0].endX[trailCapacity - 2] = leg;
    // The worst frame, and the frame that only one in a thousand is slower than: on a shared
    // machine the very worst is often another program's time slice.
    std::sort(times.begin(), times.end());
    state.counters["worst_us"] = times.back();
    state.counters["p999_us"] = times[times.size() * 999 / 1000];
}

void BM_ComputerDecision(benchmark::State& state) {
    decide(state, static_cast<ComputerSkill>(state.range(0)), state.range(1) == 1);
}

BENCHMARK(BM_ComputerDecision)
    ->ArgNames({"skill", "rebuild"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
