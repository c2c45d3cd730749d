#!/usr/bin/env bash
# Regenerates the screenshots in docs/ from the real game, headlessly:
#   docs/make_screenshots.sh BUILD_DIR
# BUILD_DIR holds lightcycle-replay and lightcycle-assets (for example build/).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/lightcycle-assets" "$work/assets"

# Start (paused), then a few turns by both players with the cameras swinging round.
cat > "$work/play.jsonl" <<'SCRIPT'
{"dt": 0.05}
{"dt": 0.05, "message": "esc"}
{"dt": 0.05, "repeat": 20}
{"dt": 0.05, "mouse": {"buttons": [0]}, "keys": [52]}
{"dt": 0.05, "repeat": 14}
{"dt": 0.05, "mouse": {"buttons": [1]}}
{"dt": 0.05, "repeat": 10}
{"dt": 0.05, "mouse": {"buttons": [1]}, "keys": [52]}
{"dt": 0.05, "repeat": 8, "mouse": {"dx": -6, "dy": 3}, "keys": [30]}
SCRIPT
# Player 1 holds the right button: it turns across player 2's path, player 2 runs into the
# wall, and after three such rounds player 1 wins a three-point match.
cat > "$work/match.jsonl" <<'SCRIPT'
{"message": {"command": 40043}}
{"message": "esc", "mouse": {"buttons": [1]}}
{"dt": 0.1, "repeat": 310, "mouse": {"buttons": [1]}}
SCRIPT

cd "$work/assets"
"$build/lightcycle-replay" --shot 1:"$work/start.bmp" --shot 57:"$work/play.bmp" \
    "$work/play.jsonl" > /dev/null
"$build/lightcycle-replay" --shot 297:"$work/crash.bmp" --shot 302:"$work/winner.bmp" \
    "$work/match.jsonl" > /dev/null
for shot in start play crash winner; do
    convert "$work/$shot.bmp" "$docs/$shot.png"
done
echo "wrote $docs/{start,play,crash,winner}.png"
