/*
 * Supplies the fallback move, time step and random fractions for deciding.
 */
#include "game/computer_moves.h"

#include <algorithm>

#include "game/match.h"
#include "platform/random.h"

ComputerTurn pickSafest(const TurnOption (&options)[3]) {
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        // A tie keeps the earlier option.
        if (options[i].run > options[best].run) {
            best = i;
        }
    }
    return options[best].turn;
}

float frameStep() {
    const float step = frameClock.stepPlayerOne;
    return step > 0.0f ? std::min(step, 0.1f) : 1.0f / 60.0f;
}

float randomUnit(uint64_t& state) {
    // The top 24 bits fit a float exactly, so 1 is never reached.
    return static_cast<float>(platform::nextRandom(state) >> 40) * (1.0f / 16777216.0f);
}
