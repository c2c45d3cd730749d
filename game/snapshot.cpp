/*
 * Moves the rules' state between the live globals and a snapshot record, reduces a snapshot to one
 * number, and switches between network and local timing. Saving and restoring copy the same set of
 * records, so state added to one must be added to the other, and to the digest if it is to be
 * compared. The digest reads only the snapshot, not the live globals. Starting the network rules
 * turns on the tick clock and cue noting; ending them turns both off.
 */
#include "game/snapshot.h"

#include <cstring>

#include "game/options.h"
#include "platform/clock.h"

namespace {

// FNV-1a over the bytes of each field in turn.
struct Digest {
    uint64_t value = 14695981039346656037ull;
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t k = 0; k < size; ++k) {
            value = (value ^ p[k]) * 1099511628211ull;
        }
    }
    // Raw bytes are hashed, so floats count as equal only when their bits match: 0.0 and -0.0 give
    // different digests.
    template <typename T> void add(const T& v) { bytes(&v, sizeof v); }
};

// Only the segments the trail holds: 0 to its open index.
void addTrail(Digest& d, const Trail& t) {
    d.add(t.openIndex);
    // With an open index of 0, one corner is hashed; an index of -1, or one equal to
    // trailCapacity, gives n = -1 and so no corners, which keeps the reads inside the arrays.
    const int32_t n = t.openIndex < 0 ? -1 : (t.openIndex < trailCapacity ? t.openIndex : -1);
    const size_t corners = static_cast<size_t>(n + 1);
    d.bytes(t.startX, corners * sizeof(float));
    d.bytes(t.startZ, corners * sizeof(float));
    d.bytes(t.endX, corners * sizeof(float));
    d.bytes(t.endZ, corners * sizeof(float));
}

} // namespace

void saveRules(RulesSnapshot& s) {
    s.match = matchState;
    s.clock = frameClock;
    s.simulation = simulationClock;
    for (int i = 0; i < 2; ++i) {
        s.cycles[i] = cycles[i];
        s.directions[i] = directions[i];
        s.latches[i] = turnLatches[i];
        std::memcpy(&s.trails[i], &trails[i], sizeof(Trail));
    }
    s.sound = rulesSound;
    s.pointsToWin = gameOptions.pointsToWin;
}

void restoreRules(const RulesSnapshot& s) {
    matchState = s.match;
    frameClock = s.clock;
    simulationClock = s.simulation;
    for (int i = 0; i < 2; ++i) {
        cycles[i] = s.cycles[i];
        directions[i] = s.directions[i];
        turnLatches[i] = s.latches[i];
        std::memcpy(&trails[i], &s.trails[i], sizeof(Trail));
    }
    rulesSound = s.sound;
    gameOptions.pointsToWin = s.pointsToWin;
}

uint64_t digestRules(const RulesSnapshot& s) {
    Digest d;
    const MatchState& m = s.match;
    // The order of these calls is part of the result: two machines get the same digest only if
    // they add the same fields in the same sequence.
    d.add(m.score);
    d.add(m.crashed);
    d.add(m.crashTimer);
    d.add(m.wallHeight);
    d.add(m.explosionHalfWidth);
    d.add(m.explosionTop);
    d.add(m.won);
    d.add(m.winnerTimer);
    d.add(m.winnerBlink);
    d.add(m.winCueArmed);
    d.add(m.scoringArmed);
    d.add(m.resetRequested);
    d.add(m.paused);
    d.add(m.finalMoveArmed);
    d.add(s.clock.frequency);
    d.add(s.clock.lastCount);
    d.add(s.clock.stepPlayerOne);
    d.add(s.clock.stepPlayerTwo);
    d.add(s.clock.stepMatch);
    d.add(s.simulation.ticking);
    d.add(s.simulation.tick);
    for (int i = 0; i < 2; ++i) {
        d.add(s.cycles[i].x);
        d.add(s.cycles[i].y);
        d.add(s.cycles[i].z);
        d.add(s.cycles[i].heading);
        d.add(s.directions[i]);
        d.add(s.latches[i].leftTurnArmed);
        d.add(s.latches[i].rightTurnArmed);
        d.add(s.sound.bounceCued[i]);
        addTrail(d, s.trails[i]);
    }
    d.add(s.sound.enginesOn);
    d.add(s.pointsToWin);
    return d.value;
}

void startNetworkRules(int32_t pointsToWin) {
    matchState = matchStateAtStart;
    frameClock = frameClockAtStart;
    frameClock.frequency = ticksPerSecond;
    simulationClock = SimulationClock{.ticking = 1, .tick = 0};
    for (int i = 0; i < 2; ++i) {
        cycles[i] = CycleState{};
        directions[i] = 0;
        trails[i] = Trail{};
        turnLatches[i] = turnLatchesAtStart;
    }
    rulesSound = rulesSoundAtStart;
    gameOptions.pointsToWin = pointsToWin;
    cueLog.noting = 1;
    cueLog.count = 0;
}

void endNetworkRules() {
    simulationClock = simulationClockAtStart;
    cueLog.noting = 0;
    cueLog.count = 0;
    rulesSound = rulesSoundAtStart;
    frameClock.frequency = platform::queryPerformanceFrequency();
    // Local steps are measured from now; a lastCount left at a tick number would make the next
    // step span nearly the platform counter's whole value.
    frameClock.lastCount = platform::queryPerformanceCounter();
}
