#include "game/computer_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "game/computer_directions.h"

namespace {

constexpr int32_t win = 1 << 20;
// A crash a move later is better than one now: there is time for the opponent to err.
constexpr int32_t laterCrash = 4096;
constexpr int32_t bothCrash = -1; // a draw: nobody scores
constexpr int deepest = 4;        // rides of 3, 6, 9 and 12 cells: the board across

uint64_t bit(int col) {
    return uint64_t{1} << col;
}

bool blockedIn(const uint64_t* rows, int row, int col) {
    if (row < 0 || row >= boardSide || col < 0 || col >= boardSide) {
        return true;
    }
    return (rows[row] & bit(col)) != 0;
}

SearchHead stepHead(SearchHead h, int move) {
    const int d = move == moveLeft ? leftOf(h.d) : move == moveRight ? rightOf(h.d) : h.d;
    return {h.row + stepZ[d], h.col + stepX[d], d};
}

struct Territory {
    int32_t own, other;
    bool touch; // the two rooms meet somewhere, or may beyond the steps filled
};

// The board's rows with an empty row above and below, so that every row has two neighbours and
// the fill's loops run without a test.
constexpr int paddedRows = boardSide + 2;

// The cells each head reaches first within steps cells, a breadth-first fill from both at once:
// a cell both reach in the same step is nobody's and stops both fills.
Territory territory(const uint64_t* rows, SearchHead a, SearchHead b, int steps, int64_t& work) {
    uint64_t seen[paddedRows];
    uint64_t fa[paddedRows] = {};
    uint64_t fb[paddedRows] = {};
    uint64_t regionA[paddedRows] = {};
    uint64_t regionB[paddedRows] = {};
    seen[0] = seen[paddedRows - 1] = ~uint64_t{0};
    std::memcpy(seen + 1, rows, sizeof(uint64_t) * boardSide);
    fa[a.row + 1] = bit(a.col);
    fb[b.row + 1] |= bit(b.col);
    regionA[a.row + 1] = fa[a.row + 1];
    regionB[b.row + 1] = fb[b.row + 1];
    seen[a.row + 1] |= fa[a.row + 1];
    seen[b.row + 1] |= fb[b.row + 1];
    uint64_t ties = 0;
    bool ended = false; // both fills came to their ends within the steps
    // The rows the fills can have reached: one more each way every step.
    int lo = std::min(a.row, b.row) + 1;
    int hi = std::max(a.row, b.row) + 1;
    for (int step = 0; step < steps; ++step) {
        lo = std::max(lo - 1, 1);
        hi = std::min(hi + 1, boardSide);
        uint64_t na[paddedRows];
        uint64_t nb[paddedRows];
        uint64_t any = 0;
        for (int r = lo; r <= hi; ++r) {
            const uint64_t ea = fa[r] << 1 | fa[r] >> 1 | fa[r - 1] | fa[r + 1];
            const uint64_t eb = fb[r] << 1 | fb[r] >> 1 | fb[r - 1] | fb[r + 1];
            const uint64_t ga = ea & ~seen[r];
            const uint64_t gb = eb & ~seen[r];
            const uint64_t tie = ga & gb;
            ties |= tie;
            na[r] = ga & ~tie;
            nb[r] = gb & ~tie;
            seen[r] |= ga | gb;
            any |= ga | gb;
        }
        work -= hi - lo + 1;
        if (any == 0) {
            ended = true;
            break;
        }
        for (int r = lo; r <= hi; ++r) {
            fa[r] = na[r];
            fb[r] = nb[r];
            regionA[r] |= na[r];
            regionB[r] |= nb[r];
        }
    }
    // Fills cut short are taken to meet further on.
    Territory t{0, 0, ties != 0 || !ended};
    for (int r = 1; r <= boardSide; ++r) {
        t.own += std::popcount(regionA[r]);
        t.other += std::popcount(regionB[r]);
        const uint64_t grown = regionA[r] << 1 | regionA[r] >> 1 | regionA[r - 1] | regionA[r + 1];
        if ((grown & regionB[r]) != 0) {
            t.touch = true;
        }
    }
    // The heads' own cells are no territory.
    t.own -= 1;
    t.other -= 1;
    return t;
}

struct Searcher {
    uint64_t rows[boardSide];
    int64_t work; // cells' rows the fills may still visit
    bool outOfWork;
    int order[3];
};

// Cells further than this from both heads change hands only long after the moves searched.
constexpr int leafSteps = 40;
// Further than any way across the board but a maze's, which is taken as still contested.
constexpr int rootSteps = 512;

int32_t evaluate(Searcher& s, SearchHead own, SearchHead other) {
    const Territory t = territory(s.rows, own, other, leafSteps, s.work);
    return t.own - t.other;
}

int32_t ownToMove(Searcher& s, SearchHead own, SearchHead other, int depth, int ply, int32_t alpha,
                  int32_t beta);

// A move is its first cell and then straight on for a ride that grows with the depth, so that a
// few moves look far enough ahead to see where a way leads; a ride stops at a wall, where the
// next move has to turn.
int rideCells(int ply) {
    return 3 + 3 * ply;
}

struct Marks {
    int row[2 * 16], col[2 * 16];
    int n;
};

void mark(Searcher& s, Marks& m, SearchHead h) {
    s.rows[h.row] |= bit(h.col);
    m.row[m.n] = h.row;
    m.col[m.n] = h.col;
    ++m.n;
}

void unmark(Searcher& s, const Marks& m) {
    for (int k = 0; k < m.n; ++k) {
        s.rows[m.row[k]] &= ~bit(m.col[k]);
    }
}

// Both rides, a cell each in turn, own first: whoever comes to a cell first blocks it for the
// other. False when the other cannot make its first move (own's first cell among the reasons).
bool ride(Searcher& s, Marks& marks, SearchHead& own, int ownMove, SearchHead& other, int otherMove,
          int cells) {
    bool ownGoing = true, otherGoing = otherMove >= 0;
    for (int j = 0; j < cells && (ownGoing || otherGoing); ++j) {
        if (ownGoing) {
            const SearchHead next = stepHead(own, j == 0 ? ownMove : moveStraight);
            if (blockedIn(s.rows, next.row, next.col)) {
                ownGoing = false;
            } else {
                own = next;
                mark(s, marks, own);
            }
        }
        if (otherGoing) {
            const SearchHead next = stepHead(other, j == 0 ? otherMove : moveStraight);
            if (blockedIn(s.rows, next.row, next.col)) {
                if (j == 0) {
                    return false;
                }
                otherGoing = false;
            } else {
                other = next;
                mark(s, marks, other);
            }
        }
    }
    return true;
}

// The other's reply to own's move: the one worst for own. A reply into a wall is no reply; with
// none left the other stands (the coarse map may not show its way out).
int32_t otherToMove(Searcher& s, SearchHead own, int ownMove, SearchHead other, int depth, int ply,
                    int32_t alpha, int32_t beta) {
    int32_t worst = win;
    bool any = false;
    const SearchHead first = stepHead(own, ownMove);
    for (int k = 0; k < 3 && worst > alpha; ++k) {
        const int reply = s.order[k];
        const SearchHead o = stepHead(other, reply);
        if (blockedIn(s.rows, o.row, o.col)) {
            continue;
        }
        any = true;
        int32_t v = bothCrash; // both heads into one cell at once
        if (o.row != first.row || o.col != first.col) {
            Marks marks{};
            SearchHead a = own, b = other;
            if (ride(s, marks, a, ownMove, b, reply, rideCells(ply))) {
                v = depth <= 1
                        ? evaluate(s, a, b)
                        : ownToMove(s, a, b, depth - 1, ply + 1, alpha, std::min(beta, worst));
            }
            unmark(s, marks);
        }
        worst = std::min(worst, v);
        if (s.outOfWork) {
            return worst;
        }
    }
    if (!any) {
        Marks marks{};
        SearchHead a = own, b = other;
        ride(s, marks, a, ownMove, b, -1, rideCells(ply));
        worst =
            depth <= 1 ? evaluate(s, a, b) : ownToMove(s, a, b, depth - 1, ply + 1, alpha, beta);
        unmark(s, marks);
    }
    return worst;
}

int32_t ownToMove(Searcher& s, SearchHead own, SearchHead other, int depth, int ply, int32_t alpha,
                  int32_t beta) {
    if (s.work < 0) {
        s.outOfWork = true;
        return 0;
    }
    int32_t best = -win;
    for (int k = 0; k < 3 && best < beta; ++k) {
        const SearchHead next = stepHead(own, s.order[k]);
        int32_t v = -win + laterCrash * ply;
        if (!blockedIn(s.rows, next.row, next.col)) {
            v = otherToMove(s, own, s.order[k], other, depth, ply, std::max(alpha, best), beta);
        }
        best = std::max(best, v);
        if (s.outOfWork) {
            return best;
        }
    }
    return best;
}

} // namespace

