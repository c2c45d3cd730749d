#!/usr/bin/env python3
"""How strong the computer driver is, measured headlessly through lightcycle-replay.

Plays seeded rounds in closed loop (the replay tool reads its script from standard input and
answers each pass with a trace line): between two skills (--pair), or between a skill and an
outside strategy of tools/opponents.py that plays the other side from the trace alone
(--opponent). The sides swap every other round. It prints each pairing's wins, draws, average
round, a 95% interval on the win rate of the decided rounds and how many of the second side's
wins came in the first 5 s (the opening's), or with --markdown a table row.

    tools/computer_strength.py --replay build/lightcycle-replay --assets build/assets \\
        --pair hard:normal --pair normal:easy --rounds 200
    tools/computer_strength.py --replay build/lightcycle-replay --assets build/assets \\
        --opponent space:hard --opponent territory:normal --rounds 100 --limit 300

Strategies: wall (wall avoider), cuts (the wall avoider with random cuts across the arena),
space (space keeper), territory (territory player); kept apart from the computer's tuning
(tools/held_out_opponents.py): search (search player), chambers (territory player with chambers).
"""
import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import opponents  # noqa: E402
import held_out_opponents  # noqa: E402

# Every strategy by name, and its label; the held-out ones run from their own file.
STRATEGIES = dict(opponents.STRATEGIES, **held_out_opponents.HELD_OUT)
NAMES = dict(opponents.NAMES, **held_out_opponents.HELD_OUT_NAMES)

CHUNK = 30       # passes asked for at a time
NO_CRASH = '"crashed": [0,0]'


def play_round(replay, assets, first, second, seed, limit, hz, jitter):
    """One round, first driving player 1 and second player 2: who crashed, after how long."""
    proc = opponents.replay_process(replay, assets, ["--seed", str(seed), "--computer",
                                                     "1:" + first, "--computer", "2:" + second])
    times = opponents.frame_times(seed, hz, jitter)
    proc.stdin.write('{"message": "esc", "dt": %r}\n' % (1.0 / hz))
    proc.stdin.flush()
    proc.stdout.readline()
    elapsed = 0.0
    crashed = None
    try:
        while crashed is None and elapsed < limit:
            steps = [next(times) for _ in range(CHUNK)]
            if jitter:
                proc.stdin.write("".join('{"dt": %r}\n' % dt for dt in steps))
            else:
                proc.stdin.write('{"dt": %r, "repeat": %d}\n' % (steps[0], CHUNK))
            proc.stdin.flush()
            for dt in steps:
                line = proc.stdout.readline()
                if not line:
                    raise opponents.ended_early(proc, seed)
                elapsed += dt
                if crashed is None and NO_CRASH not in line:
                    crashed = json.loads(line)["match"]["crashed"]
                    length = elapsed
    finally:
        opponents.finish(proc)
    if crashed is None:
        return [0, 0], limit
    return crashed, length


