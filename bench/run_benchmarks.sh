#!/usr/bin/env bash
# Runs every performance measurement of one build and prints each as a table; the figures in
# docs/performance.md come from this script. Usage: bench/run_benchmarks.sh BUILD_DIR [BEFORE_DIR]
# With BEFORE_DIR (a copy of another build's lightcycle, bench_render and lightcycle-replay), the
# frame cost is measured for that build too, alternating with this one, its replay tool verifies
# the same recording, and its render benchmark runs after.
set -euo pipefail
build=${1:-build}
before=${2:-}
cmake --build "$build" -j "$(nproc)" --target bench_startup bench_memory bench_frame_alloc \
    bench_frame_cpu bench_render bench_network bench_replay minimal_window lightcycle \
    lightcycle-assets lightcycle-replay
export SDL_AUDIODRIVER=dummy
if [ -n "$before" ]; then
    export LIGHTCYCLE_GAME_BEFORE
    LIGHTCYCLE_GAME_BEFORE=$(realpath "$before/lightcycle")
fi
status=0
for bench in bench_startup bench_memory bench_frame_cpu; do
    echo "== $bench (Xvfb)"
    "$build/$bench" --benchmark_counters_tabular=true || status=1
done
for bench in bench_render bench_frame_alloc; do
    echo "== $bench (offscreen, llvmpipe)"
    SDL_VIDEODRIVER=offscreen "$build/$bench" --benchmark_counters_tabular=true || status=1
done
echo "== bench_network (two sessions in one process; offscreen, llvmpipe)"
SDL_VIDEODRIVER=offscreen "$build/bench_network" || status=1
echo "== bench_replay (a five-minute demo recorded and verified; no display)"
if [ -n "$before" ] && [ -x "$before/lightcycle-replay" ]; then
    LIGHTCYCLE_REPLAY_BEFORE=$(realpath "$before/lightcycle-replay") "$build/bench_replay" || status=1
else
    "$build/bench_replay" || status=1
fi
if [ -n "$before" ] && [ -x "$before/bench_render" ]; then
    echo "== bench_render of $before (offscreen, llvmpipe)"
    SDL_VIDEODRIVER=offscreen "$before/bench_render" --benchmark_counters_tabular=true || status=1
fi
exit $status
