#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, side by side, from the hand-made seeds plus the
# generated game assets. Any finding fails the run; its input is copied into
# fuzz/regressions/<kind>/ so that the regression replay keeps testing it once committed.
# Usage: run_fuzzers.sh FUZZ_BUILD_DIR ASSET_DIR SECONDS_EACH
set -uo pipefail
build=$1 assets=$2 seconds=${3:-25}
source_dir=$(cd "$(dirname "$0")" && pwd)
work="$build/fuzz-run"
rm -rf "$work/findings"
mkdir -p "$work/findings"

# The assets seed the image and sound readers; the scripts, datagrams and controls files have
# their hand-made seeds only.
declare -A pattern=([bmp]='*.bmp' [wav]='*.WAV' [script]='*.jsonl' [net]='*.no-asset-seeds'
    [controls]='*.no-asset-seeds')
pids=()
for kind in bmp wav script net controls; do
    mkdir -p "$work/corpus/$kind" "$work/seeds/$kind" "$work/findings/$kind"
    find "$assets" -maxdepth 1 -name "${pattern[$kind]}" -exec cp {} "$work/seeds/$kind/" \;
    # Leaks are checked per input; the one context and mixer made at start stay by design.
    "$build/fuzz_$kind" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/findings/$kind/" \
        "$work/corpus/$kind" "$source_dir/corpus/$kind" "$work/seeds/$kind" \
        > "$work/$kind.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done
for kind in bmp wav script net controls; do
    tail -n 12 "$work/$kind.log" | grep -E "stat::number_of_executed_units|Done|ERROR|SUMMARY" \
        | sed "s/^/fuzz_$kind: /"
    for finding in "$work/findings/$kind"/*; do
        [ -f "$finding" ] || continue
        status=1
        cp "$finding" "$source_dir/regressions/$kind/"
        echo "fuzz_$kind: finding kept as fuzz/regressions/$kind/$(basename "$finding")"
    done
done
if [ $status -ne 0 ]; then
    echo "fuzzing found a fault: see $work/*.log"
fi
exit $status
