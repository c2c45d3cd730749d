#!/usr/bin/env python3
"""How strong the computer driver is, measured headlessly through lightcycle-replay.

Plays seeded rounds between two skills in closed loop (the replay tool reads its script from
standard input and answers each pass with a trace line), swapping the players every other round,
and prints each pairing's win rates and average round length.

    tools/computer_strength.py --replay build/lightcycle-replay --assets build/assets \\
        --pair hard:normal --pair normal:easy --pair hard:hard --rounds 200
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys

DT = 1.0 / 60.0  # one frame of a 60 Hz display
CHUNK = 30       # passes asked for at a time
NO_CRASH = '"crashed": [0,0]'


def play_round(replay, assets, first, second, seed, limit):
    """One round, first driving player 1 and second player 2: who crashed, after how long."""
    args = os.environ.get("STRENGTH_WRAP", "").split() + [replay, "--size", "64x48", "--seed", str(seed),
            "--computer", "1:" + first, "--computer", "2:" + second, "-"]
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LP_NUM_THREADS="0")
    proc = subprocess.Popen(args, cwd=assets, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env, bufsize=1)
    proc.stdin.write('{"message": "esc", "dt": %r}\n' % DT)
    proc.stdin.flush()
    proc.stdout.readline()
    passes = 0
    crashed = None
    while crashed is None and passes * DT < limit:
        proc.stdin.write('{"dt": %r, "repeat": %d}\n' % (DT, CHUNK))
        proc.stdin.flush()
        for _ in range(CHUNK):
            line = proc.stdout.readline()
            if not line:
                proc.wait()
                raise RuntimeError("the replay tool ended early (seed %d, status %d): %s"
                                   % (seed, proc.returncode, proc.stderr.read().strip()))
            passes += 1
            if crashed is None and NO_CRASH not in line:
                crashed = json.loads(line)["match"]["crashed"]
                length = passes * DT
    proc.stdin.close()
    proc.stdout.read()
    proc.stderr.read()
    proc.wait()
    if crashed is None:
        return [0, 0], limit
    return crashed, length


def play_pairing(replay, assets, a, b, rounds, seed, limit, jobs):
    """rounds seeded rounds of skill a against skill b; a drives player 1 in the even ones."""
    def one(k):
        swapped = k % 2 == 1
        first, second = (b, a) if swapped else (a, b)
        # The game is deterministic, so a round whose tool died is simply played again.
        for attempt in range(3):
            try:
                crashed, length = play_round(replay, assets, first, second, seed + k, limit)
                break
            except RuntimeError as e:
                if attempt == 2:
                    raise
                print("retrying: %s" % e, file=sys.stderr)
        if swapped:
            crashed = crashed[::-1]
        return crashed, length

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(one, range(rounds)))
    wins_a = sum(1 for c, _ in results if c == [0, 1])
    wins_b = sum(1 for c, _ in results if c == [1, 0])
    draws = rounds - wins_a - wins_b
    average = sum(length for _, length in results) / rounds
    return wins_a, wins_b, draws, average


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--replay", required=True, help="the lightcycle-replay binary")
    parser.add_argument("--assets", required=True, help="a folder of generated assets")
    parser.add_argument("--pair", action="append", required=True,
                        help="SKILL:SKILL, for example hard:normal")
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1, help="the first round's seed")
    parser.add_argument("--limit", type=float, default=600.0,
                        help="game seconds after which a round counts as a draw")
    parser.add_argument("--jobs", type=int, default=8)
    options = parser.parse_args()
    replay = os.path.abspath(options.replay)
    for pair in options.pair:
        a, b = pair.split(":")
        wins_a, wins_b, draws, average = play_pairing(
            replay, options.assets, a, b, options.rounds, options.seed, options.limit,
            options.jobs)
        n = options.rounds
        print("%s vs %s: %d rounds, %s wins %d (%.1f%%), %s wins %d (%.1f%%), draws %d, "
              "average round %.1f s" % (a, b, n, a, wins_a, 100.0 * wins_a / n, b, wins_b,
                                        100.0 * wins_b / n, draws, average))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
