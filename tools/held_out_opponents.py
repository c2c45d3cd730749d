"""Outside strategies kept apart from the computer's tuning: no rule of the computer's was chosen
on them, so what the computer scores against them says how it fares against players it has not
met. Like the others in tools/opponents.py they read only the trace and press the player's own
inputs; they know the rules only as the documentation gives them.

- search: alpha-beta over both riders' next moves on a map of 50-unit cells, each line scored by
  territory (the cells each head reaches first); walled apart, by a room fill that counts the
  room's chambers and the doors (cut cells) between them, not its raw size. It reacts 0.1 s after
  seeing and turns at most once in 0.15 s.
- chambers: a territory player that counts, once walled apart, the chambers of its room and their
  doors as the search player does, and weighs territory with a small slack and a short look.
"""
import opponents
from opponents import (ARENA, LEAST_RUN, LEFT, OPEN_RUN, RIGHT, SpaceKeeper, Strategy,
                       WallAvoider, turned)

# The search's map: 80 x 80 cells of 50 units, rows of CELLS bits and one never-free bit.
CELL = 50.0
CELLS = int(2 * ARENA / CELL)
ROW = CELLS + 1
ALL_FREE = sum(((1 << CELLS) - 1) << (r * ROW) for r in range(CELLS))
COLUMN = [0]
for _r in range(CELLS):
    COLUMN.append(COLUMN[-1] | (1 << (_r * ROW)))
DELTA = (-ROW, 1, ROW, -1)  # a step of a cell index along directions 0 to 3


