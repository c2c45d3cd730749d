"""Outside opponents for the computer driver: strategies that play one side of a closed-loop
replay as any program on the other end of the pipe would.

They see only the trace lines (both cycles' positions, headings and open segments), rebuild both
trails from the turns they see, and turn by pressing the player's own inputs in the script:
player 1's mouse buttons, player 2's `,` and `.` keys, held for one pass and released. Each
reacts as a person does: it decides on the world as the trace shows it and its press reaches the
game about a tenth of a second of game time later (0.08 to 0.13 s, drawn for each round), and it
turns at most once in 0.15 s. None of them reads or calls the computer's code; what they know of
the rules (the arena's size, the speed, the 40-unit look-ahead, walls that stop a rider only when
they stand across its path) comes from the game's documentation.
"""
import json
import os
import random
import subprocess
import sys

ARENA = 2000.0      # the boundary walls stand at +-2000 on x and z
LOOK_AHEAD = 40.0   # a wall closer than this ahead of the head is a crash
SPEED = 300.0       # units per second
REACTION = 0.1      # game seconds from seeing the world to the press reaching the game, about
TURN_GAP = 0.15     # least game time between two of its own presses
STEP = ((0, -1), (1, 0), (0, 1), (-1, 0))  # directions 0 to 3: -z, +x, +z, -x
LEFT, RIGHT = "left", "right"

# The planners' map of the arena: cells of 25 units, one bit each in a Python integer, rows of
# CELLS bits followed by one bit that is never free, so that a shift by one never wraps a row.
CELL = 25.0
CELLS = int(2 * ARENA / CELL)
ROW = CELLS + 1
ALL_FREE = sum(((1 << CELLS) - 1) << (r * ROW) for r in range(CELLS))
# COLUMN[k]: bit 0 of each of the first k rows, to draw a wall that runs along z in one go.
COLUMN = [0]
for _r in range(CELLS):
    COLUMN.append(COLUMN[-1] | (1 << (_r * ROW)))


def turned(direction, side):
    return (direction + 3) % 4 if side == LEFT else (direction + 1) % 4


