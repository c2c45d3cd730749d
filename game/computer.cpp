#include "game/computer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "game/collision.h"
#include "game/cycle.h"
#include "game/match.h"
#include "input/devices.h"

// Program start; written by the command line and the menu.
ComputerOptions computerOptions = computerOptionsAtStart;
// Program start; each is wiped when it is switched on.
ComputerDriver computerDrivers[2];

namespace {

constexpr float cycleSpeed = 300.0f; // world units per second
constexpr int stepX[4] = {0, 1, 0, -1};
constexpr int stepZ[4] = {-1, 0, 1, 0};
constexpr float safeReach = arenaHalfSize - lookAhead; // the furthest a head may go

int leftOf(int d) {
    return (d + 3) & 3;
}
int rightOf(int d) {
    return (d + 1) & 3;
}
int turnedTo(int d, ComputerTurn turn) {
    return turn == ComputerTurn::left ? leftOf(d) : turn == ComputerTurn::right ? rightOf(d) : d;
}
bool alongX(int d) {
    return d == 1 || d == 3;
}

// splitmix64: small, fast and the same on every machine.
uint64_t nextRandom(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
float randomUnit(uint64_t& state) { // 0 to 1
    return static_cast<float>(nextRandom(state) >> 40) * (1.0f / 16777216.0f);
}
uint64_t streamFor(uint64_t seed, int player, int32_t match) {
    uint64_t s = seed ^ (0xA0761D6478BD642Full * static_cast<uint64_t>(player + 1)) ^
                 (0xE7037ED1A0B428DBull * static_cast<uint64_t>(match));
    nextRandom(s);
    return s;
}

// The coarse map that the planner reasons on: 64 x 64 cells of 62.5 units, a cell blocked when
// a light wall runs through it, inside a frame of blocked cells so that no step needs a bounds
// test. Finished segments never change in a round, so they are drawn in once; the open ones are
// added to a copy in every decision.
constexpr int gridSide = 64;
constexpr int rowStride = gridSide + 2;
constexpr int gridCells = rowStride * rowStride;
constexpr float cellSize = 2.0f * arenaHalfSize / gridSide;
constexpr int cellStep[4] = {-rowStride, 1, rowStride, -1}; // by direction

// Program start; rebuilt whenever the trails no longer extend what was drawn.
struct ComputerGrid {
    uint8_t finished[gridCells];
    int32_t drawn[2];         // finished segments drawn in, per player
    float drawnEnd[2][2];     // end corner of the last one drawn, to see a new round
    uint8_t framed;           // the frame of blocked cells is in place
    uint8_t cells[gridCells]; // finished plus open segments, for one decision
};
ComputerGrid grid;

int cellOf(float v) {
    const float f = (v + arenaHalfSize) * (1.0f / cellSize);
    if (!(f >= 0.0f)) {
        return 0; // also a NaN: a broken world must not index outside the map
    }
    return f >= gridSide - 1 ? gridSide - 1 : static_cast<int>(f);
}

int cellAt(float x, float z) {
    return (cellOf(z) + 1) * rowStride + cellOf(x) + 1;
}

void drawSegment(uint8_t* cells, float x0, float z0, float x1, float z1) {
    int c0 = cellOf(x0), c1 = cellOf(x1), r0 = cellOf(z0), r1 = cellOf(z1);
    if (c0 > c1) {
        std::swap(c0, c1);
    }
    if (r0 > r1) {
        std::swap(r0, r1);
    }
    for (int r = r0; r <= r1; ++r) {
        std::memset(cells + (r + 1) * rowStride + c0 + 1, 1, static_cast<size_t>(c1 - c0 + 1));
    }
}

void clearGrid() {
    std::memset(grid.finished, 0, sizeof grid.finished);
    for (int i = 0; i < rowStride; ++i) {
        grid.finished[i] = 1;
        grid.finished[gridCells - 1 - i] = 1;
        grid.finished[i * rowStride] = 1;
        grid.finished[i * rowStride + rowStride - 1] = 1;
    }
    grid.drawn[0] = grid.drawn[1] = 0;
    grid.framed = 1;
}

int openIndexOf(int p) {
    return std::clamp(trails[p].openIndex, 0, trailCapacity - 1);
}

void refreshGrid() {
    bool rebuild = grid.framed == 0;
    for (int p = 0; p < 2; ++p) {
        const Trail& t = trails[p];
        const int n = openIndexOf(p);
        const int d = grid.drawn[p];
        if (d > n || (d > 0 && (t.endX[d - 1] != grid.drawnEnd[p][0] ||
                                t.endZ[d - 1] != grid.drawnEnd[p][1]))) {
            rebuild = true;
        }
    }
    if (rebuild) {
        clearGrid();
    }
    for (int p = 0; p < 2; ++p) {
        const Trail& t = trails[p];
        const int n = openIndexOf(p);
        for (int i = grid.drawn[p]; i < n; ++i) {
            drawSegment(grid.finished, t.startX[i], t.startZ[i], t.endX[i], t.endZ[i]);
        }
        grid.drawn[p] = n;
        if (n > 0) {
            grid.drawnEnd[p][0] = t.endX[n - 1];
            grid.drawnEnd[p][1] = t.endZ[n - 1];
        }
    }
    std::memcpy(grid.cells, grid.finished, sizeof grid.cells);
    for (int p = 0; p < 2; ++p) {
        const Trail& t = trails[p];
        const int n = openIndexOf(p);
        drawSegment(grid.cells, t.startX[n], t.startZ[n], t.endX[n], t.endZ[n]);
    }
}

int neighbour(int cell, int d) {
    return cell + cellStep[d];
}

// Free cells in a straight line from cell along d.
int gridRun(const uint8_t* cells, int cell, int d, int limit) {
    int run = 0;
    for (int c = neighbour(cell, d); cells[c] == 0 && run < limit; c = neighbour(c, d)) {
        ++run;
    }
    return run;
}

// The search runs on the map as 64 rows of 64 bits, a set bit a free cell: one level of a
// breadth-first search is a few shifts per row.
struct Rows {
    uint64_t bits[gridSide];
};

Rows freeRows(const uint8_t* cells) {
    Rows rows{};
    for (int r = 0; r < gridSide; ++r) {
        const uint8_t* row = cells + (r + 1) * rowStride + 1;
        uint64_t v = 0;
        for (int c = 0; c < gridSide; ++c) {
            v |= static_cast<uint64_t>(row[c] == 0) << c;
        }
        rows.bits[r] = v;
    }
    return rows;
}

int rowOf(int cell) {
    return cell / rowStride - 1;
}
uint64_t bitOf(int cell) {
    return uint64_t{1} << (cell % rowStride - 1);
}
void block(Rows& rows, int cell) {
    rows.bits[rowOf(cell)] &= ~bitOf(cell);
}
bool isFree(const Rows& rows, int cell) {
    return (rows.bits[rowOf(cell)] & bitOf(cell)) != 0;
}

// The cells one step from a set of cells, in row r.
inline uint64_t spread(const uint64_t* front, int r) {
    uint64_t v = front[r] | (front[r] << 1) | (front[r] >> 1);
    if (r > 0) {
        v |= front[r - 1];
    }
    if (r < gridSide - 1) {
        v |= front[r + 1];
    }
    return v;
}

int countCells(const uint64_t* rows) {
    int count = 0;
    for (int r = 0; r < gridSide; ++r) {
        count += std::popcount(rows[r]);
    }
    return count;
}

// The free cells reachable from start within levels steps; seen, when given, holds them.
int regionSize(const Rows& free, int start, int levels, Rows* seenOut = nullptr) {
    Rows local;
    uint64_t* seen = seenOut != nullptr ? seenOut->bits : local.bits;
    std::memset(seen, 0, sizeof(uint64_t) * gridSide);
    if (!isFree(free, start)) {
        return 0;
    }
    uint64_t front[gridSide] = {};
    uint64_t next[gridSide];
    int lo = rowOf(start), hi = lo;
    seen[lo] = front[lo] = bitOf(start);
    for (int level = 0; level < levels; ++level) {
        const int from = std::max(lo - 1, 0), to = std::min(hi + 1, gridSide - 1);
        int newLo = gridSide, newHi = -1;
        for (int r = from; r <= to; ++r) {
            const uint64_t v = spread(front, r) & free.bits[r] & ~seen[r];
            next[r] = v;
            if (v != 0) {
                newLo = std::min(newLo, r);
                newHi = r;
            }
        }
        if (newHi < 0) {
            break;
        }
        for (int r = from; r <= to; ++r) {
            front[r] = next[r];
            seen[r] |= next[r];
        }
        lo = newLo;
        hi = newHi;
    }
    return countCells(seen);
}

struct Territory {
    int mine;
    int theirs;
    bool touching; // the two fronts met: both ride in one region
};

// Every free cell goes to whoever reaches it first, within levels steps; cells both reach
// together go to nobody.
Territory splitTerritory(const Rows& free, int mineStart, int theirStart, int levels) {
    Territory t{0, 0, false};
    uint64_t seen[gridSide] = {};
    uint64_t ownA[gridSide] = {}, ownB[gridSide] = {};
    uint64_t frontA[gridSide] = {}, frontB[gridSide] = {};
    uint64_t nextA[gridSide], nextB[gridSide];
    const int ra = rowOf(mineStart), rb = rowOf(theirStart);
    seen[ra] |= bitOf(mineStart);
    seen[rb] |= bitOf(theirStart);
    ownA[ra] = frontA[ra] = bitOf(mineStart);
    ownB[rb] = frontB[rb] = bitOf(theirStart);
    int lo = std::min(ra, rb), hi = std::max(ra, rb);
    for (int level = 0; level < levels; ++level) {
        const int from = std::max(lo - 1, 0), to = std::min(hi + 1, gridSide - 1);
        int newLo = gridSide, newHi = -1;
        bool grew = false;
        for (int r = from; r <= to; ++r) {
            const uint64_t ea = spread(frontA, r);
            const uint64_t eb = spread(frontB, r);
            if ((ea & ownB[r]) != 0 || (eb & ownA[r]) != 0) {
                t.touching = true;
            }
            uint64_t na = ea & free.bits[r] & ~seen[r];
            uint64_t nb = eb & free.bits[r] & ~seen[r];
            const uint64_t both = na & nb;
            if (both != 0) {
                t.touching = true;
            }
            na &= ~both;
            nb &= ~both;
            nextA[r] = na;
            nextB[r] = nb;
            seen[r] |= na | nb | both;
            if ((na | nb) != 0) {
                newLo = std::min(newLo, r);
                newHi = r;
                grew = true;
            }
        }
        if (!grew) {
            break;
        }
        for (int r = from; r <= to; ++r) {
            frontA[r] = nextA[r];
            frontB[r] = nextB[r];
            ownA[r] |= nextA[r];
            ownB[r] |= nextB[r];
        }
        lo = newLo;
        hi = newHi;
    }
    t.mine = countCells(ownA);
    t.theirs = countCells(ownB);
    return t;
}

// How many steps of the map the territory split looks: far cells split the same way whatever
// the next move, and a short look keeps the worst frame short.
constexpr int territoryHorizon = 24;
// How many steps of the map a room is counted: far enough to tell a pocket from open ground,
// short enough that a winding room cannot make a frame long.
constexpr int roomHorizon = 80;

struct Option {
    ComputerTurn turn;
    int direction;
    float run; // exact free run after taking it, world units
    bool safe;
    float score;
};

// Looks two moves ahead on the map: the longest way along d with at most one more turn.
float twoMoveReach(const uint8_t* cells, int cell, int d) {
    const int first = gridRun(cells, cell, d, 24);
    float best = static_cast<float>(first);
    int c = cell;
    for (int k = 0; k <= first; k += 2) {
        const int side =
            std::max(gridRun(cells, c, leftOf(d), 24), gridRun(cells, c, rightOf(d), 24));
        best = std::max(best, static_cast<float>(k + side));
        for (int s = 0; s < 2 && cells[neighbour(c, d)] == 0; ++s) {
            c = neighbour(c, d);
        }
    }
    return best;
}

// The lowest step a frame may take: one frame late must still be safe.
float frameMargin() {
    float step = frameClock.stepPlayerOne;
    if (!(step > 0.0f)) {
        step = 1.0f / 60.0f;
    }
    step = std::min(step, 0.1f);
    return 2.0f * cycleSpeed * step + 5.0f;
}

// A leg shorter than this is looked down for a way out before it is taken: lanes narrower than a
// map cell are invisible to the planner.
constexpr float shortLeg = 1200.0f;

// Whether, at one of looks points along the option's leg (from x, z, after skipping lead; the
// far end first), a turn to either side leaves room to turn again; long legs always have.
bool hasWayOut(int player, const Option& o, float x, float z, float lead, float reach,
               float turnRoom, int looks) {
    if (o.run >= shortLeg) {
        return true;
    }
    const int d = o.direction;
    constexpr float alongLeg[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int k = 0; k < looks; ++k) {
        const float f = alongLeg[k];
        const float s = lead + std::max(o.run * f - 5.0f, 0.0f);
        const float qx = x + static_cast<float>(stepX[d]) * s;
        const float qz = z + static_cast<float>(stepZ[d]) * s;
        if (computerFreeRun(player, qx, qz, leftOf(d), reach) > turnRoom ||
            computerFreeRun(player, qx, qz, rightOf(d), reach) > turnRoom) {
            return true;
        }
    }
    return false;
}

ComputerTurn pickSafest(const Option (&options)[3]) {
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (options[i].run > options[best].run) {
            best = i;
        }
    }
    return options[best].turn;
}

// Easy: a short look, a late and sometimes wrong judgement of which side is better.
ComputerTurn chooseEasy(Option (&options)[3], float margin, uint64_t& random) {
    const float mustTurn = margin + 30.0f + 90.0f * randomUnit(random);
    Option& straight = options[0];
    const bool turnAnyway = straight.run > 400.0f && randomUnit(random) < 0.004f;
    if (straight.safe && straight.run > mustTurn && !turnAnyway) {
        return ComputerTurn::straight;
    }
    Option* sides[2] = {&options[1], &options[2]};
    if (!sides[0]->safe && !sides[1]->safe) {
        return straight.safe ? ComputerTurn::straight : pickSafest(options);
    }
    if (!sides[0]->safe || !sides[1]->safe) {
        return sides[0]->safe ? sides[0]->turn : sides[1]->turn;
    }
    // It sees only a short way down each side, and now and then picks the wrong one.
    const float seenLeft = std::min(sides[0]->run, 350.0f);
    const float seenRight = std::min(sides[1]->run, 350.0f);
    bool left = seenLeft > seenRight || (seenLeft == seenRight && randomUnit(random) < 0.5f);
    if (randomUnit(random) < 0.3f) {
        left = !left;
    }
    return left ? sides[0]->turn : sides[1]->turn;
}

// Normal: turns in good time, towards the side with the most room two moves ahead.
ComputerTurn chooseNormal(Option (&options)[3], int head, float margin, uint64_t& random) {
    for (Option& o : options) {
        o.score = twoMoveReach(grid.cells, head, o.direction) + 0.5f * randomUnit(random);
    }
    Option& straight = options[0];
    const float mustTurn = margin + 40.0f + 40.0f * randomUnit(random);
    Option* best = nullptr;
    for (int i = 1; i < 3; ++i) {
        if (options[i].safe && (best == nullptr || options[i].score > best->score)) {
            best = &options[i];
        }
    }
    if (best == nullptr) {
        return straight.safe ? ComputerTurn::straight : pickSafest(options);
    }
    if (!straight.safe || straight.run < mustTurn) {
        return best->turn;
    }
    // Open space to one side and little ahead: go where the room is.
    if (straight.run < 500.0f && best->score > 2.0f * straight.score + 4.0f) {
        return best->turn;
    }
    return ComputerTurn::straight;
}

// Hard: weighs, for each of its moves against each answer of the opponent, the cells it would
// reach first; once the two are walled apart, the room each has left.
ComputerTurn chooseHard(int player, Option (&options)[3], int head, float margin,
                        uint64_t& random) {
    const int other = 1 - player;
    const int otherHead = cellAt(cycles[other].x, cycles[other].z);
    const int otherDirection = directions[other] & 3;
    int answers[3];
    int answerCount = 0;
    for (ComputerTurn t : {ComputerTurn::straight, ComputerTurn::left, ComputerTurn::right}) {
        const int c = neighbour(otherHead, turnedTo(otherDirection, t));
        if (grid.cells[c] == 0 && c != head) {
            answers[answerCount++] = c;
        }
    }
    const int headCol = head % gridSide, headRow = head / gridSide;
    const int apart =
        std::abs(headCol - otherHead % gridSide) + std::abs(headRow - otherHead / gridSide);
    // Far apart, the opponent's next move hardly changes the split: its straight answer stands
    // for all three, which keeps the worst frame short.
    if (apart > 12 && answerCount > 1) {
        answerCount = 1;
    }
    const Rows base = freeRows(grid.cells);
    struct Look {
        int me;      // its head cell after the move
        int room;    // cells it can still reach
        bool shared; // the opponent can reach them too
        Rows free;
    };
    Look looks[3];
    int widest = 0;
    bool anySafe = false;
    for (int i = 0; i < 3; ++i) {
        Option& o = options[i];
        Look& l = looks[i];
        l.me = head;
        l.room = 0;
        l.shared = false;
        if (!o.safe) {
            continue;
        }
        anySafe = true;
        l.free = base;
        block(l.free, head);
        block(l.free, otherHead);
        // Its own next cells along the move, as far as the map shows them free.
        for (int k = 0; k < 2; ++k) {
            const int c = neighbour(l.me, o.direction);
            if (grid.cells[c] != 0) {
                break;
            }
            if (l.me != head) {
                block(l.free, l.me);
            }
            l.me = c;
        }
        if (l.me == head) {
            continue; // the map shows no room there, though the walls leave a narrow way
        }
        Rows seen;
        l.room = regionSize(l.free, l.me, roomHorizon, &seen);
        for (int a = 0; a < answerCount; ++a) {
            l.shared = l.shared || isFree(seen, answers[a]);
        }
        widest = std::max(widest, l.room);
    }
    for (int i = 0; i < 3; ++i) {
        Option& o = options[i];
        const Look& l = looks[i];
        if (!o.safe) {
            o.score = -1e9f;
            continue;
        }
        if (l.me == head) {
            o.score = -5000.0f + o.run / cellSize;
            continue;
        }
        // Never into a smaller room while a larger one is open.
        if (l.room < widest - std::max(3, widest / 10)) {
            o.score = -3000.0f + static_cast<float>(l.room);
            continue;
        }
        float value = 1e9f;
        if (l.shared) {
            for (int a = 0; a < answerCount; ++a) {
                if (!isFree(l.free, answers[a]) || answers[a] == l.me) {
                    continue; // this move takes that cell first
                }
                const Territory t = splitTerritory(l.free, l.me, answers[a], territoryHorizon);
                value = std::min(value, static_cast<float>(t.mine - t.theirs));
            }
        }
        if (value == 1e9f) {
            // Walled apart (or the opponent has no way on): whoever has more room outlasts the
            // other.
            int otherRoom = 0;
            for (int a = 0; a < answerCount; ++a) {
                otherRoom = std::max(otherRoom, regionSize(l.free, answers[a], roomHorizon));
            }
            value = static_cast<float>(l.room - otherRoom);
        }
        // Ties go to the longer way on, then to chance.
        o.score = value + 0.01f * std::min(o.run, 2000.0f) + 0.3f * randomUnit(random);
    }
    if (!anySafe) {
        return pickSafest(options);
    }
    Option& straight = options[0];
    Option* best = &options[0];
    for (Option& o : options) {
        if (o.score > best->score) {
            best = &o;
        }
    }
    // Straight on as far as it safely goes, which fills a room tightly; a turn before that has
    // to earn its place, or small gains would zigzag the trail to its capacity.
    const bool mustTurn = !straight.safe || straight.run < margin + 10.0f;
    if (!mustTurn && best != &straight && best->score < straight.score + 8.0f) {
        return ComputerTurn::straight;
    }
    if (mustTurn && best == &straight) {
        const Option& l = options[1];
        const Option& r = options[2];
        if (l.safe || r.safe) {
            return (l.safe && (!r.safe || l.score >= r.score)) ? l.turn : r.turn;
        }
    }
    return best->turn;
}

void releaseTurnInputs(int player) {
    if (player == 0) {
        inputState.mouse.rgbButtons[0] = 0;
        inputState.mouse.rgbButtons[1] = 0;
    } else {
        inputState.keys[keyComma] = 0;
        inputState.keys[keyPeriod] = 0;
        inputState.joystick.rgbButtons[0] = 0;
        inputState.joystick.rgbButtons[1] = 0;
    }
}

void pressTurn(int player, ComputerTurn turn) {
    const int left = turn == ComputerTurn::left ? 1 : 0;
    if (player == 0) {
        inputState.mouse.rgbButtons[left ? 0 : 1] = 0x80;
    } else {
        inputState.keys[left ? keyComma : keyPeriod] = 0x80;
    }
}

ComputerDriver freshDriver(int player) {
    ComputerDriver d{};
    d.lastTurnAt = -1e9;
    d.pending = ComputerTurn::straight;
    d.plannedIndex = -1;
    d.random = streamFor(computerOptions.seed, player, 0);
    return d;
}

} // namespace

