#!/usr/bin/env python3
"""Soak: a long, seeded, random game driven through lightcycle-replay, checked as it runs.

It writes a script of MINUTES of game time (turns, zig-zag bursts that fill the trails, aiming,
zoom, pauses, menu commands, New Game, window resizes), runs the replay tool on it in a folder of
freshly generated assets, and fails unless: the tool exits 0 with {"exit": 0}; nothing is
written to standard error (sanitizer reports land there); every pass keeps each trail's open
segment index within the trail's 1000 segments; and resident memory over the last 15 s of game
time is no more than LIMIT MiB above what it was over the 15 s after the first minute (medians).

Under AddressSanitizer, run it with a small quarantine (quarantine_size_mb=1): freed blocks wait
there, and a large quarantine filling over minutes looks like growth."""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# Keys by their DirectInput codes: player 2's turns, aiming and zoom, player 1's zoom.
COMMA, PERIOD, KEY_W, KEY_S, KEY_A, KEY_D, SPACE, NUMPAD_PLUS = 51, 52, 17, 31, 30, 32, 57, 78
# Menu commands a player may choose mid-game; Exit is left out, the run must go the whole way.
MENU = [40003, 40030, 40031, 40032, 40033, 40034, 40035, 40036, 40039, 40043, 40044, 40045,
        40059, 40060, 40016, 40042, 40062]


def make_script(minutes, seed):
    rng = random.Random(seed)
    lines = ['{"message": "esc"}']  # the game starts paused
    paused = False
    game_time = 0.0

    def add(line, dt, repeat=1):
        nonlocal game_time
        entry = dict(line)
        entry["dt"] = round(dt, 4)
        if repeat > 1:
            entry["repeat"] = repeat
        lines.append(json.dumps(entry, separators=(",", ":")))
        game_time += dt * repeat

    while game_time < minutes * 60:
        dt = rng.uniform(0.005, 0.04)
        roll = rng.random()
        if roll < 0.30:
            add({}, dt, rng.randint(5, 120))  # ride straight on
        elif roll < 0.45:
            add({"mouse": {"buttons": [rng.randint(0, 1)]}}, dt)  # player 1 turns
            add({}, dt, rng.randint(1, 20))
        elif roll < 0.60:
            add({"keys": [rng.choice([COMMA, PERIOD])]}, dt)  # player 2 turns
            add({}, dt, rng.randint(1, 20))
        elif roll < 0.65:
            # A burst of alternating turns: many short walls, so the trails fill up.
            for i in range(rng.randint(50, 400)):
                add({"mouse": {"buttons": [i % 2]}, "keys": [COMMA if i % 2 else PERIOD]}, 0.01)
                add({}, 0.01)
        elif roll < 0.80:
            aim = {"mouse": {"dx": rng.randint(-40, 40), "dy": rng.randint(-40, 40)},
                   "keys": rng.sample([KEY_W, KEY_S, KEY_A, KEY_D], rng.randint(0, 2))}
            add(aim, dt, rng.randint(1, 30))
        elif roll < 0.85:
            add({"keys": [rng.choice([SPACE, NUMPAD_PLUS])]}, dt, rng.randint(1, 40))
        elif roll < 0.90:
            add({"message": "esc"}, dt)  # pause and resume
            paused = not paused
            add({}, dt, rng.randint(1, 50))
        elif roll < 0.98:
            add({"message": {"command": rng.choice(MENU)}}, dt)
        else:
            size = [rng.choice([320, 640, 800, 1024]), rng.choice([240, 461, 600, 700])]
            add({"message": {"size": size}}, dt)
        if paused and rng.random() < 0.5:
            add({"message": "esc"}, dt)
            paused = False
    return lines