def cell(v):
    return min(CELLS - 1, max(0, int((v + ARENA) // CELL)))


def cell_bit(x, z):
    return 1 << (cell(z) * ROW + cell(x))


def segment_bits(x0, z0, x1, z1):
    """The cells an axis-aligned segment runs through."""
    if x0 == x1:
        r0, r1 = sorted((cell(z0), cell(z1)))
        return (COLUMN[r1 + 1] - COLUMN[r0]) << cell(x0)
    c0, c1 = sorted((cell(x0), cell(x1)))
    return ((1 << (c1 - c0 + 1)) - 1) << (cell(z0) * ROW + c0)


def grow(bits):
    return bits | (bits << 1) | (bits >> 1) | (bits << ROW) | (bits >> ROW)


def room(start, free):
    """The free cells that can be reached from the start's free cells."""
    reached = start & free
    frontier = reached
    while frontier:
        frontier = grow(frontier) & free & ~reached
        reached |= frontier
    return reached


def voronoi(start_a, start_b, free):
    """The free cells each side reaches first (cells reached by both at once belong to neither),
    and whether the two are walled apart: then each has all of its own room."""
    a = start_a & free
    b = start_b & free
    tie = a & b
    met = tie != 0
    a &= ~tie
    b &= ~tie
    open_cells = free & ~(a | b | tie)
    fa, fb = a, b
    while fa or fb:
        na = grow(fa) & open_cells
        nb = grow(fb) & open_cells
        tie = na & nb
        met = met or tie != 0
        fa = na & ~tie
        fb = nb & ~tie
        open_cells &= ~(na | nb)
        a |= fa
        b |= fb
    return a, b, not met and not grow(a) & b


class Rider:
    """One cycle as the trace shows it, with its trail rebuilt from the turns seen."""

    def __init__(self):
        self.closed = []  # (x0, z0, x1, z1) of every finished segment
        self.closed_bits = 0
        self.open_index = None
        self.start = None
        self.head = None
        self.direction = None

    def see(self, player):
        open_index = player["openIndex"]
        sx, sz = player["open"][0], player["open"][1]
        if self.open_index is not None and open_index > self.open_index:
            # The open segment was closed where the new one starts; two turns in one pass
            # leave a segment of no length between them.
            segments = [(self.start[0], self.start[1], sx, sz)]
            segments += [(sx, sz, sx, sz)] * (open_index - self.open_index - 1)
            for s in segments:
                self.closed.append(s)
                self.closed_bits |= segment_bits(*s)
        self.open_index = open_index
        self.start = (sx, sz)
        self.head = (player["x"], player["z"])
        self.direction = player["direction"]


def free_run(walls, x, z, direction):
    """Distance from (x, z) along the direction to the first wall standing across the way."""
    dx, dz = STEP[direction]
    best = ARENA - (x * dx + z * dz)
    for x0, z0, x1, z1 in walls:
        if dx != 0 and x0 == x1 and min(z0, z1) < z < max(z0, z1):
            d = (x0 - x) * dx
        elif dz != 0 and z0 == z1 and min(x0, x1) < x < max(x0, x1):
            d = (z0 - z) * dz
        else:
            continue
        if 0 < d < best:
            best = d
    return best


class View:
    """The world as one side sees it for a press at a given moment: its own head where it will
    be then, the other's open wall stretched by the way it goes meanwhile and its look-ahead."""

    def __init__(self, me, other, lead):
        self.me, self.other = me, other
        dx, dz = STEP[me.direction]
        self.x = me.head[0] + dx * SPEED * lead
        self.z = me.head[1] + dz * SPEED * lead
        self.direction = me.direction
        ox, oz = STEP[other.direction]
        reach = SPEED * lead + LOOK_AHEAD
        self.other_head = (max(-ARENA, min(ARENA, other.head[0] + ox * reach)),
                           max(-ARENA, min(ARENA, other.head[1] + oz * reach)))
        self.lead = lead
        self.trails = me.closed + other.closed + [(me.start[0], me.start[1], self.x, self.z)]
        self.walls = self.trails + [
            (other.start[0], other.start[1], self.other_head[0], self.other_head[1])]
        # Where the other may turn to meanwhile is no place to head for either.
        hx, hz = self.other_head
        for side in (LEFT, RIGHT):
            ax, az = STEP[turned(other.direction, side)]
            self.walls.append((hx, hz, hx + ax * THREAT, hz + az * THREAT))
        self._free = None

    def run(self, move):
        """What is left to ride along a move (None: straight on) before its wall is a crash."""
        direction = self.direction if move is None else turned(self.direction, move)
        return min(free_run(self.walls, self.x, self.z, direction),
                   self.crossing(direction)) - LOOK_AHEAD

    def crossing(self, direction):
        """Where the other's way crosses this one, when it gets there first or about as soon:
        its wall will stand there."""
        other = self.other
        dx, dz = STEP[direction]
        ox, oz = STEP[other.direction]
        if dx * ox + dz * oz != 0:
            return ARENA * 4  # parallel ways never cross
        if dx != 0:
            mine, theirs = (other.head[0] - self.x) * dx, (self.z - other.head[1]) * oz
        else:
            mine, theirs = (other.head[1] - self.z) * dz, (self.x - other.head[0]) * ox
        theirs -= SPEED * self.lead  # where it will be by the press
        if mine <= 0 or theirs <= 0:
            return ARENA * 4
        if theirs < free_run(self.trails, other.head[0], other.head[1], other.direction) \
                and theirs < mine - LOOK_AHEAD + CROSSING_MARGIN:
            return mine
        return ARENA * 4

    def other_far(self):
        """Where the other will be once it has gone on a while, as a person expects it to."""
        other = self.other
        ox, oz = STEP[other.direction]
        reach = min(SPEED * self.lead + FORESIGHT,
                    free_run(self.trails, other.head[0], other.head[1], other.direction) - CELL)
        reach = max(0.0, reach)
        return other.head[0] + ox * reach, other.head[1] + oz * reach

    def free_cells(self):
        if self._free is None:
            me, other = self.me, self.other
            blocked = me.closed_bits | other.closed_bits
            blocked |= segment_bits(me.start[0], me.start[1], self.x, self.z)
            blocked |= segment_bits(other.start[0], other.start[1], *self.other_far())
            self._free = ALL_FREE & ~blocked
        return self._free

    def ride(self, move, length=100.0):
        """The map after a short ride along the move: the free cells, and the cell beyond."""
        direction = self.direction if move is None else turned(self.direction, move)
        dx, dz = STEP[direction]
        length = max(0.0, min(length, self.run(move) - SAFE - SPEED * TURN_GAP))
        ex, ez = self.x + dx * length, self.z + dz * length
        free = self.free_cells() & ~segment_bits(self.x, self.z, ex, ez)
        return free, cell_bit(ex + dx * CELL, ez + dz * CELL)


SAFE = 8.0  # units a move must leave, for a frame that comes late
# A move must leave room to turn again: its own least time between turns, and a late frame.
LEAST_RUN = SAFE + SPEED * TURN_GAP
OPEN_RUN = 200.0  # the least run of a turn taken away from walls
FORESIGHT = 250.0  # how far the planners expect the other to go on
CROSSING_MARGIN = 90.0  # how far ahead of the other it must be to cross its way
THREAT = 100.0  # how far to the side of the other's head it may be by the time it turns


class Strategy:
    near = 60.0       # units left before a crash at which it turns, about: the wall 100 ahead
    every = None      # game seconds between decisions away from walls

    def __init__(self, seed):
        self.rng = random.Random(seed)
        # People differ, and so does one person from game to game: each round its own reaction,
        # distance from a wall at which it turns, and moment of its looks away from walls.
        self.reaction = REACTION * self.rng.uniform(0.8, 1.3)
        self.near = self.near + self.rng.uniform(-15.0, 30.0)
        self.next_look = self.rng.uniform(0.0, self.every or 0.0)

    def decide(self, view, now, dt):
        ahead = view.run(None)
        # A frame's ride more on slow frames, since the next look comes that much later.
        if ahead < self.near + SPEED * max(0.0, dt - 1.0 / 60.0):
            return self.at_wall(view, ahead)
        if self.every is not None and now >= self.next_look:
            self.next_look = now + self.every
            return self.on_open_ground(view, ahead)
        return self.on_the_way(view, ahead, dt)

    def at_wall(self, view, ahead):
        return None

    def on_open_ground(self, view, ahead):
        return None

    def on_the_way(self, view, ahead, dt):
        return None

    def sides(self, view):
        return [(view.run(side), side) for side in (LEFT, RIGHT)]


class WallAvoider(Strategy):
    """Straight on; near a wall, the side with the longer free run."""

    def at_wall(self, view, ahead):
        (left, _), (right, _) = self.sides(view)
        if max(left, right) <= ahead:
            return None
        if left == right:
            return self.rng.choice((LEFT, RIGHT))
        return LEFT if left > right else RIGHT


class RandomCuts(WallAvoider):
    """The wall avoider, and now and then a turn across the arena where there is room."""

    cuts_per_second = 0.4
    cut_room = 400.0

    def on_the_way(self, view, ahead, dt):
        if self.rng.random() >= self.cuts_per_second * dt:
            return None
        open_sides = [side for run, side in self.sides(view) if run > self.cut_room]
        return self.rng.choice(open_sides) if open_sides else None


class SpaceKeeper(Strategy):
    """The move that leaves the most room, weighed near walls and every half second."""

    every = 0.5

    def rooms(self, view, moves, least_run=LEAST_RUN):
        """Each move's score that leaves at least least_run to ride, and whether it is walled
        apart from the other after all of them."""
        # The other's head cell is under its own wall: it is found by the cells around it.
        other = grow(cell_bit(*view.other_far()))
        scores, spaces = {}, {}
        alone = True
        for move in moves:
            if view.run(move) < least_run:
                continue
            free, beyond = view.ride(move)
            reach = room(beyond, free)
            apart = not other & reach
            spaces[move] = reach.bit_count()
            scores[move] = self.score(spaces[move], apart, beyond, other, free)
            alone = alone and apart
        # Whatever else a move is worth, one that leaves much less room than another is not
        # taken: cells won are no use in a room it cannot get out of.
        most = max(spaces.values(), default=0)
        return {m: v for m, v in scores.items() if spaces[m] >= most * self.room_share}, alone

    room_share = 0.0

    def score(self, space, apart, beyond, other, free):
        return space

    # How much better than going on a turn must be, so that a noise of a few cells is no
    # reason to turn.
    slack_cells = 2
    slack_share = 0.05

    def slack(self, best):
        return self.slack_cells + abs(best) * self.slack_share

    def choose(self, view, scored, must_turn):
        scores, alone = scored
        if not scores:
            return None
        best = max(scores.values())
        slack = self.slack(best)
        if not must_turn and None in scores and scores[None] >= best - slack:
            return None
        turns = {side: score for side, score in scores.items() if side is not None}
        if not turns:
            return None
        top = max(turns.values())
        close = [side for side, score in turns.items() if score >= top - slack]
        if len(close) == 1:
            return close[0]
        # Alike. Alone, towards the nearer wall, so that a room is filled from its edge inwards;
        # sharing it, along the longer run, away from the other's way.
        (left, _), (right, _) = self.sides(view)
        if left == right:
            return self.rng.choice(close)
        return LEFT if (left < right) == alone else RIGHT

    def at_wall(self, view, ahead):
        scored = self.rooms(view, (LEFT, RIGHT))
        if not scored[0]:
            # No turn leaves room to turn again: the longer run, as the wall avoider would.
            return WallAvoider.at_wall(self, view, ahead)
        return self.choose(view, scored, True)

    def on_open_ground(self, view, ahead):
        # Away from walls a turn into a short run is a turn into a pocket: left for the walls.
        return self.choose(view, self.rooms(view, (None, LEFT, RIGHT), OPEN_RUN), False)


class TerritoryPlayer(SpaceKeeper):
    """Towards the cells it reaches before the opponent; walled apart, it fills its own room."""

    every = 0.5

    room_share = 0.9

    def score(self, space, apart, beyond, other, free):
        if apart:
            # Walled apart: its own room against the other's.
            return space - room(other, free).bit_count()
        mine, theirs, _ = voronoi(beyond, other, free)
        return mine.bit_count() - theirs.bit_count()

    slack_cells = 400
    slack_share = 0.0


STRATEGIES = {
    "wall": WallAvoider,
    "cuts": RandomCuts,
    "space": SpaceKeeper,
    "territory": TerritoryPlayer,
}
NAMES = {
    "wall": "wall avoider",
    "cuts": "wall avoider with random cuts",
    "space": "space keeper",
    "territory": "territory player",
}

LEFT_KEY, RIGHT_KEY = 0x33, 0x34  # player 2's `,` and `.`


def press_line(side, move, dt):
    """One pass of the script: the press of a turn, or nothing held."""
    if move is None:
        return '{"dt": %r}\n' % dt
    if side == 1:
        return '{"dt": %r, "mouse": {"buttons": [%d]}}\n' % (dt, 0 if move == LEFT else 1)
    return '{"dt": %r, "keys": [%d]}\n' % (dt, LEFT_KEY if move == LEFT else RIGHT_KEY)


def frame_times(seed, hz, jitter):
    """The frames' time steps: 1/hz, or spread evenly by up to jitter of it either way."""
    base = 1.0 / hz
    rng = random.Random(seed * 1000003 + 17)
    while True:
        yield base * (1.0 + jitter * (2.0 * rng.random() - 1.0)) if jitter else base


def replay_process(replay, assets, options):
    args = os.environ.get("STRENGTH_WRAP", "").split() + [replay, "--size", "64x48"] + options
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy",
               LP_NUM_THREADS="0")
    return subprocess.Popen(args + ["-"], cwd=assets, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                            bufsize=1)


def ended_early(proc, seed):
    proc.wait()
    return RuntimeError("the replay tool ended early (seed %d, status %d): %s"
                        % (seed, proc.returncode, proc.stderr.read().strip()))


def finish(proc):
    proc.stdin.close()
    proc.stdout.read()
    proc.stderr.read()
    proc.wait()


def play_opponent_round(replay, assets, name, skill, side, seed, limit, hz=60.0, jitter=0.0,
                        watch=None, strategies=None):
    """One round of strategy name on player side against the computer at skill on the other:
    who crashed ([player 1, player 2]) and after how many game seconds."""
    proc = replay_process(replay, assets, ["--seed", str(seed),
                                           "--computer", "%d:%s" % (3 - side, skill)])
    strategy = (strategies or STRATEGIES)[name](seed)
    riders = [Rider(), Rider()]
    me, other = riders[side - 1], riders[2 - side]
    times = frame_times(seed, hz, jitter)
    proc.stdin.write('{"message": "esc", "dt": %r}\n' % (1.0 / hz))
    proc.stdin.flush()
    if not proc.stdout.readline():
        raise ended_early(proc, seed)
    in_flight = []      # time steps of the passes written and not answered yet
    read_time = 0.0     # game time at the end of the last pass answered
    written_time = 0.0  # game time at the end of the last pass written
    last_press = -1.0   # when its last press reached the game
    press_seen = 0.0    # the end of the pass of its last press: its turn shows from there
    try:
        def write(move):
            nonlocal written_time
            dt = next(times)
            proc.stdin.write(press_line(side, move, dt))
            in_flight.append(dt)
            written_time += dt

        # A press decided now reaches the game in the first pass that begins a reaction later.
        while written_time < strategy.reaction - 1e-9:
            write(None)
        proc.stdin.flush()
        while True:
            line = proc.stdout.readline()
            if not line:
                raise ended_early(proc, seed)
            dt = in_flight.pop(0)
            read_time += dt
            state = json.loads(line)
            if watch is not None:
                watch(state)
            crashed = state["match"]["crashed"]
            if crashed != [0, 0]:
                return crashed, read_time
            if read_time >= limit:
                return [0, 0], limit
            for rider, player in zip(riders, state["players"]):
                rider.see(player)
            while written_time < read_time + strategy.reaction - 1e-9:
                write(None)
            move = None
            # The pass after a press releases it, however long the frames are.
            if read_time >= press_seen - 1e-9 and written_time >= last_press + TURN_GAP - 1e-9 \
                    and written_time > press_seen + 1e-9:
                view = View(me, other, written_time - read_time)
                move = strategy.decide(view, read_time, dt)
            if move is not None:
                last_press = written_time
            write(move)
            if move is not None:
                press_seen = written_time
            proc.stdin.flush()
    finally:
        finish(proc)


def main():
    """One round from the command line, as its own process, so that rounds played side by side
    do not wait on each other's Python: prints who crashed and when, as JSON."""
    round_main(STRATEGIES)


def round_main(strategies):
    """The command line of one round, for the strategies given by name."""
    import argparse
    parser = argparse.ArgumentParser(description=main.__doc__.splitlines()[0])
    parser.add_argument("--replay", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--strategy", required=True, choices=sorted(strategies))
    parser.add_argument("--skill", required=True, choices=("easy", "normal", "hard"))
    parser.add_argument("--side", type=int, required=True, choices=(1, 2))
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--limit", type=float, required=True)
    parser.add_argument("--hz", type=float, default=60.0)
    parser.add_argument("--jitter", type=float, default=0.0)
    o = parser.parse_args()
    try:
        crashed, length = play_opponent_round(o.replay, o.assets, o.strategy, o.skill, o.side,
                                              o.seed, o.limit, o.hz, o.jitter,
                                              strategies=strategies)
    except (RuntimeError, OSError) as e:
        print(e, file=sys.stderr)
        sys.exit(3)
    print(json.dumps({"crashed": crashed, "length": length}))


if __name__ == "__main__":
    main()
