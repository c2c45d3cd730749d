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

constexpr int stepX[4] = {0, 1, 0, -1};
constexpr int stepZ[4] = {-1, 0, 1, 0};
constexpr float safeReach = arenaHalfSize - lookAhead; // the furthest a head may go

int leftOf(int d) {
    return (d + 3) & 3;
}
int rightOf(int d) {
    return (d + 1) & 3;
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

// The finer map that rooms are measured on: 256 x 256 cells of 15.6 units, a set bit a blocked
// cell, fine enough that a lane a rider can still turn into shows as open ground.
constexpr int fineSide = 256;
constexpr int fineWords = fineSide / 64;
constexpr float fineCell = 2.0f * arenaHalfSize / fineSide;

struct FineMap {
    uint64_t blocked[fineSide][fineWords];
};

// Program start; the finished segments, drawn in as the coarse map's are, but only when Hard
// looks: the other skills never pay for it.
FineMap fineFinished;
int32_t fineDrawn[2]; // finished segments drawn in, per player

int fineOf(float v) {
    const float f = (v + arenaHalfSize) * (1.0f / fineCell);
    if (!(f >= 0.0f)) {
        return 0;
    }
    return f >= fineSide - 1 ? fineSide - 1 : static_cast<int>(f);
}

void blockSpan(FineMap& map, int row, int c0, int c1) {
    for (int w = c0 >> 6; w <= c1 >> 6; ++w) {
        const int lo = std::max(c0 - w * 64, 0);
        const int hi = std::min(c1 - w * 64, 63);
        const uint64_t upTo = hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1;
        map.blocked[row][w] |= upTo & ~((uint64_t{1} << lo) - 1);
    }
}

void drawFine(FineMap& map, float x0, float z0, float x1, float z1) {
    int c0 = fineOf(x0), c1 = fineOf(x1), r0 = fineOf(z0), r1 = fineOf(z1);
    if (c0 > c1) {
        std::swap(c0, c1);
    }
    if (r0 > r1) {
        std::swap(r0, r1);
    }
    for (int r = r0; r <= r1; ++r) {
        blockSpan(map, r, c0, c1);
    }
}

bool fineBlocked(const FineMap& map, int row, int col) {
    if (row < 0 || row >= fineSide || col < 0 || col >= fineSide) {
        return true;
    }
    return ((map.blocked[row][col >> 6] >> (col & 63)) & 1) != 0;
}

// The rooms of a map: runs of free cells in each row, joined with the runs they touch in the
// row above; a room's size is its cells. A row holds at most half its cells as runs.
constexpr int maxRuns = fineSide * fineSide / 2;

struct Rooms {
    int16_t first[maxRuns]; // first column of each run
    int16_t last[maxRuns];
    int32_t parent[maxRuns];
    int32_t size[maxRuns];
    int32_t rowStart[fineSide + 1];
};

// Program start; relabelled for each look.
Rooms rooms;

int32_t rootOf(int32_t run) {
    while (rooms.parent[run] != run) {
        rooms.parent[run] = rooms.parent[rooms.parent[run]];
        run = rooms.parent[run];
    }
    return run;
}

void join(int32_t a, int32_t b) {
    a = rootOf(a);
    b = rootOf(b);
    if (a == b) {
        return;
    }
    if (rooms.size[a] < rooms.size[b]) {
        std::swap(a, b);
    }
    rooms.parent[b] = a;
    rooms.size[a] += rooms.size[b];
}

// The runs of free cells in one row, in order: a run starts at a free cell whose left neighbour
// is blocked and ends at one whose right neighbour is.
int rowRuns(const uint64_t* blocked, int32_t n) {
    uint64_t starts[fineWords];
    uint64_t ends[fineWords];
    for (int w = 0; w < fineWords; ++w) {
        const uint64_t free = ~blocked[w];
        const uint64_t leftFree = free << 1 | (w > 0 ? ~blocked[w - 1] >> 63 : 0);
        const uint64_t rightFree = free >> 1 | (w + 1 < fineWords ? ~blocked[w + 1] << 63 : 0);
        starts[w] = free & ~leftFree;
        ends[w] = free & ~rightFree;
    }
    int ws = 0;
    int we = 0;
    for (;;) {
        while (ws < fineWords && starts[ws] == 0) {
            ++ws;
        }
        if (ws == fineWords) {
            return n;
        }
        while (ends[we] == 0) {
            ++we;
        }
        const int first = ws * 64 + std::countr_zero(starts[ws]);
        const int last = we * 64 + std::countr_zero(ends[we]);
        starts[ws] &= starts[ws] - 1;
        ends[we] &= ends[we] - 1;
        rooms.first[n] = static_cast<int16_t>(first);
        rooms.last[n] = static_cast<int16_t>(last);
        rooms.parent[n] = n;
        rooms.size[n] = last - first + 1;
        ++n;
    }
}

void labelRooms(const FineMap& map) {
    int32_t n = 0;
    for (int r = 0; r < fineSide; ++r) {
        rooms.rowStart[r] = n;
        n = rowRuns(map.blocked[r], n);
        if (r == 0) {
            continue;
        }
        // Two runs of neighbouring rows touch where their columns overlap.
        int32_t a = rooms.rowStart[r - 1];
        int32_t b = rooms.rowStart[r];
        while (a < rooms.rowStart[r] && b < n) {
            if (rooms.last[a] >= rooms.first[b] && rooms.last[b] >= rooms.first[a]) {
                join(a, b);
            }
            if (rooms.last[a] < rooms.last[b]) {
                ++a;
            } else {
                ++b;
            }
        }
    }
    rooms.rowStart[fineSide] = n;
}

// The coarse map that Normal looks two moves ahead on: 64 x 64 cells of 62.5 units, a cell blocked
// when a light wall runs through it, inside a frame of blocked cells so that no step needs a bounds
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
    std::memset(&fineFinished, 0, sizeof fineFinished);
    fineDrawn[0] = fineDrawn[1] = 0;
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

// A leg shorter than this is looked down for a way out before it is taken: the maps are coarser
// than the walls, and a narrow lane is invisible on them.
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

// Hard: keeps to the largest room it can reach, measured on the fine map after each move, and
// runs straight on as far as it safely goes, so that it fills a room from its edge inwards.
struct RoomLook {
    int32_t id; // the room's label, -1 for none
    int size;   // its cells
};

// Program start; the maps of one decision: the finished segments, the open ones and the paths it
// looks down, then the same with every wall widened to the cells a rider cannot use.
FineMap fineNow;
FineMap fineRoomy;

RoomLook roomAt(int row, int col) {
    if (fineBlocked(fineRoomy, row, col)) {
        return {-1, 0};
    }
    for (int32_t k = rooms.rowStart[row]; k < rooms.rowStart[row + 1]; ++k) {
        if (rooms.first[k] <= col && col <= rooms.last[k]) {
            const int32_t root = rootOf(k);
            return {root, rooms.size[root]};
        }
    }
    return {-1, 0};
}

// A strip narrower than a rider needs to turn into it is no room: every wall, the arena's edge
// among them, is widened by two cells on each side.
constexpr int wallWidening = 2;

void widenWalls(const FineMap& from, FineMap& to) {
    FineMap across;
    for (int r = 0; r < fineSide; ++r) {
        const uint64_t* in = from.blocked[r];
        for (int w = 0; w < fineWords; ++w) {
            uint64_t v = in[w];
            for (int k = 1; k <= wallWidening; ++k) {
                v |= in[w] << k | in[w] >> k;
                if (w > 0) {
                    v |= in[w - 1] >> (64 - k);
                }
                if (w + 1 < fineWords) {
                    v |= in[w + 1] << (64 - k);
                }
            }
            across.blocked[r][w] = v;
        }
        across.blocked[r][0] |= (uint64_t{1} << wallWidening) - 1;
        across.blocked[r][fineWords - 1] |= ~(~uint64_t{0} >> wallWidening);
    }
    for (int r = 0; r < fineSide; ++r) {
        for (int w = 0; w < fineWords; ++w) {
            uint64_t v = ~uint64_t{0};
            if (r >= wallWidening && r < fineSide - wallWidening) {
                v = 0;
                for (int k = -wallWidening; k <= wallWidening; ++k) {
                    v |= across.blocked[r + k][w];
                }
            }
            to.blocked[r][w] = v;
        }
    }
}

struct Ride {
    int row, col; // the cell where the look down a move ends
    int d;
};

// Draws the path from (x, z) along d for length units into the map.
Ride drawRide(FineMap& map, float x, float z, int d, float length) {
    const float ex = x + static_cast<float>(stepX[d]) * length;
    const float ez = z + static_cast<float>(stepZ[d]) * length;
    drawFine(map, x, z, ex, ez);
    return {fineOf(ez), fineOf(ex), d};
}

// The largest room open beyond the end of a ride: straight on, or to either side of its end.
RoomLook roomBeyond(const Ride& ride) {
    RoomLook best{-1, 0};
    const int ways[3] = {ride.d, leftOf(ride.d), rightOf(ride.d)};
    for (int w : ways) {
        int row = ride.row, col = ride.col;
        for (int k = 0; k < 6; ++k) {
            row += stepZ[w];
            col += stepX[w];
            if (!fineBlocked(fineRoomy, row, col)) {
                const RoomLook look = roomAt(row, col);
                if (look.size > best.size) {
                    best = look;
                }
                break;
            }
        }
        if (best.id >= 0 && w == ride.d) {
            break; // straight on is open: the sides are part of what it sees
        }
    }
    return best;
}

ComputerTurn chooseHard(int player, Option (&options)[3], float x, float z, float px, float pz,
                        float margin, uint64_t& random) {
    Option& straight = options[0];
    // It turns with room for a frame that comes late on a busy machine (about a sixth of a
    // second), which would otherwise carry it into the wall it meant to turn at.
    constexpr float lateFrameRoom = 40.0f;
    const bool mustTurn = !straight.safe || straight.run < margin + lateFrameRoom;
    // Each move is looked at as ridden a little way: through a narrow gap that way the cell
    // beyond lies in another room. A turn forced by the wall ahead leaves the gap in front
    // of the wall closed, as it soon will be.
    constexpr float ride = 6.0f * fineCell;
    for (int p = 0; p < 2; ++p) {
        const Trail& t = trails[p];
        for (int i = fineDrawn[p]; i < grid.drawn[p]; ++i) {
            drawFine(fineFinished, t.startX[i], t.startZ[i], t.endX[i], t.endZ[i]);
        }
        fineDrawn[p] = grid.drawn[p];
    }
    std::memcpy(&fineNow, &fineFinished, sizeof fineNow);
    for (int p = 0; p < 2; ++p) {
        const Trail& t = trails[p];
        const int n = openIndexOf(p);
        drawFine(fineNow, t.startX[n], t.startZ[n], t.endX[n], t.endZ[n]);
    }
    drawFine(fineNow, x, z, px, pz);
    Ride rides[3];
    for (int i = 0; i < 3; ++i) {
        const Option& o = options[i];
        float length = std::clamp(o.run, 0.0f, ride);
        if (i == 0 && mustTurn) {
            length = std::max(o.run, 0.0f) + lookAhead;
        }
        rides[i] = drawRide(fineNow, px, pz, o.direction, length);
    }
    widenWalls(fineNow, fineRoomy);
    labelRooms(fineRoomy);
    // The opponent's room: whatever lies ahead of or beside its head.
    const int other = 1 - player;
    const int od = directions[other] & 3;
    const RoomLook theirs = roomBeyond(Ride{fineOf(cycles[other].z), fineOf(cycles[other].x), od});
    RoomLook looks[3];
    int widest = 0;
    for (int i = 0; i < 3; ++i) {
        looks[i] = options[i].safe ? roomBeyond(rides[i]) : RoomLook{-1, 0};
        // A room the opponent rides in too is only half its own: a room of its own, walled off
        // from the opponent, is worth more than a larger one it has to share.
        if (looks[i].id >= 0 && looks[i].id == theirs.id) {
            looks[i].size /= 2;
        }
        widest = std::max(widest, looks[i].size);
    }
    // Rooms a few cells apart are the same room seen past different rides.
    const int slack = 24 + widest / 32;
    bool anySafe = false;
    for (int i = 0; i < 3; ++i) {
        Option& o = options[i];
        if (!o.safe) {
            o.score = -1e9f;
            continue;
        }
        anySafe = true;
        o.score =
            looks[i].size >= widest - slack ? 0.0f : -1e6f + static_cast<float>(looks[i].size);
    }
    if (!anySafe) {
        return pickSafest(options);
    }
    if (!mustTurn && straight.score == 0.0f) {
        return ComputerTurn::straight;
    }
    // Between two sides with room alike, the nearer wall: a room filled from its edge inwards
    // is filled whole.
    Option* best = nullptr;
    for (int i = mustTurn ? 1 : 0; i < 3; ++i) {
        Option& o = options[i];
        if (!o.safe) {
            continue;
        }
        const float tieBreak = -0.001f * std::min(o.run, 4000.0f) + 0.0001f * randomUnit(random);
        o.score += tieBreak;
        if (best == nullptr || o.score > best->score) {
            best = &o;
        }
    }
    if (best == nullptr) {
        return straight.safe ? ComputerTurn::straight : pickSafest(options);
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
        return chooseHard(player, options, c.x, c.z, px, pz, margin, random);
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