def median(values):
    ordered = sorted(values)
    return ordered[len(ordered) // 2] if ordered else 0


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--replay", default=os.environ.get("LIGHTCYCLE_REPLAY"))
    parser.add_argument("--assets-tool", default=os.environ.get("LIGHTCYCLE_ASSETS_TOOL"))
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--limit-mib", type=float, default=8)
    args = parser.parse_args()
    if not args.replay or not args.assets_tool:
        sys.exit("soak: give --replay and --assets-tool (or LIGHTCYCLE_REPLAY, LIGHTCYCLE_ASSETS_TOOL)")
    replay, assets_tool = os.path.abspath(args.replay), os.path.abspath(args.assets_tool)

    work = tempfile.mkdtemp(prefix="lightcycle-soak-")
    try:
        assets = os.path.join(work, "assets")
        subprocess.run([assets_tool, assets], check=True)
        script = os.path.join(work, "soak.jsonl")
        lines = make_script(args.minutes, args.seed)
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        errors_path = os.path.join(work, "errors.txt")
        with open(errors_path, "w") as errors:
            # A shot makes the tool draw every frame, as the game does: the drawing's memory is
            # part of what is watched.
            shot = "1:" + os.path.join(work, "first.bmp")
            tool = subprocess.Popen([replay, "--shot", shot, script], cwd=assets,
                                    stdout=subprocess.PIPE, stderr=errors, text=True,
                                    bufsize=1 << 16)
            # Memory is sampled beside the run; each sample is tied to the game time reached.
            progress = {"time": 0.0, "done": False}
            samples = []

            def sample():
                while not progress["done"]:
                    kib = resident_kib(tool.pid)
                    if kib:
                        samples.append((progress["time"], kib))
                    time.sleep(0.2)

            sampler = threading.Thread(target=sample, daemon=True)
            sampler.start()
            passes, last, worst_index, faults = 0, "", 0, []
            for line in tool.stdout:
                last = line.strip()
                trace = json.loads(last)
                if "exit" in trace:
                    continue
                passes += 1
                progress["time"] += trace.get("clock", {}).get("stepMatch", 0) or 0
                for number, player in enumerate(trace.get("players", [])):
                    index = player["openIndex"]
                    worst_index = max(worst_index, index)
                    if not 0 <= index < 1000 and len(faults) < 10:
                        faults.append(f"pass {passes}: player {number + 1} openIndex {index}")
            status = tool.wait()
            progress["done"] = True
            sampler.join()
        stderr_text = open(errors_path).read()

        # Game time is the frame steps the trace reports; it stands still while paused.
        script_minutes = args.minutes
        # Each end is the median over a window of game time, so that one sample taken while the
        # rasteriser's threads held a little more does not pass for growth.
        window = 15.0
        after = [(t, kib) for t, kib in samples if t >= 60] or samples
        start_kib = median([kib for t, kib in after if t < after[0][0] + window]) if after else 0
        end_kib = median([kib for t, kib in samples if t > samples[-1][0] - window]) if samples else 0
        growth_mib = (end_kib - start_kib) / 1024
        print(f"soak: seed {args.seed}, {script_minutes:g} min of script, {len(lines)} lines, "
              f"{passes} passes, highest openIndex {worst_index}")
        print(f"soak: resident memory after the first minute {start_kib / 1024:.1f} MiB, at the "
              f"end {end_kib / 1024:.1f} MiB (growth {growth_mib:+.1f} MiB, limit "
              f"{args.limit_mib:g})")
        problems = list(faults)
        if status != 0:
            problems.append(f"replay tool exited {status}")
        if last != '{"exit": 0}':
            problems.append(f"last trace line was {last[:200]!r}")
        if stderr_text.strip():
            problems.append("standard error:\n" + stderr_text[-4000:])
        if growth_mib > args.limit_mib:
            problems.append(f"memory grew by {growth_mib:.1f} MiB")
        if not samples:
            problems.append("no memory samples were taken")
        for problem in problems:
            print("soak: FAIL: " + problem)
        return 1 if problems else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
