// Hard's look at the contest for the arena: both players' next moves searched a few cells deep
// on the coarse map (alpha-beta, deepened while a fixed amount of work allows), each line of play
// scored by territory, the free cells each head reaches before the other.
#pragma once
#include <cstdint>

constexpr int boardSide = 64; // the coarse map's cells, 62.5 units each

// The arena as bit rows, bit c of row r set where a cell is blocked.
struct SearchBoard {
    uint64_t rows[boardSide];
};

struct SearchHead {
    int row, col; // the cell the head is in
    int d;        // its direction, as the cycles' (0 toward -z, 1 toward +x, ...)
};

// Moves in the order of the driver's options.
enum : int { moveStraight = 0, moveLeft = 1, moveRight = 2 };

struct SearchOutcome {
    int best;          // the best allowed move, -1 when none was allowed
    int32_t score;     // its score, in cells of territory (a crash is far below any territory)
    int32_t preferred; // the preferred move's score, when it was allowed
    int depth;         // moves of each player searched in full
    bool separated;    // the heads' rooms no longer touch: territory is settled
    int32_t ownCells;  // cells each head reaches first, on the board as it is
    int32_t otherCells;
};

// Scores below this lose the round in every line searched.
constexpr int32_t searchLost = -(1 << 20) / 2;

void blockBoardCell(SearchBoard& board, int row, int col);
bool boardBlocked(const SearchBoard& board, int row, int col); // outside the board is blocked

// Searches own's moves (allowed[m] for each; the first move is the one made now) against the
// other's replies. Ties go to the lower entry of order (a permutation of the three moves); a
// move other than preferred must beat it by margin. work bounds the board's rows the
// territory counts may visit, so that a decision costs the same on every machine and depends
// on nothing but the board.
SearchOutcome searchMoves(const SearchBoard& board, SearchHead own, SearchHead other,
                          const bool (&allowed)[3], const int (&order)[3], int preferred,
                          int32_t margin, int64_t work);