void blockBoardCell(SearchBoard& board, int row, int col) {
    if (row >= 0 && row < boardSide && col >= 0 && col < boardSide) {
        board.rows[row] |= bit(col);
    }
}

bool boardBlocked(const SearchBoard& board, int row, int col) {
    return blockedIn(board.rows, row, col);
}

SearchOutcome searchMoves(const SearchBoard& board, SearchHead own, SearchHead other,
                          const bool (&allowed)[3], const int (&order)[3], int preferred,
                          int32_t margin, int64_t work) {
    // Program start; one search at a time, and too large for the stack of a deep line.
    static Searcher s;
    std::memcpy(s.rows, board.rows, sizeof s.rows);
    std::memcpy(s.order, order, sizeof s.order);
    s.work = work;
    s.outOfWork = false;
    SearchOutcome out{-1, -win, -win, 0, false, 0, 0};
    // Whether the rooms still touch: a fill to the board's far ends, bounded for a maze.
    const Territory now = territory(s.rows, own, other, rootSteps, s.work);
    out.ownCells = now.own;
    out.otherCells = now.other;
    out.separated = !now.touch;
    if (out.separated) {
        return out;
    }
    // The root's moves: the preferred one first, then the others, the last depth's best first.
    int rootOrder[3];
    int n = 0;
    if (allowed[preferred]) {
        rootOrder[n++] = preferred;
    }
    for (int k = 0; k < 3; ++k) {
        if (order[k] != preferred && allowed[order[k]]) {
            rootOrder[n++] = order[k];
        }
    }
    for (int depth = 1; depth <= deepest; ++depth) {
        int best = -1;
        int32_t bestScore = -win - 1;
        int32_t preferredScore = -win;
        for (int k = 0; k < n; ++k) {
            const int m = rootOrder[k];
            const SearchHead next = stepHead(own, m);
            int32_t v = -win;
            // Another move must beat the preferred one by the margin, and the best found so far.
            int32_t alpha = bestScore;
            if (best == preferred) {
                alpha = bestScore + margin - 1;
            }
            if (!blockedIn(s.rows, next.row, next.col)) {
                v = otherToMove(s, own, m, other, depth, 0, alpha, win);
            }
            if (s.outOfWork && depth > 1) {
                break;
            }
            if (m == preferred) {
                preferredScore = v;
            }
            if (v > alpha || best < 0) {
                best = m;
                bestScore = v;
            }
        }
        if (s.outOfWork && depth > 1) {
            break;
        }
        out.best = best;
        out.score = bestScore;
        out.preferred = preferredScore;
        out.depth = depth;
        // The best of the others goes first next time, after the preferred one.
        const int firstOther = allowed[preferred] ? 1 : 0;
        for (int k = firstOther + 1; k < n; ++k) {
            if (rootOrder[k] == best) {
                std::swap(rootOrder[k], rootOrder[firstOther]);
            }
        }
        if (bestScore >= win / 2 || bestScore <= searchLost) {
            break; // decided either way: deeper looks change nothing
        }
        s.outOfWork = false;
    }
    return out;
}
