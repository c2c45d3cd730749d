#!/bin/sh
# The size of a recording and the time to replay it: the real game on a private Xvfb, played
# with random input through xdotool for SECONDS (600 by default) with --record, then replayed
# headlessly by lightcycle-replay, which must agree with it.
#   bench/record_session.sh BUILD_DIR [SECONDS]
set -eu
build=$(cd "$1" && pwd)
seconds=${2:-600}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/lightcycle-assets" "$work/assets" >/dev/null
Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
DISPLAY=:$(cat "$work/display")
export DISPLAY

(cd "$work/assets" && SDL_AUDIODRIVER=dummy "$build/lightcycle" --record "$work/game.jsonl") &
game=$!
window=""
while [ -z "$window" ]; do
    sleep 0.2
    window=$(xdotool search --name EventLoop 2>/dev/null | head -n 1 || true)
done
sleep 1
xdotool key --window "$window" Escape

# Turns, aiming, zoom and a pause now and then, as two players might.
end=$(($(date +%s) + seconds))
step=0
while [ "$(date +%s)" -lt "$end" ]; do
    step=$((step + 1))
    case $(shuf -i 0-9 -n 1) in
    0) xdotool mousedown 1 && sleep 0.05 && xdotool mouseup 1 ;;
    1) xdotool mousedown 3 && sleep 0.05 && xdotool mouseup 3 ;;
    2) xdotool keydown comma && sleep 0.05 && xdotool keyup comma ;;
    3) xdotool keydown period && sleep 0.05 && xdotool keyup period ;;
    4) xdotool keydown KP_Add && sleep 0.4 && xdotool keyup KP_Add ;;
    5) xdotool keydown space w && sleep 0.3 && xdotool keyup space w ;;
    6) if [ $((step % 7)) -eq 0 ]; then
           xdotool key --window "$window" Escape && sleep 0.5 && xdotool key --window "$window" Escape
       fi ;;
    *) xdotool mousemove_relative -- "$(shuf -i 0-40 -n 1)" "$(shuf -i 0-10 -n 1)" ;;
    esac
    sleep 0.3
done
xdotool key --window "$window" F1
wait "$game"

bytes=$(wc -c <"$work/game.jsonl")
lines=$(wc -l <"$work/game.jsonl")
passes=$(tail -n 1 "$work/game.jsonl" | sed 's/.*"passes":\([0-9]*\).*/\1/')
packed=$(gzip -9 -c "$work/game.jsonl" | wc -c)
start=$(date +%s.%N)
(cd "$work/assets" && "$build/lightcycle-replay" "$work/game.jsonl" >/dev/null)
finish=$(date +%s.%N)
echo "seconds played: $seconds"
echo "passes: $passes, lines: $lines"
echo "recording: $bytes bytes, gzip -9: $packed bytes"
echo "replay: $(awk "BEGIN { printf \"%.1f\", $finish - $start }") s, status 0"
