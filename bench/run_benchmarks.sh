#!/usr/bin/env bash
# Runs every performance measurement of one build and prints each as a table; the figures in
# docs/performance.md come from this script. Usage: bench/run_benchmarks.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
cmake --build "$build" -j "$(nproc)" --target bench_startup bench_memory bench_frame_alloc \
    bench_render minimal_window lightcycle lightcycle-assets
export SDL_AUDIODRIVER=dummy
status=0
for bench in bench_startup bench_memory; do
    echo "== $bench (Xvfb)"
    "$build/$bench" --benchmark_counters_tabular=true || status=1
done
for bench in bench_render bench_frame_alloc; do
    echo "== $bench (offscreen, llvmpipe)"
    SDL_VIDEODRIVER=offscreen "$build/$bench" --benchmark_counters_tabular=true || status=1
done
exit $status
