// Two machines' network game in one process, over the scripted link: whatever the link does to
// the datagrams (delay, jitter, loss, duplicates, reordering, a long burst of loss, silence),
// both sides end on the same state and score, and hear exactly the cues a local run of the same
// inputs gives: no sound twice, no crash unheard. A state changed on one side is caught.
#include "net/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "game/computer.h"
#include "game/match.h"
#include "game/snapshot.h"
#include "net/fingerprint.h"
#include "net/rules_tick.h"
#include "net/secure.h"
#include "platform/random.h"
#include "platform/transport.h"
#include "platform/transport_control.h"
#include "tests/support/program_start.h"

namespace {

// A player at the keys: turns now and then, held for a few frames.
struct Player {
    uint64_t state;
    TickInput input{0, 0, 1};
    int holdFor = 0;

    uint64_t next() { return platform::nextRandom(state); }
    TickInput frame() {
        if (holdFor > 0) {
            holdFor -= 1;
            return input;
        }
        const uint64_t r = next() % 100;
        input.left = r < 4 ? 1 : 0;
        input.right = r >= 4 && r < 8 ? 1 : 0;
        holdFor = static_cast<int>(next() % 4);
        return input;
    }
};

struct Side {
    NetSession session;
    Player player;
    double framePeriod;
    double nextFrame;
    std::vector<Cue> cues;
    std::vector<std::array<TickInput, 2>> inputs;
};

// A megabyte each: kept out of the stack.
Side sides[2];

using CueKey = std::tuple<int64_t, int, int, int>;

std::vector<CueKey> keys(const std::vector<Cue>& cues) {
    std::vector<CueKey> out;
    for (const Cue& c : cues) {
        out.emplace_back(c.tick, static_cast<int>(c.kind), c.player, c.seq);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The cues the rules give for these inputs, stepped once each, as a local game would.
std::vector<Cue> localCues(const std::vector<std::array<TickInput, 2>>& inputs, int32_t points,
                           RulesSnapshot& end) {
    startNetworkRules(points);
    std::vector<Cue> cues;
    for (const auto& tick : inputs) {
        const TickInput both[2] = {tick[0], tick[1]};
        cueLog.count = 0;
        runRulesTick(both);
        cues.insert(cues.end(), cueLog.cues, cueLog.cues + cueLog.count);
    }
    saveRules(end);
    endNetworkRules();
    return cues;
}

struct Case {
    const char* name;
    platform::LinkConditions link;
    int64_t ticks;
    bool computer = false; // the computer drives both machines' players
};

platform::LinkConditions lossy(double loss) {
    platform::LinkConditions c;
    c.delayMs = 30;
    c.jitterMs = 10;
    c.loss = loss;
    return c;
}

platform::LinkConditions delayed(double ms) {
    platform::LinkConditions c;
    c.delayMs = ms;
    c.jitterMs = ms / 5;
    return c;
}

platform::LinkConditions outage(double from, double until) {
    platform::LinkConditions c = delayed(20);
    c.outages.push_back({from, until});
    return c;
}

// Both sides sealed, as after a handshake: each opens what the other seals.
SealState seals[2];

void sealBoth() {
    KeyPair host{}, joiner{};
    makeKeyPair(host);
    makeKeyPair(joiner);
    char code[joinCodeSymbols + 1];
    ASSERT_TRUE(readJoinCode("K7QM-2XPD-9TJH-W", code));
    ASSERT_TRUE(deriveSealKeys(Role::host, host, joiner.publicKey, code, seals[0]));
    ASSERT_TRUE(deriveSealKeys(Role::joiner, joiner, host.publicKey, code, seals[1]));
    sides[0].session.seal = &seals[0];
    sides[1].session.seal = &seals[1];
}

class Session : public ::testing::Test {
  protected:
    void SetUp() override { resetToProgramStart(); }
    void TearDown() override {
        for (Side& side : sides) {
            platform::closeTransport(side.session.transport);
            side.session.confirmedCues = nullptr;
            side.session.confirmedInputs = nullptr;
        }
        endNetworkRules();
        resetToProgramStart();
    }

    static void start(const platform::LinkConditions& link, int64_t ticks, uint64_t seed,
                      bool computer = false) {
        platform::Transport* ends[2] = {nullptr, nullptr};
        ASSERT_TRUE(platform::openScriptedLink(link, link, seed, ends[0], ends[1]));
        // The two machines draw at rates of their own.
        const double periods[2] = {1.0 / 60, 1.0 / 75};
        for (int i = 0; i < 2; ++i) {
            Side& side = sides[i];
            side.cues.clear();
            side.inputs.clear();
            side.session.confirmedCues = &side.cues;
            side.session.confirmedInputs = &side.inputs;
            startSession(side.session, ends[i], i, defaultInputDelay, 3);
            side.session.lastTick = ticks;
            side.session.computerDrives = computer ? 1 : 0;
            side.player = Player{.state = seed * 2 + static_cast<uint64_t>(i)};
            side.framePeriod = periods[i];
            side.nextFrame = 0;
        }
    }

    // One frame of side, at its own time: the link moves on to it first.
    static void runFrameOf(Side& side, double& now) {
        platform::advanceScriptedLinks(side.nextFrame - now);
        now = side.nextFrame;
        resumeSession(side.session);
        runSessionFrame(side.session, side.framePeriod, side.player.frame());
        side.nextFrame += side.framePeriod;
    }

    // Frames of both machines in time order until both have confirmed the last tick, or the
    // time runs out; false then.
    static bool play(double seconds) {
        double now = 0;
        while (now < seconds) {
            runFrameOf(sides[0].nextFrame <= sides[1].nextFrame ? sides[0] : sides[1], now);
            if (confirmedTick(sides[0].session) == sides[0].session.lastTick &&
                confirmedTick(sides[1].session) == sides[1].session.lastTick) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

TEST_F(Session, BothSidesEndAlikeAndHearWhatALocalGameWould) {
    platform::LinkConditions duplicates = delayed(25);
    duplicates.duplicate = 0.2;
    platform::LinkConditions reordered = delayed(25);
    reordered.reorder = 0.2;
    const Case cases[] = {
        {"no delay", platform::LinkConditions{}, 3600},
        {"20 ms each way", delayed(20), 3600},
        {"50 ms each way", delayed(50), 3600},
        {"100 ms each way", delayed(100), 3600},
        {"150 ms each way", delayed(150), 3600},
        {"1% loss", lossy(0.01), 3600},
        {"5% loss", lossy(0.05), 3600},
        {"duplicates", duplicates, 3600},
        {"reordering", reordered, 3600},
        {"loss beyond the window", outage(5.0, 5.5), 3600},
        {"a second of silence", outage(8.0, 9.0), 3600},
        {"the computer on both machines", delayed(40), 7200, true},
    };
    uint64_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        computerOptions.skill[0] = ComputerSkill::easy;
        computerOptions.skill[1] = ComputerSkill::easy;
        resetComputerDrivers();
        start(c.link, c.ticks, seed++, c.computer);
        ASSERT_TRUE(play(c.ticks / double{ticksPerSecond} * 3 + 10))
            << "confirmed " << confirmedTick(sides[0].session) << " and "
            << confirmedTick(sides[1].session) << " of " << c.ticks;

        const RulesSnapshot& a = confirmedState(sides[0].session);
        const RulesSnapshot& b = confirmedState(sides[1].session);
        EXPECT_EQ(digestRules(a), digestRules(b));
        EXPECT_EQ(a.match.score[0], b.match.score[0]);
        EXPECT_EQ(a.match.score[1], b.match.score[1]);
        EXPECT_EQ(sides[0].session.desync.found, 0);
        EXPECT_EQ(sides[1].session.desync.found, 0);
        // Every 60th tick was compared, once.
        for (const Side& side : sides) {
            EXPECT_GE(side.session.stats.digestsCompared, c.ticks / digestInterval - 1);
            EXPECT_LE(side.session.stats.digestsCompared, c.ticks / digestInterval);
        }

        ASSERT_EQ(sides[0].inputs.size(), static_cast<size_t>(c.ticks));
        EXPECT_EQ(sides[0].inputs, sides[1].inputs) << "both confirmed the same inputs";
        RulesSnapshot local{};
        const std::vector<Cue> expected = localCues(sides[0].inputs, 3, local);
        EXPECT_EQ(digestRules(local), digestRules(a)) << "a local run of the same inputs";
        EXPECT_EQ(keys(sides[0].cues), keys(expected));
        EXPECT_EQ(keys(sides[1].cues), keys(expected));
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const Cue& q) {
            return q.kind == CueKind::crash;
        })) << "the game had a crash to hear";

        for (Side& side : sides) {
            platform::closeTransport(side.session.transport);
            endSession(side.session);
        }
    }
}

TEST_F(Session, AStateChangedOnOneSideIsReportedWithinSixtyTicks) {
    start(delayed(30), 2400, 99);
    constexpr int64_t flipAt = 1000;
    bool flipped = false;
    double now = 0;
    while (now < 60 && (sides[0].session.desync.found == 0 || sides[1].session.desync.found == 0)) {
        Side& side = sides[0].nextFrame <= sides[1].nextFrame ? sides[0] : sides[1];
        platform::advanceScriptedLinks(side.nextFrame - now);
        now = side.nextFrame;
        resumeSession(side.session);
        runSessionFrame(side.session, side.framePeriod, side.player.frame());
        side.nextFrame += side.framePeriod;
        NetSession& s = sides[0].session;
        if (!flipped && s.tick >= flipAt) {
            // One bit of player 2's position, in every state a rollback could start from.
            for (int64_t t = confirmedTick(s); t <= s.tick; ++t) {
                s.states[t % sessionStates].cycles[1].x =
                    std::nextafter(s.states[t % sessionStates].cycles[1].x, 1e9f);
            }
            flipped = true;
        }
    }
    for (const Side& side : sides) {
        const SessionDesync& d = side.session.desync;
        ASSERT_EQ(d.found, 1);
        EXPECT_GE(d.tick, flipAt - predictionWindow);
        EXPECT_LT(d.tick, flipAt + digestInterval);
        EXPECT_NE(d.ours, d.theirs);
    }
    EXPECT_EQ(sides[0].session.desync.ours, sides[1].session.desync.theirs);
}

TEST(Fingerprint, SameEveryTimeAndLeavesTheGameAsItWas) {
    resetToProgramStart();
    matchState.score[0] = 2;
    cycles[1].x = 123.0f;
    const uint64_t first = rulesFingerprint();
    EXPECT_EQ(rulesFingerprint(), first);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(matchState.score[0], 2);
    EXPECT_EQ(cycles[1].x, 123.0f);
    EXPECT_EQ(cueLog.noting, 0);
    EXPECT_EQ(simulationClock.ticking, 0);
    resetToProgramStart();
}

// Datagrams are untrusted: anything but a well-formed message is refused whole.
TEST(InputMessages, ReadBackAsWrittenAndRefuseEverythingElse) {
    InputMessage m{};
    m.firstTick = 77;
    m.count = 3;
    m.inputs[0] = {1, 0, 1};
    m.inputs[1] = {0, 1, 1};
    m.inputs[2] = {0, 0, 0};
    m.ackTick = 70;
    m.senderTick = 79;
    m.advantage = -3;
    m.digestTick = 60;
    m.digest = 0x0123456789ABCDEFull;
    uint8_t bytes[maxInputMessageSize + 8];
    const size_t size = encodeInputMessage(m, bytes);

    InputMessage back{};
    ASSERT_TRUE(decodeInputMessage(bytes, size, back));
    EXPECT_EQ(back.firstTick, 77u);
    EXPECT_EQ(back.count, 3);
    EXPECT_EQ(back.inputs[1], m.inputs[1]);
    EXPECT_EQ(back.ackTick, 70u);
    EXPECT_EQ(back.advantage, -3);
    EXPECT_EQ(back.digest, m.digest);

    struct Mangled {
        const char* name;
        size_t at;     // byte to change, or past the end for none
        uint8_t value; // its new value
        long sizeBy;   // bytes added to or taken from the end
    };
    const Mangled cases[] = {
        {"cut short", size, 0, -1},
        {"a byte too many", size, 0, 1},
        {"another kind", 0, 9, 0},
        {"more inputs than are there", 5, 4, 0},
        {"more inputs than a message holds", 5, maxInputsPerMessage + 1, 0},
        {"an input with unknown bits", 6, 0x08, 0},
        {"tick 0", 1, 0, 0},
    };
    for (const Mangled& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t copy[sizeof bytes];
        std::copy(bytes, bytes + sizeof bytes, copy);
        if (c.at < size) {
            copy[c.at] = c.value;
            if (c.at == 1) {
                copy[2] = copy[3] = copy[4] = 0;
            }
        }
        InputMessage out = m;
        out.firstTick = 5;
        EXPECT_FALSE(
            decodeInputMessage(copy, static_cast<size_t>(static_cast<long>(size) + c.sizeBy), out));
        EXPECT_EQ(out.firstTick, 5u) << "a refused message leaves the record as it was";
    }
    EXPECT_FALSE(decodeInputMessage(nullptr, size, back));
    EXPECT_FALSE(decodeInputMessage(bytes, 0, back));
}

// Sealed, the game plays as before; whatever the other endpoint sends unsealed, or sealed under
// other keys, is refused and counted, and the game plays on.
TEST_F(Session, SealedSessionsPlayAlikeAndTakeNothingElse) {
    ASSERT_TRUE(startSecurity());
    start(delayed(30), 1800, 5);
    sealBoth();

    // Junk from the other endpoint, as a stranger on the path would send it.
    uint64_t junk = 77;
    for (int k = 0; k < 200; ++k) {
        uint8_t bytes[64];
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(platform::nextRandom(junk));
        }
        bytes[0] = k % 2 == 0 ? 0x20 : 0x01; // looks sealed, or looks like a plain input message
        platform::sendDatagram(sides[1].session.transport, bytes, 1 + k % 63);
    }
    ASSERT_TRUE(play(60));
    EXPECT_EQ(digestRules(confirmedState(sides[0].session)),
              digestRules(confirmedState(sides[1].session)));
    EXPECT_EQ(sides[0].session.stats.refusedMessages, 200);
    EXPECT_EQ(seals[0].refused, 200u);
    EXPECT_EQ(sides[1].session.stats.refusedMessages, 0);
    for (Side& side : sides) {
        side.session.seal = nullptr;
    }
}

// Only the other side holds the keys: a message it sealed that is none of ours ends the game.
TEST_F(Session, ASealedMessageThatIsNoneOfOursEndsTheGame) {
    ASSERT_TRUE(startSecurity());
    start(delayed(10), 600, 6);
    sealBoth();
    ASSERT_FALSE(play(0.5));
    EXPECT_EQ(sides[0].session.peerGarbled, 0);

    const uint8_t garbled[] = {0x77, 1, 2, 3};
    uint8_t sealed[sizeof garbled + sealOverhead];
    platform::sendDatagram(sides[1].session.transport, sealed,
                           sealDatagram(seals[1], garbled, sizeof garbled, sealed));
    play(0.2);
    EXPECT_EQ(sides[0].session.peerGarbled, 1);
    EXPECT_EQ(sides[1].session.peerGarbled, 0);
    for (Side& side : sides) {
        side.session.seal = nullptr;
    }
}

// A guess repeats the other's last real input, so a rollback starts only at a tick where that
// input changed: a player who holds still costs nothing, and one turn costs one rollback.
TEST_F(Session, RollbacksStartOnlyWhereTheOtherSidesInputChanged) {
    start(delayed(60), 3600, 11);
    std::vector<int64_t> startedAt[2];
    double now = 0;
    while (now < 120 &&
           (confirmedTick(sides[0].session) < 3600 || confirmedTick(sides[1].session) < 3600)) {
        const int i = sides[0].nextFrame <= sides[1].nextFrame ? 0 : 1;
        Side& side = sides[i];
        runFrameOf(side, now);
        if (side.session.requests.correctedFrom != 0) {
            startedAt[i].push_back(side.session.requests.correctedFrom);
        }
    }
    ASSERT_EQ(sides[0].inputs.size(), 3600u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "player 1's machine" : "player 2's machine");
        const int other = 1 - i;
        const std::vector<std::array<TickInput, 2>>& confirmed = sides[i].inputs;
        int changes = 0;
        for (size_t k = 1; k < confirmed.size(); ++k) {
            changes += confirmed[k][other] != confirmed[k - 1][other] ? 1 : 0;
        }
        EXPECT_FALSE(startedAt[i].empty()) << "the delay makes some guesses wrong";
        EXPECT_LE(static_cast<int>(startedAt[i].size()), changes);
        for (int64_t t : startedAt[i]) {
            ASSERT_GE(t, 2);
            const size_t k = static_cast<size_t>(t - 1); // tick t's inputs
            EXPECT_NE(confirmed[k][other], confirmed[k - 1][other]) << "rolled back from " << t;
        }
    }
}