ComputerSkillTraits computerSkillTraits(ComputerSkill skill) {
    switch (skill) {
    case ComputerSkill::easy:
        return {0.25, 0.25};
    case ComputerSkill::hard:
        return {0.05, 0.08};
    case ComputerSkill::normal:
    default:
        return {0.12, 0.15};
    }
}

const char* computerSkillName(ComputerSkill skill) {
    switch (skill) {
    case ComputerSkill::easy:
        return "easy";
    case ComputerSkill::hard:
        return "hard";
    case ComputerSkill::normal:
    default:
        return "normal";
    }
}

bool parseComputerSkill(const char* text, ComputerSkill& skill) {
    for (ComputerSkill s : {ComputerSkill::easy, ComputerSkill::normal, ComputerSkill::hard}) {
        if (std::strcmp(text, computerSkillName(s)) == 0) {
            skill = s;
            return true;
        }
    }
    return false;
}

void setComputerDrives(int player, bool on) {
    computerOptions.drives[player] = on ? 1 : 0;
    if (on) {
        computerDrivers[player] = freshDriver(player);
    }
}

float computerFreeRun(int player, float x, float z, int direction, float otherReach) {
    const int d = direction & 3;
    const bool onX = alongX(d);
    const float forward = (d == 1 || d == 2) ? 1.0f : -1.0f;
    const float position = onX ? x : z;
    const float lateral = onX ? z : x;
    float run = safeReach - position * forward;
    for (int p = 0; p < 2; ++p) {
        const Trail& t = trails[p];
        const int n = openIndexOf(p);
        // Even segments run along z and stand across a run along x; odd ones the other way.
        const float* spanStart = onX ? t.startZ : t.startX;
        const float* spanEnd = onX ? t.endZ : t.endX;
        const float* across = onX ? t.startX : t.startZ;
        for (int i = onX ? 0 : 1; i <= n; i += 2) {
            float a = spanStart[i];
            float b = spanEnd[i];
            if (i == n && p != player) {
                // The other cycle keeps drawing its wall while this one travels.
                const int od = directions[p] & 3;
                b += static_cast<float>(onX ? stepZ[od] : stepX[od]) * otherReach;
            }
            if (!(std::min(a, b) < lateral && lateral < std::max(a, b))) {
                continue;
            }
            const float gap = (across[i] - position) * forward;
            if (gap > 0.0f) {
                run = std::min(run, gap - lookAhead);
            }
        }
    }
    return run;
}

