#include "net/rules_tick.h"

#include "game/match.h"
#include "game/simulation_clock.h"

void runRulesTick(const TickInput (&inputs)[2]) {
    simulationClock.tick += 1;
    // The pause a local game takes from ESC between frames.
    matchState.paused = inputs[0].ready == 1 && inputs[1].ready == 1 ? 0 : 1;
    runRoundRules();
    stepPlayersOnTick(inputs);
    for (int p = 1; p <= 2; ++p) {
        advanceViewSteps(p);
    }
}
