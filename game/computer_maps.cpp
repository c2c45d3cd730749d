#include "game/computer_maps.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "game/collision.h"
#include "game/computer_search.h"
#include "game/cycle.h"

namespace {

int openIndexOf(int p) {
    return std::clamp(trails[p].openIndex, 0, trailCapacity - 1);
}

constexpr float safeReach = arenaHalfSize - lookAhead; // the furthest a head may go

bool alongX(int d) {
    return d == 1 || d == 3;
}

constexpr int fineWords = fineSide / 64; // a row of the fine map, in 64-bit words

struct FineMap {
    uint64_t blocked[fineSide][fineWords];
};

// Program start; the finished segments, drawn in as the coarse map's are, but only when Hard
// looks: the other skills never pay for it.
FineMap fineFinished;
int32_t fineDrawn[2]; // finished segments drawn in, per player

// Program start; the maps of one decision: the finished segments, the open ones and the paths it
// looks down, then the same with every wall widened to the cells a rider cannot use.
FineMap fineNow;
FineMap fineRoomy;
int roomyWidening = wallWidening; // the widening fineRoomy was last labelled with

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

// Program start; the map of one decision with its walls widened further, for the broad look.
FineMap fineBroad;

// Every wall of from, the arena's edge among them, widened by widening cells on each side.
void widenWalls(const FineMap& from, FineMap& to, int widening) {
    FineMap across;
    for (int r = 0; r < fineSide; ++r) {
        const uint64_t* in = from.blocked[r];
        for (int w = 0; w < fineWords; ++w) {
            uint64_t v = in[w];
            for (int k = 1; k <= widening; ++k) {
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
        across.blocked[r][0] |= (uint64_t{1} << widening) - 1;
        across.blocked[r][fineWords - 1] |= ~(~uint64_t{0} >> widening);
    }
    for (int r = 0; r < fineSide; ++r) {
        for (int w = 0; w < fineWords; ++w) {
            uint64_t v = ~uint64_t{0};
            if (r >= widening && r < fineSide - widening) {
                v = 0;
                for (int k = -widening; k <= widening; ++k) {
                    v |= across.blocked[r + k][w];
                }
            }
            to.blocked[r][w] = v;
        }
    }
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

// The room of a free cell of the map last labelled.
RoomLook roomAt(const FineMap& labelled, int row, int col) {
    if (fineBlocked(labelled, row, col)) {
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

// The coarse map that Hard searches the contest on: 64 x 64 cells of 62.5 units, a cell blocked
// when a light wall runs through it, inside a frame of blocked cells so that no step needs a bounds
// test. Finished segments never change in a round, so they are drawn in once; the open ones are
// added to a copy in every decision.
constexpr int gridSide = boardSide;
constexpr int rowStride = gridSide + 2;
constexpr int gridCells = rowStride * rowStride;
constexpr float cellSize = 2.0f * arenaHalfSize / gridSide;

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

} // namespace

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

int coarseOf(float v) {
    return cellOf(v);
}

void coarseBoard(SearchBoard& board) {
    for (int r = 0; r < boardSide; ++r) {
        const uint8_t* row = grid.cells + (r + 1) * rowStride + 1;
        uint64_t bits = 0;
        for (int c = 0; c < boardSide; ++c) {
            bits |= static_cast<uint64_t>(row[c] != 0) << c;
        }
        board.rows[r] = bits;
    }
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

int fineOf(float v) {
    const float f = (v + arenaHalfSize) * (1.0f / fineCell);
    if (!(f >= 0.0f)) {
        return 0;
    }
    return f >= fineSide - 1 ? fineSide - 1 : static_cast<int>(f);
}

void beginFineLook(float x, float z, float px, float pz) {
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
}

Ride drawRide(float x, float z, int d, float length) {
    const float ex = x + static_cast<float>(stepX[d]) * length;
    const float ez = z + static_cast<float>(stepZ[d]) * length;
    drawFine(fineNow, x, z, ex, ez);
    return {fineOf(ez), fineOf(ex), d, ex, ez};
}

void labelFineRooms(int widening) {
    roomyWidening = widening;
    widenWalls(fineNow, fineRoomy, widening);
    labelRooms(fineRoomy);
}

namespace {

// The free cells of the labelled map first met beyond the end of a ride, looked for up to reach
// cells on: straight on, or, where that is shut, to either side of its end. Their count.
int cellsBeyond(const FineMap& labelled, const Ride& ride, int reach, int (&rows)[3],
                int (&cols)[3]) {
    int n = 0;
    const int ways[3] = {ride.d, leftOf(ride.d), rightOf(ride.d)};
    for (int w : ways) {
        int row = ride.row, col = ride.col;
        // Up to the cell of the nearest wall that way, found exactly: a ride beside a wall closer
        // than a cell shares its cells, and the cell beyond lies past the wall. With no reach
        // for the other's open wall, whose run it is makes no difference.
        const float wallAt = computerFreeRun(0, ride.x, ride.z, w, 0.0f) + lookAhead;
        const float wx = ride.x + static_cast<float>(stepX[w]) * wallAt;
        const float wz = ride.z + static_cast<float>(stepZ[w]) * wallAt;
        const int limit = std::min(reach, stepX[w] != 0 ? std::abs(fineOf(wx) - ride.col) - 1
                                                        : std::abs(fineOf(wz) - ride.row) - 1);
        for (int k = 0; k < limit; ++k) {
            row += stepZ[w];
            col += stepX[w];
            // Out of the widened walls, never through a wall: what lies beyond it is no room
            // this ride leads to.
            if (fineBlocked(fineNow, row, col)) {
                break;
            }
            if (!fineBlocked(labelled, row, col)) {
                rows[n] = row;
                cols[n] = col;
                ++n;
                break;
            }
        }
        if (n > 0 && w == ride.d) {
            break; // straight on is open: the sides are part of what it sees
        }
    }
    return n;
}

// The largest room of the labelled map open beyond the end of a ride.
RoomLook roomBeyondOn(const FineMap& labelled, const Ride& ride, int reach) {
    int rows[3], cols[3];
    const int n = cellsBeyond(labelled, ride, reach, rows, cols);
    RoomLook best{-1, 0};
    for (int i = 0; i < n; ++i) {
        const RoomLook look = roomAt(labelled, rows[i], cols[i]);
        if (look.size > best.size) {
            best = look;
        }
    }
    return best;
}

} // namespace

RoomLook roomBeyond(const Ride& ride) {
    return roomBeyondOn(fineRoomy, ride, 3 * roomyWidening);
}

void labelBroadRooms() {
    widenWalls(fineNow, fineBroad, broadWidening);
    labelRooms(fineBroad);
}

RoomLook broadRoomBeyond(const Ride& ride) {
    return roomBeyondOn(fineBroad, ride, 3 * broadWidening);
}

namespace {

// The territory map: the fine map with its walls widened by narrowWidening, at half its
// resolution, a cell free where any of its four is. Each wall is then at least three fine cells
// thick, so it stays shut at half the resolution, and a door a cell wide stays open: a door too
// narrow for a room still lets a rider through to the ground beyond. A frame of blocked cells
// spares the steps a bounds test.
constexpr int territorySide = fineSide / 2;
constexpr int territoryStride = territorySide + 2;
constexpr int territoryCells = territoryStride * territoryStride;
constexpr uint16_t unreached = 0xFFFF;

// Program start; rebuilt for each look at the contest.
FineMap fineNarrow;
uint8_t territoryFree[territoryCells];
uint16_t theirSteps[territoryCells]; // steps from the opponent's head to each cell
uint16_t ownSteps[territoryCells];
int32_t territoryQueue[territoryCells];

int territoryCellOf(int fineRow, int fineCol) {
    return (fineRow / 2 + 1) * territoryStride + fineCol / 2 + 1;
}

// Steps from the cells beyond a ride to every cell it reaches, breadth first.
void stepsBeyond(const Ride& ride, uint16_t* steps) {
    std::memset(steps, 0xFF, sizeof(uint16_t) * territoryCells);
    int rows[3], cols[3];
    const int n = cellsBeyond(fineNarrow, ride, 3 * narrowWidening, rows, cols);
    int32_t head = 0, tail = 0;
    for (int i = 0; i < n; ++i) {
        const int c = territoryCellOf(rows[i], cols[i]);
        if (territoryFree[c] != 0 && steps[c] == unreached) {
            steps[c] = 0;
            territoryQueue[tail++] = c;
        }
    }
    constexpr int around[4] = {1, -1, territoryStride, -territoryStride};
    while (head < tail) {
        const int32_t c = territoryQueue[head++];
        const uint16_t next = static_cast<uint16_t>(steps[c] + 1);
        for (int a : around) {
            const int32_t m = c + a;
            if (territoryFree[m] != 0 && steps[m] == unreached) {
                steps[m] = next;
                territoryQueue[tail++] = m;
            }
        }
    }
}

} // namespace

void beginTerritory(const Ride& theirs) {
    widenWalls(fineNow, fineNarrow, narrowWidening);
    std::memset(territoryFree, 0, sizeof territoryFree);
    for (int r = 0; r < territorySide; ++r) {
        const uint64_t* above = fineNarrow.blocked[2 * r];
        const uint64_t* below = fineNarrow.blocked[2 * r + 1];
        uint8_t* out = territoryFree + (r + 1) * territoryStride + 1;
        for (int w = 0; w < fineWords; ++w) {
            const uint64_t open = ~above[w] | ~below[w];
            for (int k = 0; k < 32; ++k) {
                out[w * 32 + k] = ((open >> (2 * k)) & 3) != 0 ? 1 : 0;
            }
        }
    }
    stepsBeyond(theirs, theirSteps);
}

int32_t territoryBeyond(const Ride& ride) {
    stepsBeyond(ride, ownSteps);
    int32_t own = 0;
    for (int c = 0; c < territoryCells; ++c) {
        own += ownSteps[c] < theirSteps[c] ? 1 : 0;
    }
    return own;
}