// The machine that started first is ahead: it leaves ticks out until the two are level, and the
// one behind never does.
TEST_F(Session, OnlyTheSideAheadLeavesTicksOut) {
    platform::LinkConditions steady;
    steady.delayMs = 30;
    start(steady, 1200, 12);
    sides[1].framePeriod = sides[0].framePeriod;
    sides[1].nextFrame = 0.1; // player 2's machine joins a tenth of a second late
    ASSERT_TRUE(play(30));
    EXPECT_GT(sides[0].session.stats.skippedTicks, 0);
    EXPECT_EQ(sides[1].session.stats.skippedTicks, 0);
}

// Every message repeats what the other has not acknowledged, so the game sends at its own pace,
// not the frame's: 60 messages a second at most, one a frame below that, and the game plays on.
TEST_F(Session, MessagesGoAtSixtyASecondAtMostWhateverTheFrameRate) {
    const double rates[] = {30, 60, 144, 300};
    for (double rate : rates) {
        SCOPED_TRACE(rate);
        start(delayed(20), 1200, 13);
        for (Side& side : sides) {
            side.framePeriod = 1.0 / rate;
        }
        ASSERT_TRUE(play(30));
        const double seconds = 1200.0 / ticksPerSecond;
        for (Side& side : sides) {
            const double perSecond =
                static_cast<double>(side.session.stats.datagramsSent) / seconds;
            EXPECT_LE(perSecond, std::min(rate, sendsPerSecond) * 1.05 + 1);
            EXPECT_GE(perSecond, std::min(rate, sendsPerSecond) * 0.9);
            platform::closeTransport(side.session.transport);
            endSession(side.session);
        }
    }
}

// The bar's round trip is the game's own: the link's, and back to it at once after the other
// machine stalled for seconds, not after seconds more.
TEST_F(Session, TheRoundTripIsBackAtOnceAfterTheOtherMachineStalls) {
    platform::LinkConditions link;
    link.delayMs = 50;
    start(link, 0, 14);
    double now = 0;
    auto runUntil = [&](double until, bool otherRuns) {
        while (now < until) {
            runFrameOf(!otherRuns || sides[0].nextFrame <= sides[1].nextFrame ? sides[0] : sides[1],
                       now);
        }
    };
    runUntil(3.0, true);
    const int before = roundTripMs(sides[0].session.roundTrip);
    EXPECT_GE(before, 100);
    EXPECT_LE(before, 150) << "the link's 100 ms, and a frame or two of each side";
    // Player 2's machine stops for three seconds, then runs on.
    runUntil(6.0, false);
    sides[1].nextFrame = now;
    runUntil(6.5, true);
    EXPECT_LE(roundTripMs(sides[0].session.roundTrip), before + 20);
}