def cell(v):
    return min(CELLS - 1, max(0, int((v + ARENA) // CELL)))


def index(x, z):
    return cell(z) * ROW + cell(x)


def segment_bits(x0, z0, x1, z1):
    if x0 == x1:
        r0, r1 = sorted((cell(z0), cell(z1)))
        return (COLUMN[r1 + 1] - COLUMN[r0]) << cell(x0)
    c0, c1 = sorted((cell(x0), cell(x1)))
    return ((1 << (c1 - c0 + 1)) - 1) << (cell(z0) * ROW + c0)


def grow(bits):
    return bits | (bits << 1) | (bits >> 1) | (bits << ROW) | (bits >> ROW)


def voronoi_score(a, b, free):
    """Cells a reaches first less those b reaches first; both fills from their cells at once."""
    tie = a & b
    a &= ~tie
    b &= ~tie
    open_cells = free & ~(a | b | tie)
    fa, fb = a, b
    while fa or fb:
        na = grow(fa) & open_cells
        nb = grow(fb) & open_cells
        tie = na & nb
        fa = na & ~tie
        fb = nb & ~tie
        open_cells &= ~(na | nb)
        a |= fa
        b |= fb
    return a.bit_count() - b.bit_count(), (grow(a) & b) != 0 or tie != 0


def room(start, free):
    reached = start & free
    frontier = reached
    while frontier:
        frontier = grow(frontier) & free & ~reached
        reached |= frontier
    return reached


def neighbours(i, free):
    for d in DELTA:
        j = i + d
        if j >= 0 and (free >> j) & 1:
            yield j


def chamber_fill(start, free):
    """How many cells a rider starting in cell start can fill of its room: the room's chambers
    (parts joined only through single cells, its doors) form a tree, and a rider that goes
    through a door cannot come back, so it fills its own chamber and then the best branch."""
    if start < 0 or not (free >> start) & 1:
        return 0
    cells = room(1 << start, free)
    # Cut cells by Tarjan's depth-first search, without recursion.
    order, low, parent = {start: 0}, {start: 0}, {start: -1}
    cut = set()
    children = 0
    stack = [(start, neighbours(start, cells))]
    counter = 1
    while stack:
        v, it = stack[-1]
        advanced = False
        for w in it:
            if w not in order:
                order[w] = low[w] = counter
                counter += 1
                parent[w] = v
                if v == start:
                    children += 1
                stack.append((w, neighbours(w, cells)))
                advanced = True
                break
            if w != parent[v]:
                low[v] = min(low[v], order[w])
        if advanced:
            continue
        stack.pop()
        p = parent[v]
        if p >= 0:
            low[p] = min(low[p], low[v])
            if p != start and low[v] >= order[p]:
                cut.add(p)
    if children > 1:
        cut.add(start)
    if not cut:
        return cells.bit_count()
    # Chambers: the room less its doors, each a part of its own.
    doors = 0
    for c in cut:
        doors |= 1 << c
    inner = cells & ~doors
    chambers = []
    left = inner
    while left:
        low_bit = left & -left
        part = room(low_bit, inner)
        chambers.append(part)
        left &= ~part

    def best_from(part, seen):
        # The part itself, then through a door beside it into the best part not yet counted.
        best = 0
        for c in cut:
            if c in seen or not grow(part) & (1 << c):
                continue
            for k, other in enumerate(chambers):
                if other is part or k in seen or not grow(1 << c) & other:
                    continue
                best = max(best, 1 + best_from(other, seen | {c, k}))
        return part.bit_count() + best

    first = 1 << start
    if start in cut:
        return 1 + max((best_from(p, {start, k}) for k, p in enumerate(chambers)
                        if grow(first) & p), default=0)
    k0 = next(k for k, p in enumerate(chambers) if p & first)
    return best_from(chambers[k0], {k0})


class Board:
    """The world of one decision on the search's map: the free cells and both heads' cells."""

    def __init__(self, view):
        me, other = view.me, view.other
        blocked = 0
        for s in me.closed + other.closed:
            blocked |= segment_bits(*s)
        blocked |= segment_bits(me.start[0], me.start[1], view.x, view.z)
        ox, oz = view.other_head
        blocked |= segment_bits(other.start[0], other.start[1], ox, oz)
        self.free = ALL_FREE & ~blocked
        self.own = (index(view.x, view.z), view.direction)
        self.other = (index(ox, oz), other.direction)


def step(head, move, free, cells):
    """A head's move on the map: its first cell turned (or not), then straight on; the cells it
    takes and where it ends. None when its first cell is blocked."""
    i, d = head
    if move is not None:
        d = turned(d, move)
    taken = 0
    for k in range(cells):
        j = i + DELTA[d]
        col = j % ROW
        if j < 0 or col >= CELLS or not (free >> j) & 1:
            if k == 0:
                return None
            break
        i = j
        taken |= 1 << j
    return (i, d), taken


MOVES = (None, LEFT, RIGHT)
CRASH = -10 ** 6


class SearchPlayer(Strategy):
    """Alpha-beta over both riders' moves, territory at the leaves; apart, the chamber fill."""

    every = 0.3
    near = 50.0
    depth = 2            # moves of each rider
    ride_cells = (2, 3)  # cells each move rides at each depth
    slack = 6            # cells of territory a turn away from walls must gain

    def __init__(self, seed):
        super().__init__(seed)
        # The same player every round: 0.1 s from seeing to the press, the same distance from a
        # wall, the same moments of its looks. Only a tie between moves is the seed's.
        self.reaction = opponents.REACTION
        self.near = SearchPlayer.near
        self.next_look = 0.0

    def search(self, free, own, other, depth, ply, alpha, beta):
        """The best of own's moves against the other's worst reply for own."""
        best = CRASH + ply
        cells = self.ride_cells[min(ply, len(self.ride_cells) - 1)]
        for move in MOVES:
            mine = step(own, move, free, cells)
            if mine is None:
                continue
            own_head, own_taken = mine
            after_own = free & ~own_taken
            worst = -CRASH
            for reply in MOVES:
                theirs = step(other, reply, after_own, cells)
                if theirs is None:
                    continue
                other_head, other_taken = theirs
                after = after_own & ~other_taken
                if depth <= 1:
                    value, _ = voronoi_score(1 << own_head[0], 1 << other_head[0], after)
                else:
                    value = self.search(after, own_head, other_head, depth - 1, ply + 1,
                                        max(alpha, best), min(beta, worst))
                worst = min(worst, value)
                if worst <= max(alpha, best):
                    break
            if worst == -CRASH:  # no reply: the other is walled in
                worst = -CRASH // 2
            best = max(best, worst)
            if best >= beta:
                break
        return best

    room_share = 0.8  # a move into less of a room than this share of another's is no move

    def spaces(self, view, moves):
        """The room each move leaves, on the finer 25-unit map of the other strategies: the search's
        map is too coarse to see a pocket between two lanes."""
        out = {}
        for move in moves:
            if view.run(move) < (LEAST_RUN if move is not None else 0.0):
                continue
            free, beyond = view.ride(move)
            out[move] = opponents.room(beyond, free).bit_count()
        return out

    def scores(self, view, moves):
        board = Board(view)
        free = board.free
        _, touching = voronoi_score(1 << board.own[0], 1 << board.other[0], free)
        spaces = self.spaces(view, moves)
        most = max(spaces.values(), default=0)
        out = {}
        for move in moves:
            if move not in spaces or spaces[move] < self.room_share * most:
                continue
            first = step(board.own, move, free, self.ride_cells[0])
            if first is None:
                # The map is coarser than the walls: a move the exact look allows is scored as
                # the room beside it.
                out[move] = CRASH // 4 + min(view.run(move), 2000.0)
                continue
            head, taken = first
            if not touching:
                out[move] = chamber_fill(head[0], free & ~taken)
                continue
            worst = -CRASH
            for reply in MOVES:
                theirs = step(board.other, reply, free & ~taken, self.ride_cells[0])
                if theirs is None:
                    continue
                other_head, other_taken = theirs
                after = free & ~taken & ~other_taken
                value = self.search(after, head, other_head, self.depth - 1, 1, CRASH, -CRASH) \
                    if self.depth > 1 else voronoi_score(1 << head[0], 1 << other_head[0],
                                                         after)[0]
                worst = min(worst, value)
            out[move] = worst
        return out

    def pick(self, view, scores, must_turn):
        if not scores:
            return None
        best = max(scores.values())
        if not must_turn and None in scores and scores[None] >= best - self.slack:
            return None
        turns = {m: v for m, v in scores.items() if m is not None}
        if not turns:
            return None
        top = max(turns.values())
        close = [m for m, v in turns.items() if v >= top - 1]
        if len(close) == 1:
            return close[0]
        (left, _), (right, _) = self.sides(view)
        return LEFT if left < right else RIGHT if right < left else self.rng.choice(close)

    def at_wall(self, view, ahead):
        scores = self.scores(view, (LEFT, RIGHT))
        if not scores:
            return WallAvoider.at_wall(self, view, ahead)
        return self.pick(view, scores, True)

    def on_open_ground(self, view, ahead):
        scores = self.scores(view, (None, LEFT, RIGHT))
        scores = {m: v for m, v in scores.items() if m is None or view.run(m) >= OPEN_RUN}
        return self.pick(view, scores, False)


class ChamberTerritory(SpaceKeeper):
    """Territory near the opponent, a fill that counts chambers and doors once walled apart."""

    every = 0.4
    room_share = 0.8
    slack_cells = 40
    slack_share = 0.0

    def score(self, space, apart, beyond, other, free):
        if apart:
            start = (beyond.bit_length() - 1)
            # The room map is of 25-unit cells: its chamber count is on the search's map.
            x, z = self._cell_centre(start)
            board_free = self._coarse(free)
            return chamber_fill(index(x, z), board_free) * 4 - \
                room(other, free).bit_count()
        mine, theirs, _ = opponents.voronoi(beyond, other, free)
        return mine.bit_count() - theirs.bit_count()

    @staticmethod
    def _cell_centre(bit_index):
        r, c = divmod(bit_index, opponents.ROW)
        return -ARENA + (c + 0.5) * opponents.CELL, -ARENA + (r + 0.5) * opponents.CELL

    @staticmethod
    def _coarse(free):
        """The 25-unit map's free cells on the search's 50-unit map: a cell free where all four
        of its small cells are."""
        out = 0
        fine_row = opponents.ROW
        for r in range(CELLS):
            a = (free >> (2 * r * fine_row)) & ((1 << opponents.CELLS) - 1)
            b = (free >> ((2 * r + 1) * fine_row)) & ((1 << opponents.CELLS) - 1)
            both = a & b
            pairs = both & (both >> 1)
            row = 0
            for c in range(CELLS):
                if (pairs >> (2 * c)) & 1:
                    row |= 1 << c
            out |= row << (r * ROW)
        return out


HELD_OUT = {
    "search": SearchPlayer,
    "chambers": ChamberTerritory,
}
HELD_OUT_NAMES = {
    "search": "search player (held out)",
    "chambers": "territory player with chambers (held out)",
}


if __name__ == "__main__":
    opponents.round_main(HELD_OUT)
