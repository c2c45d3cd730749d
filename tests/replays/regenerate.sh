#!/bin/sh
# Writes the expected trace of every script in this folder: NAME.jsonl gives NAME.trace.jsonl.
# A script's options for the tool stand on a "# options:" line of its own.
# Usage: regenerate.sh REPLAY_TOOL ASSET_FOLDER
set -eu
replay=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
assets=$2
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*.jsonl; do
	case "$script" in *.trace.jsonl) continue ;; esac
	options=$(sed -n 's/^# options://p' "$script")
	trace=${script%.jsonl}.trace.jsonl
	# shellcheck disable=SC2086 # the options are words
	(cd "$assets" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2 \
		"$replay" $options "$script") > "$trace"
	echo "wrote $trace"
done