ComputerTurn chooseComputerTurn(int player, ComputerSkill skill, float lead, uint64_t& random) {
    refreshGrid();
    const CycleState& c = cycles[player];
    const int d = directions[player] & 3;
    const ComputerSkillTraits traits = computerSkillTraits(skill);
    const float leadDistance = cycleSpeed * std::max(lead, 0.0f);
    const float reach = cycleSpeed * (lead + static_cast<float>(traits.reactionDelay));
    // Where the cycle will be when the turn is pressed.
    const float px = c.x + static_cast<float>(stepX[d]) * leadDistance;
    const float pz = c.z + static_cast<float>(stepZ[d]) * leadDistance;
    const float margin = frameMargin();
    // After a turn there must be room to turn again.
    const float turnRoom =
        margin + cycleSpeed * static_cast<float>(std::max(traits.minTurnGap, traits.reactionDelay));

    Option options[3] = {{ComputerTurn::straight, d, 0, false, 0},
                         {ComputerTurn::left, leftOf(d), 0, false, 0},
                         {ComputerTurn::right, rightOf(d), 0, false, 0}};
    const float ahead = computerFreeRun(player, c.x, c.z, d, reach);
    if (ahead < leadDistance) {
        // Too late to plan for the coming point: any way out now.
        options[0].run = ahead;
        options[1].run = computerFreeRun(player, c.x, c.z, leftOf(d), reach);
        options[2].run = computerFreeRun(player, c.x, c.z, rightOf(d), reach);
        return pickSafest(options);
    }
    options[0].run = ahead - leadDistance;
    options[0].safe = options[0].run > margin;
    for (int i = 1; i < 3; ++i) {
        options[i].run = computerFreeRun(player, px, pz, options[i].direction, reach);
        options[i].safe = options[i].run > turnRoom;
    }
    // A blind alley: the planner looks down the whole leg, Normal only at its end, Easy not.
    const int looks = skill == ComputerSkill::hard ? 4 : skill == ComputerSkill::normal ? 1 : 0;
    for (Option& o : options) {
        const bool straight = o.turn == ComputerTurn::straight;
        if (looks > 0 && o.safe &&
            !hasWayOut(player, o, straight ? c.x : px, straight ? c.z : pz,
                       straight ? leadDistance : 0.0f, reach, turnRoom, looks)) {
            o.safe = false;
            o.run = std::min(o.run, turnRoom); // the last resort, if all are dead ends
        }
    }
    const int head = cellAt(px, pz);
    switch (skill) {
    case ComputerSkill::easy:
        return chooseEasy(options, margin, random);
    case ComputerSkill::normal:
        return chooseNormal(options, head, margin, random);
    case ComputerSkill::hard:
    default:
        return chooseHard(player, options, head, margin, random);
    }
}

