/*
 * Copies the rules' state between the live globals and a snapshot, hashes a snapshot, and switches
 * the globals into and out of tick-counted play. Saving, restoring and hashing pass different
 * visitors to one field walk, so they cannot disagree about which fields count. The simulation
 * clock is among those fields, so a restore also rewinds the tick. The cue log is not, so a
 * restore leaves noted cues alone.
 */
#include "game/snapshot.h"

#include <cstring>
#include <type_traits>

#include "game/options.h"
#include "platform/clock.h"

namespace {

// FNV-1a over the bytes of each field in turn.
struct Digest {
    uint64_t value = 14695981039346656037ull;
    // Each byte is mixed into the running value, so the order of calls changes the result; the
    // multiplication wraps modulo 2^64.
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t k = 0; k < size; ++k) {
            value = (value ^ p[k]) * 1099511628211ull;
        }
    }
    // Hashes the object representation: 0.0f and -0.0f give different digests although they
    // compare equal.
    template <typename T> void add(const T& v) { bytes(&v, sizeof v); }
};

// Only the segments the trail holds: 0 to its open index.
void addTrail(Digest& d, const Trail& t) {
    d.add(t.openIndex);
    // An index outside the arrays becomes -1, hence zero corners and no read past their end. An
    // openIndex of 4 gives 5 corners, 20 bytes from each array.
    const int32_t n = t.openIndex < 0 ? -1 : (t.openIndex < trailCapacity ? t.openIndex : -1);
    const size_t corners = static_cast<size_t>(n + 1);
    d.bytes(t.startX, corners * sizeof(float));
    d.bytes(t.startZ, corners * sizeof(float));
    d.bytes(t.endX, corners * sizeof(float));
    d.bytes(t.endZ, corners * sizeof(float));
}

// Every field of the rules' state, once, in the digest's order: visit(live, saved) with the
// field of the rules' record and its place in the snapshot. Save, restore and digest all walk
// this one list, so a field added here is saved, restored and digested at once.
template <typename Snapshot, typename Visit> void forEachRulesField(Snapshot& s, Visit visit) {
    visit(matchState.score, s.match.score);
    visit(matchState.crashed, s.match.crashed);
    visit(matchState.crashTimer, s.match.crashTimer);
    visit(matchState.wallHeight, s.match.wallHeight);
    visit(matchState.explosionHalfWidth, s.match.explosionHalfWidth);
    visit(matchState.explosionTop, s.match.explosionTop);
    visit(matchState.won, s.match.won);
    visit(matchState.winnerTimer, s.match.winnerTimer);
    visit(matchState.winnerBlink, s.match.winnerBlink);
    visit(matchState.winCueArmed, s.match.winCueArmed);
    visit(matchState.scoringArmed, s.match.scoringArmed);
    visit(matchState.resetRequested, s.match.resetRequested);
    visit(matchState.paused, s.match.paused);
    visit(matchState.finalMoveArmed, s.match.finalMoveArmed);
    visit(frameClock.frequency, s.clock.frequency);
    visit(frameClock.lastCount, s.clock.lastCount);
    visit(frameClock.stepPlayerOne, s.clock.stepPlayerOne);
    visit(frameClock.stepPlayerTwo, s.clock.stepPlayerTwo);
    visit(frameClock.stepMatch, s.clock.stepMatch);
    visit(simulationClock.ticking, s.simulation.ticking);
    visit(simulationClock.tick, s.simulation.tick);
    for (int i = 0; i < 2; ++i) {
        visit(cycles[i].x, s.cycles[i].x);
        visit(cycles[i].y, s.cycles[i].y);
        visit(cycles[i].z, s.cycles[i].z);
        visit(cycles[i].heading, s.cycles[i].heading);
        visit(directions[i], s.directions[i]);
        visit(turnLatches[i].leftTurnArmed, s.latches[i].leftTurnArmed);
        visit(turnLatches[i].rightTurnArmed, s.latches[i].rightTurnArmed);
        visit(rulesSound.bounceCued[i], s.sound.bounceCued[i]);
        visit(trails[i], s.trails[i]);
    }
    visit(rulesSound.enginesOn, s.sound.enginesOn);
    visit(gameOptions.pointsToWin, s.pointsToWin);
}

// Fields are plain values and arrays of them, and trails: all copied whole, bytes and all.
template <typename T> void copyField(T& to, const T& from) {
    // Both parameters share T, so a live field and its saved place must have the same type, array
    // length included, or the call does not compile.
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(&to, &from, sizeof(T));
}

} // namespace

void saveRules(RulesSnapshot& s) {
    forEachRulesField(s, [](const auto& live, auto& saved) { copyField(saved, live); });
}

void restoreRules(const RulesSnapshot& s) {
    forEachRulesField(s, [](auto& live, const auto& saved) { copyField(live, saved); });
}

uint64_t digestRules(const RulesSnapshot& s) {
    Digest d;
    // The live argument is ignored: the digest depends on the snapshot alone.
    forEachRulesField(s, [&d](const auto&, const auto& saved) {
        // Trails need their own branch because copying keeps stale corners past the open one,
        // which add would hash.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(saved)>, Trail>) {
            addTrail(d, saved);
        } else {
            d.add(saved);
        }
    });
    return d.value;
}

void startNetworkRules(int32_t pointsToWin) {
    matchState = matchStateAtStart;
    frameClock = frameClockAtStart;
    // Must follow the whole-record assignment, which would overwrite it. One tick then measures
    // 1/120 second.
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
    // The last count still holds a tick number; without a fresh reading the next difference would
    // mix ticks with platform counts.
    frameClock.lastCount = platform::queryPerformanceCounter();
}
