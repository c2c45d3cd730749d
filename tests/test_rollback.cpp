// The rules of a network game, stepped on a fixed tick: restoring a saved tick and stepping again
// with the same inputs must reach the very same state, at any depth, over a long game with
// crashes, won matches and pauses; a piece of state missing from the snapshot breaks this at once.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game/cues.h"
#include "game/match.h"
#include "game/snapshot.h"
#include "net/rules_tick.h"
#include "platform/random.h"
#include "tests/support/program_start.h"

namespace {

// Turns held for a few ticks at random moments, and now and then a pause by one side.
struct InputScript {
    uint64_t state;
    std::array<TickInput, 2> held{};
    std::array<int, 2> holdFor{};

    uint64_t next() { return platform::nextRandom(state); }
    std::array<TickInput, 2> tick() {
        for (int i = 0; i < 2; ++i) {
            TickInput& in = held[i];
            if (holdFor[i] > 0) {
                holdFor[i] -= 1;
            } else {
                const uint64_t r = next() % 1000;
                in.left = r < 12 ? 1 : 0;
                in.right = r >= 12 && r < 24 ? 1 : 0;
                holdFor[i] = static_cast<int>(next() % 6);
                if (r >= 998) {
                    in.ready = in.ready == 1 ? 0 : 1;
                } else if (r < 900 && in.ready == 0 && next() % 50 == 0) {
                    in.ready = 1;
                }
            }
        }
        return held;
    }
};

// The tick's cues, as (tick, kind, player) numbers.
using Cues = std::vector<std::array<int64_t, 3>>;

Cues step(const std::array<TickInput, 2>& inputs) {
    const TickInput both[2] = {inputs[0], inputs[1]};
    cueLog.count = 0;
    runRulesTick(both);
    Cues cues;
    for (int k = 0; k < cueLog.count; ++k) {
        const Cue& c = cueLog.cues[k];
        cues.push_back({c.tick, static_cast<int64_t>(c.kind), c.player});
    }
    return cues;
}

class Rollback : public ::testing::Test {
  protected:
    void SetUp() override {
        resetToProgramStart();
        startNetworkRules(3);
    }
    void TearDown() override {
        endNetworkRules();
        resetToProgramStart();
    }
};

} // namespace

TEST_F(Rollback, SteppingAgainFromASavedTickReachesTheSameState) {
    constexpr int ticks = 60000; // over eight minutes of play
    constexpr int deepest = 16;
    InputScript script{.state = 2024};
    script.held[0].ready = 1;
    script.held[1].ready = 1;

    std::vector<std::array<TickInput, 2>> inputs;
    std::vector<Cues> cues;                        // of each tick, as first stepped
    std::vector<RulesSnapshot> saved(deepest + 1); // the state after tick t at saved[t % 17]
    saveRules(saved[0]);
    int crashes = 0, wins = 0, pausedTicks = 0, reruns = 0, cued = 0;
    uint8_t wasCrashed[2] = {0, 0}, wasWon = 0;

    RulesSnapshot now{};
    for (int t = 1; t <= ticks; ++t) {
        inputs.push_back(script.tick());
        cues.push_back(step(inputs.back()));
        saveRules(saved[t % (deepest + 1)]);
        const uint64_t expected = digestRules(saved[t % (deepest + 1)]);

        for (int depth : {8, deepest}) {
            if (t < depth) {
                continue;
            }
            restoreRules(saved[(t - depth) % (deepest + 1)]);
            for (int u = t - depth + 1; u <= t; ++u) {
                // The rules' sound is state too: a re-run must cue exactly what the first run did.
                ASSERT_EQ(step(inputs[u - 1]), cues[u - 1]) << "tick " << u << " stepped again";
            }
            saveRules(now);
            ASSERT_EQ(digestRules(now), expected) << "tick " << t << ", rolled back " << depth;
            ++reruns;
        }
        restoreRules(saved[t % (deepest + 1)]);

        for (int i = 0; i < 2; ++i) {
            crashes += matchState.crashed[i] == 1 && wasCrashed[i] == 0 ? 1 : 0;
            wasCrashed[i] = matchState.crashed[i];
        }
        const uint8_t won = matchState.won[0] | matchState.won[1];
        wins += won == 1 && wasWon == 0 ? 1 : 0;
        wasWon = won;
        pausedTicks += matchState.paused == 1 ? 1 : 0;
        cued += static_cast<int>(cues.back().size());
    }
    // The game went through what the rules can do.
    EXPECT_GT(crashes, 20);
    EXPECT_GT(wins, 3);
    EXPECT_GT(pausedTicks, 100);
    EXPECT_GT(cued, 200);
    EXPECT_EQ(reruns, 2 * ticks - 7 - 15);
}
