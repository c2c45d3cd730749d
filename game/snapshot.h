// Everything the rules read or write, as one record without pointers: a network game saves it
// every tick, and restores an earlier one to step the rules again when a late input arrives.
// The cameras, the computer's drivers and the input snapshot are not in it: they are each
// machine's own, and re-running the rules never moves them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/cues.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/simulation_clock.h"
#include "game/steering.h"

struct RulesSnapshot {
    MatchState match;
    FrameClock clock;
    SimulationClock simulation;
    CycleState cycles[2];
    Direction directions[2];
    TurnLatches latches[2];
    RulesSound sound;
    int32_t pointsToWin; // the one option the rules read
    Trail trails[2];     // almost all of it
};

// 32,176 bytes on x86-64: both trails (4 x 1000 floats and an index each, 32,008 bytes), and
// 168 bytes besides.
constexpr size_t rulesSnapshotSize = sizeof(RulesSnapshot);
static_assert(rulesSnapshotSize < 32 * 1024 + 512);

void saveRules(RulesSnapshot& snapshot);
void restoreRules(const RulesSnapshot& snapshot);
// A 64-bit digest of the state, field by field (no padding byte takes part); trail corners past
// the open segment are left out, as the rules never read them.
uint64_t digestRules(const RulesSnapshot& snapshot);

// The rules' records as both machines of a network game begin it: a new game, paused, on the
// tick counter, with cues noted instead of played; pointsToWin is the host's.
void startNetworkRules(int32_t pointsToWin);
// Back to the local game's counter and mixer; the frequency is the platform's again.
void endNetworkRules();
