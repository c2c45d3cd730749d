// The rules' snapshot, field by field: every field survives a save and a restore and changes the
// digest, so that a network game neither loses a piece of state in a rollback nor misses a
// difference between the two machines. The table below lists every field of every record in
// the snapshot, and the first test fails when a record gains a field the table does not list.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/cues.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "game/simulation_clock.h"
#include "game/snapshot.h"
#include "game/steering.h"
#include "tests/support/program_start.h"

namespace {

// Converts to any field's type: a record that takes n of these as its initializers has n fields,
// counting each element of an array (as brace elision does).
struct AnyField {
    template <typename T> constexpr operator T() const noexcept { return T{}; }
};

template <typename T, size_t... k> constexpr bool takesFields(std::index_sequence<k...>) {
    return requires {
        T{(static_cast<void>(k), AnyField{})...};
    };
}

// The most initializers T takes, found between lo and hi by halves: any fewer are taken too.
template <typename T, size_t lo = 0, size_t hi = 8192> constexpr size_t fieldsOf() {
    if constexpr (lo + 1 >= hi) {
        return lo;
    } else if constexpr (takesFields<T>(std::make_index_sequence<(lo + hi) / 2>{})) {
        return fieldsOf<T, (lo + hi) / 2, hi>();
    } else {
        return fieldsOf<T, lo, (lo + hi) / 2>();
    }
}

// What the digest covers of a field: all of it, or (a trail's corners) those up to its open
// segment, as the rules never read past it.
enum class Cover { all, toOpenSegment };

struct Field {
    std::string name;
    unsigned char* saved; // in the snapshot under test
    unsigned char* live;  // in the rules' record
    size_t size;          // bytes
    size_t count;         // elements: 1, or the array's length
    Cover cover;
};

template <typename T> Field field(std::string name, T& saved, T& live, Cover cover = Cover::all) {
    static_assert(std::is_trivially_copyable_v<T>);
    return {std::move(name),
            reinterpret_cast<unsigned char*>(&saved),
            reinterpret_cast<unsigned char*>(&live),
            sizeof(T),
            std::is_array_v<T> ? std::extent_v<T> : 1,
            cover};
}

// A record of the snapshot and its fields; fieldsInRecord is what the record's type holds.
struct Record {
    std::string name;
    size_t fieldsInRecord;
    std::vector<Field> fields;
    size_t listed() const {
        size_t n = 0;
        for (const Field& f : fields) {
            n += f.count;
        }
        return n;
    }
};

// Every field of the snapshot s, with the live field it is saved from and restored to. A field
// added to one of these records must be added here: the test on the counts says so.
std::vector<Record> snapshotRecords(RulesSnapshot& s) {
    MatchState& m = s.match;
    std::vector<Record> records{
        {"match",
         fieldsOf<MatchState>(),
         {field("match.score", m.score, matchState.score),
          field("match.crashed", m.crashed, matchState.crashed),
          field("match.crashTimer", m.crashTimer, matchState.crashTimer),
          field("match.wallHeight", m.wallHeight, matchState.wallHeight),
          field("match.explosionHalfWidth", m.explosionHalfWidth, matchState.explosionHalfWidth),
          field("match.explosionTop", m.explosionTop, matchState.explosionTop),
          field("match.won", m.won, matchState.won),
          field("match.winnerTimer", m.winnerTimer, matchState.winnerTimer),
          field("match.winnerBlink", m.winnerBlink, matchState.winnerBlink),
          field("match.winCueArmed", m.winCueArmed, matchState.winCueArmed),
          field("match.scoringArmed", m.scoringArmed, matchState.scoringArmed),
          field("match.resetRequested", m.resetRequested, matchState.resetRequested),
          field("match.paused", m.paused, matchState.paused),
          field("match.finalMoveArmed", m.finalMoveArmed, matchState.finalMoveArmed)}},
        {"clock",
         fieldsOf<FrameClock>(),
         {field("clock.frequency", s.clock.frequency, frameClock.frequency),
          field("clock.lastCount", s.clock.lastCount, frameClock.lastCount),
          field("clock.stepPlayerOne", s.clock.stepPlayerOne, frameClock.stepPlayerOne),
          field("clock.stepPlayerTwo", s.clock.stepPlayerTwo, frameClock.stepPlayerTwo),
          field("clock.stepMatch", s.clock.stepMatch, frameClock.stepMatch)}},
        {"simulation",
         fieldsOf<SimulationClock>(),
         {field("simulation.ticking", s.simulation.ticking, simulationClock.ticking),
          field("simulation.tick", s.simulation.tick, simulationClock.tick)}},
        {"sound",
         fieldsOf<RulesSound>(),
         {field("sound.enginesOn", s.sound.enginesOn, rulesSound.enginesOn),
          field("sound.bounceCued", s.sound.bounceCued, rulesSound.bounceCued)}},
        {"pointsToWin",
         fieldsOf<int32_t>(),
         {field("pointsToWin", s.pointsToWin, gameOptions.pointsToWin)}},
    };
    for (int i = 0; i < 2; ++i) {
        const std::string n = "[" + std::to_string(i) + "]";
        CycleState& c = s.cycles[i];
        records.push_back({"cycles" + n,
                           fieldsOf<CycleState>(),
                           {field("cycles" + n + ".x", c.x, cycles[i].x),
                            field("cycles" + n + ".y", c.y, cycles[i].y),
                            field("cycles" + n + ".z", c.z, cycles[i].z),
                            field("cycles" + n + ".heading", c.heading, cycles[i].heading)}});
        records.push_back({"directions" + n,
                           fieldsOf<Direction>(),
                           {field("directions" + n, s.directions[i], directions[i])}});
        TurnLatches& l = s.latches[i];
        records.push_back({"latches" + n,
                           fieldsOf<TurnLatches>(),
                           {field("latches" + n + ".leftTurnArmed", l.leftTurnArmed,
                                  turnLatches[i].leftTurnArmed),
                            field("latches" + n + ".rightTurnArmed", l.rightTurnArmed,
                                  turnLatches[i].rightTurnArmed)}});
        Trail& t = s.trails[i];
        const Cover open = Cover::toOpenSegment;
        records.push_back({"trails" + n,
                           fieldsOf<Trail>(),
                           {field("trails" + n + ".startX", t.startX, trails[i].startX, open),
                            field("trails" + n + ".startZ", t.startZ, trails[i].startZ, open),
                            field("trails" + n + ".endX", t.endX, trails[i].endX, open),
                            field("trails" + n + ".endZ", t.endZ, trails[i].endZ, open),
                            field("trails" + n + ".openIndex", t.openIndex, trails[i].openIndex)}});
    }
    return records;
}

// Each record's type holds exactly the fields the table lists for it, and the snapshot exactly
// these records: a field added anywhere fails here until the table (and the tests) cover it.
TEST(SnapshotFields, TheTableListsEveryFieldOfEveryRecord) {
    static_assert(fieldsOf<Trail>() == 4 * trailCapacity + 1, "the count sees every element");
    static RulesSnapshot s;
    const std::vector<Record> records = snapshotRecords(s);
    EXPECT_EQ(records.size(), fieldsOf<RulesSnapshot>()) << "a record of the snapshot not listed";
    for (const Record& r : records) {
        EXPECT_EQ(r.listed(), r.fieldsInRecord) << "a field of " << r.name << " not listed";
    }
}

constexpr int32_t openCorner = 3;

// A state in which every byte of every field differs from its neighbours', with each trail's
// open segment at corner 3, so that corners past it are there to be left out.
void fillLiveFields(std::vector<Record>& records) {
    unsigned value = 1;
    for (Record& r : records) {
        for (Field& f : r.fields) {
            for (size_t k = 0; k < f.size; ++k) {
                value = value * 1103515245u + 12345u;
                f.live[k] = static_cast<unsigned char>(value >> 16);
            }
        }
    }
    trails[0].openIndex = openCorner;
    trails[1].openIndex = openCorner;
}

// Every byte of the fields' other copy the complement of this one's, so that a field left out
// of the copying shows.
void complement(std::vector<Record>& records, bool ofLive) {
    for (Record& r : records) {
        for (Field& f : r.fields) {
            unsigned char* from = ofLive ? f.live : f.saved;
            unsigned char* to = ofLive ? f.saved : f.live;
            for (size_t k = 0; k < f.size; ++k) {
                to[k] = static_cast<unsigned char>(~from[k]);
            }
        }
    }
}

class Snapshot : public ::testing::Test {
  protected:
    void SetUp() override { resetToProgramStart(); }
    void TearDown() override { resetToProgramStart(); }
};

TEST_F(Snapshot, EveryFieldSurvivesASaveAndARestore) {
    static RulesSnapshot s;
    std::vector<Record> records = snapshotRecords(s);
    fillLiveFields(records);
    complement(records, true);
    saveRules(s);
    for (const Record& r : records) {
        for (const Field& f : r.fields) {
            EXPECT_EQ(std::memcmp(f.saved, f.live, f.size), 0) << f.name << " is not saved";
        }
    }
    // Another state in the records, then the saved one back.
    complement(records, false);
    restoreRules(s);
    for (const Record& r : records) {
        for (const Field& f : r.fields) {
            EXPECT_EQ(std::memcmp(f.saved, f.live, f.size), 0) << f.name << " is not restored";
        }
    }
}

// Every element of every field, one at a time: a difference the digest covers changes it, and
// a trail's corners past its open segment do not.
TEST_F(Snapshot, EveryFieldChangesTheDigest) {
    static RulesSnapshot s;
    std::vector<Record> records = snapshotRecords(s);
    fillLiveFields(records);
    saveRules(s);
    const uint64_t digest = digestRules(s);
    // The two machines of a network game compare these numbers: a change to how they are
    // reckoned is a change to what goes over the wire.
    EXPECT_EQ(digest, 17840908444034886846ull);
    int openCorners = 0;
    for (const Record& r : records) {
        for (const Field& f : r.fields) {
            const size_t elementSize = f.size / f.count;
            for (size_t e = 0; e < f.count; ++e) {
                unsigned char* byte = f.saved + e * elementSize;
                const bool covered = f.cover == Cover::all || static_cast<int32_t>(e) <= openCorner;
                *byte ^= 0x01;
                if (covered) {
                    EXPECT_NE(digestRules(s), digest) << f.name << " [" << e << "]";
                    openCorners += f.cover == Cover::toOpenSegment ? 1 : 0;
                } else {
                    EXPECT_EQ(digestRules(s), digest) << f.name << " [" << e << "] past the open";
                }
                *byte ^= 0x01;
            }
        }
    }
    EXPECT_EQ(openCorners, 2 * 4 * 4) << "both trails' corners 0 to 3";
    EXPECT_EQ(digestRules(s), digest);
}

} // namespace
