// Hard's variety: a person who finds a line that beats the computer must not win the same way
// every game, so where the search finds another move within a small margin of its choice, the
// driver's own seeded stream may take that one instead. Replays stay exact: the stream is the
// driver's, and the search's work is counted, never timed.
#pragma once
#include <cstdint>

#include "game/computer_search.h"

// Cells of territory by which a move may fall short of the chosen one and still be taken.
constexpr int32_t varietyMargin = 3;

// chosen is the move the driver would make (moveStraight, moveLeft or moveRight); allowed and
// order as searchMoves takes them. The move to make: chosen, or by the stream another allowed
// move the search scores within varietyMargin of it in every reply.
int varyAmongNearBest(const SearchBoard& board, SearchHead own, SearchHead other,
                      const bool (&allowed)[3], const int (&order)[3], int chosen, int64_t work,
                      uint64_t& random);