def play_opponent_round(replay, assets, name, skill, side, seed, limit, hz, jitter):
    """One round of an outside strategy, played by tools/opponents.py as a process of its own:
    the rounds played at once then do not take turns at one Python interpreter."""
    script = "held_out_opponents.py" if name in held_out_opponents.HELD_OUT else "opponents.py"
    args = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), script),
            "--replay", replay, "--assets", assets, "--strategy", name, "--skill", skill,
            "--side", str(side), "--seed", str(seed), "--limit", repr(limit), "--hz", repr(hz),
            "--jitter", repr(jitter)]
    done = subprocess.run(args, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(done.stderr.strip() or "the opponent ended with status %d"
                           % done.returncode)
    try:
        result = json.loads(done.stdout)
        return result["crashed"], result["length"]
    except (ValueError, KeyError, TypeError) as e:
        raise RuntimeError("the opponent's answer cannot be read: %s" % e) from e


def play_pairing(replay, assets, a, b, rounds, seed, limit, jobs, hz=60.0, jitter=0.0):
    """rounds seeded rounds of a against skill b; a plays player 1 in the even ones. a is a skill,
    or an outside strategy given as ("opponent", NAME)."""
    def one(k):
        swapped = k % 2 == 1
        first, second = (b, a) if swapped else (a, b)
        # The game is deterministic, so a round whose tool died is simply played again.
        for attempt in range(3):
            try:
                if isinstance(a, tuple):
                    crashed, length = play_opponent_round(
                        replay, assets, a[1], b, 2 if swapped else 1, seed + k, limit, hz,
                        jitter)
                else:
                    crashed, length = play_round(replay, assets, first, second, seed + k,
                                                 limit, hz, jitter)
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
    early_b = sum(1 for c, length in results if c == [1, 0] and length <= EARLY)
    return wins_a, wins_b, draws, average, early_b


EARLY = 5.0  # game seconds: a win by then is the opening's, and says little of the rest


def wilson(wins, n, z=1.96):
    """The 95% Wilson score interval of a win rate of wins in n, as fractions."""
    if n == 0:
        return 0.0, 1.0
    p = wins / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return max(0.0, centre - half), min(1.0, centre + half)


def skill(value, parser):
    if value not in ("easy", "normal", "hard"):
        parser.error("unknown skill %r: easy, normal or hard" % value)
    return value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--replay", required=True, help="the lightcycle-replay binary")
    parser.add_argument("--assets", required=True, help="a folder of generated assets")
    parser.add_argument("--pair", action="append", default=[],
                        help="SKILL:SKILL, for example hard:normal")
    parser.add_argument("--opponent", action="append", default=[],
                        help="STRATEGY:SKILL, for example space:hard (strategies: %s)"
                        % ", ".join(STRATEGIES))
    parser.add_argument("--rounds", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1, help="the first round's seed")
    parser.add_argument("--limit", type=float, default=600.0,
                        help="game seconds after which a round counts as a draw")
    parser.add_argument("--hz", type=float, default=60.0, help="frames a second")
    parser.add_argument("--jitter", type=float, default=0.0,
                        help="spread each frame's time step evenly by up to this fraction")
    parser.add_argument("--jobs", type=int, default=min(6, os.cpu_count() or 1))
    parser.add_argument("--markdown", action="store_true",
                        help="print a table row per pairing, for docs/computer.md")
    options = parser.parse_args()
    if not options.pair and not options.opponent:
        parser.error("give at least one --pair or --opponent")
    if options.rounds < 1 or options.jobs < 1 or not 1 <= options.hz <= 1000 or \
            not 0 <= options.jitter < 1 or options.limit <= 0:
        parser.error("--rounds and --jobs must be at least 1, --hz from 1 to 1000, "
                     "--jitter from 0 to below 1 and --limit above 0")
    pairings = []
    for pair in options.pair:
        a, _, b = pair.partition(":")
        pairings.append((skill(a, parser), skill(b, parser), a, b))
    for opponent in options.opponent:
        name, _, b = opponent.partition(":")
        if name not in STRATEGIES:
            parser.error("unknown strategy %r: %s" % (name, ", ".join(STRATEGIES)))
        pairings.append((("opponent", name), skill(b, parser), name, b))
    replay = os.path.abspath(options.replay)
    if options.markdown:
        print("| opponent | skill | rounds | skill wins | opponent wins | draws | skill's win rate "
              "of decided rounds (95% interval) | average round |")
        print("|---|---|---|---|---|---|---|---|")
    for a, b, name_a, name_b in pairings:
        wins_a, wins_b, draws, average, early_b = play_pairing(
            replay, options.assets, a, b, options.rounds, options.seed, options.limit,
            options.jobs, options.hz, options.jitter)
        n = options.rounds
        decided = wins_a + wins_b
        low, high = wilson(wins_b, decided)
        rate = "%.0f%% (%.0f-%.0f%%)" % (100.0 * wins_b / decided, 100 * low, 100 * high) \
            if decided else "none decided"
        if options.markdown:
            label = NAMES.get(name_a, name_a.capitalize())
            print("| %s | %s | %d | %d | %d | %d | %s | %.1f s |"
                  % (label, name_b.capitalize(), n, wins_b, wins_a, draws, rate, average))
        else:
            print("%s vs %s: %d rounds, %s wins %d (%.1f%%), %s wins %d (%.1f%%), draws %d, "
                  "average round %.1f s; %s's win rate of decided rounds %s; %s's wins in the "
                  "first %g s %d"
                  % (name_a, name_b, n, name_a, wins_a, 100.0 * wins_a / n, name_b, wins_b,
                     100.0 * wins_b / n, draws, average, name_b, rate, name_b, EARLY, early_b))
        sys.stdout.flush()


if __name__ == "__main__":
    try:
        main()
    except (RuntimeError, OSError) as e:
        sys.exit("computer_strength.py: %s" % e)