void driveComputerPlayers() {
    for (int p = 0; p < 2; ++p) {
        if (computerOptions.drives[p] != 1) {
            continue;
        }
        ComputerDriver& driver = computerDrivers[p];
        releaseTurnInputs(p);
        // The step measured in the frame before is the game time that has passed since.
        if (driver.counting == 1) {
            driver.clock += frameClock.stepPlayerOne;
        }
        driver.counting = matchState.paused == 0 ? 1 : 0;
        if (matchState.paused != 0) {
            driver.holding = 0;
            continue;
        }
        if (matchState.crashed[0] == 1 || matchState.crashed[1] == 1) {
            driver.pending = ComputerTurn::straight;
            driver.holding = 0;
            driver.roundLive = 0;
            continue;
        }
        if (driver.roundLive == 0) {
            driver.roundLive = 1;
            driver.lastTurnAt = -1e9;
            driver.pending = ComputerTurn::straight;
            // A new game: its own random stream, the same each time the match is replayed.
            if (matchState.score[0] == 0 && matchState.score[1] == 0) {
                driver.matchNumber++;
                driver.random = streamFor(computerOptions.seed, p, driver.matchNumber);
            }
        }
        // A held button must come up before it can turn again.
        if (driver.holding == 1) {
            driver.holding = 0;
            continue;
        }
        const ComputerSkill skill = computerOptions.skill[p];
        const ComputerSkillTraits traits = computerSkillTraits(skill);
        if (driver.pending != ComputerTurn::straight) {
            if (trails[p].openIndex != driver.plannedIndex) {
                driver.pending = ComputerTurn::straight; // the round was reset under it
            } else if (driver.clock >= driver.pendingAt &&
                       driver.clock - driver.lastTurnAt >= traits.minTurnGap) {
                pressTurn(p, driver.pending);
                driver.holding = 1;
                driver.lastTurnAt = driver.clock;
                driver.pending = ComputerTurn::straight;
                continue;
            } else {
                continue;
            }
        }
        const double pressAt =
            std::max(driver.clock + traits.reactionDelay, driver.lastTurnAt + traits.minTurnGap);
        const ComputerTurn turn =
            chooseComputerTurn(p, skill, static_cast<float>(pressAt - driver.clock), driver.random);
        if (turn != ComputerTurn::straight) {
            driver.pending = turn;
            driver.pendingAt = pressAt;
            driver.plannedIndex = trails[p].openIndex;
        }
    }
}
