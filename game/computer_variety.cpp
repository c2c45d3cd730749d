#include "game/computer_variety.h"

#include "platform/random.h"

int varyAmongNearBest(const SearchBoard& board, SearchHead own, SearchHead other,
                      const bool (&allowed)[3], const int (&order)[3], int chosen, int64_t work,
                      uint64_t& random) {
    // Only a turn is varied, into the other turn or on a frame further: a decision to go on is
    // made again next frame, and varying it there would twitch.
    if (chosen == moveStraight) {
        return chosen;
    }
    const uint64_t draw = platform::nextRandom(random);
    if ((draw & 1) == 0) {
        return chosen;
    }
    const int others[2] = {moveStraight, chosen == moveLeft ? moveRight : moveLeft};
    const int candidate = others[(draw >> 1) & 1];
    if (!allowed[candidate]) {
        return chosen;
    }
    // The candidate stands as the search's preferred move unless another beats it by more than
    // the margin: then it is within the margin of the best.
    const SearchOutcome tried =
        searchMoves(board, own, other, allowed, order, candidate, varietyMargin + 1, work);
    if (tried.best != candidate || tried.score <= searchLost || tried.separated) {
        return chosen;
    }
    return candidate;
}
