/*
 * Runs pairs of transports over a scripted link, whose clock moves only when advanceScriptedLinks
 * is called, and checks what arrives and when. Datagrams carry a number from which their other
 * bytes follow, so receiveAll can verify each one and note its arrival in link milliseconds. The
 * ScriptedLink tests drive one link by hand; the ScriptedLinkRun tests send steady traffic both
 * ways through runTraffic and compare whole lists of arrivals and counters. With a fixed seed the
 * random conditions repeat exactly, which lets two runs be compared item by item.
 */
#include "platform/transport.h"
#include "platform/transport_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

namespace {

using platform::LinkConditions;
using platform::LinkCounters;
using platform::Transport;

// A numbered datagram: the number, then bytes that follow from it, so a cut or mixed-up
// datagram shows.
std::vector<uint8_t> numbered(uint32_t number, size_t size = 8) {
    // Byte i is number * 31 + i, cut to 8 bits, and the number itself then overwrites the first
    // four. Number 7 has 7 * 31 = 217, so bytes 4 to 7 are 221 to 224. A size under four would
    // carry only part of the number.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) {
        bytes[i] = static_cast<uint8_t>(number * 31 + i);
    }
    std::memcpy(bytes.data(), &number, std::min(size, sizeof number));
    return bytes;
}

bool sendNumbered(Transport* from, uint32_t number, size_t size = 8) {
    // A true result means that the link accepted the datagram, not that it will arrive: one
    // dropped by loss or by a full queue still counts as sent.
    std::vector<uint8_t> bytes = numbered(number, size);
    return platform::sendDatagram(from, bytes.data(), bytes.size());
}

// Equality covers number and time together, so comparing two lists checks order, content and
// timing at once.
struct Arrival {
    uint32_t number;
    int64_t atMs; // link time it was first received at
    bool operator==(const Arrival&) const = default;
};

// Takes every datagram waiting at the endpoint, checking each is whole.
std::vector<Arrival> receiveAll(Transport* to) {
    std::vector<Arrival> arrivals;
    // As large as a datagram may be, so nothing is dropped here for lack of room.
    std::array<uint8_t, platform::maxDatagramSize> buffer{};
    // Size 0 means that nothing is waiting. It cannot be mistaken for a datagram, because empty
    // ones are refused when sent.
    while (size_t size = platform::receiveDatagram(to, buffer.data(), buffer.size())) {
        uint32_t number = 0;
        std::memcpy(&number, buffer.data(), sizeof number);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size),
                  numbered(number, size));
        // Rounding removes the small error that builds up when the clock advances in steps of
        // 0.001 s. The time is that of the read, so it equals the arrival time only if the caller
        // reads every millisecond.
        arrivals.push_back({number, std::llround(platform::scriptedLinkSeconds(to) * 1000)});
    }
    return arrivals;
}

// Each list is what that end received, so atB belongs with the counters aToB, and atA with bToA.
struct Traffic {
    std::vector<Arrival> atB, atA;
    LinkCounters aToB, bToA;
};

// Reliable messages are numbered from here on, so that they are told from datagrams.
constexpr uint32_t reliableNumbers = 1'000'000;

bool sendReliableNumbered(Transport* from, uint32_t number) {
    std::vector<uint8_t> bytes = numbered(number);
    return platform::sendReliable(from, bytes.data(), bytes.size());
}

// Each side sends datagram k at k ms, for count ms, and with reliableEvery a reliable message
// reliableNumbers + k every reliableEvery ms, before the datagram; the link then runs a second
// longer, and both sides read every millisecond, after sending.
Traffic runTraffic(const LinkConditions& aToB, const LinkConditions& bToA, uint64_t seed,
                   uint32_t count, uint32_t reliableEvery = 0) {
    Transport* a = nullptr;
    Transport* b = nullptr;
    Traffic result;
    EXPECT_TRUE(platform::openScriptedLink(aToB, bToA, seed, a, b));
    // The extra 1000 steps let late datagrams in; delay, jitter and hold together must stay below
    // one second for the lists to be complete.
    for (uint32_t ms = 0; ms < count + 1000; ms++) {
        if (ms < count && reliableEvery > 0 && ms % reliableEvery == 0) {
            EXPECT_TRUE(sendReliableNumbered(a, reliableNumbers + ms));
            EXPECT_TRUE(sendReliableNumbered(b, reliableNumbers + ms));
        }
        if (ms < count) {
            EXPECT_TRUE(sendNumbered(a, ms));
            EXPECT_TRUE(sendNumbered(b, ms));
        }
        // Read before the clock moves, so with no delay datagram k is noted at k ms and its
        // lateness is 0.
        for (const Arrival& arrival : receiveAll(b)) {
            result.atB.push_back(arrival);
        }
        for (const Arrival& arrival : receiveAll(a)) {
            result.atA.push_back(arrival);
        }
        platform::advanceScriptedLinks(0.001);
    }
    // Counters are asked for through an endpoint, so they are copied before the ends are closed.
    result.aToB = platform::scriptedCountersFrom(a);
    result.bToA = platform::scriptedCountersFrom(b);
    platform::closeTransport(a);
    platform::closeTransport(b);
    return result;
}

// Equal neighbours are allowed, so a duplicate right behind its original does not count as
// disorder. An empty list is in order.
bool inOrder(const std::vector<Arrival>& arrivals) {
    for (size_t i = 1; i < arrivals.size(); i++) {
        if (arrivals[i].number < arrivals[i - 1].number) {
            return false;
        }
    }
    return true;
}

// Holds the two ends of one link. A test that closes an end itself must set the pointer to null,
// because TearDown closes whatever is left; closing null does nothing. The count of open links
// then shows a link that was left behind.
class ScriptedLink : public ::testing::Test {
  protected:
    void TearDown() override {
        platform::closeTransport(a);
        platform::closeTransport(b);
        EXPECT_EQ(platform::openScriptedLinks(), 0u);
    }
    void open(const LinkConditions& aToB, const LinkConditions& bToA = {}) {
        // The seed is fixed, so a test that uses random conditions behaves the same on every run.
        ASSERT_TRUE(platform::openScriptedLink(aToB, bToA, 1, a, b));
    }
    Transport* a = nullptr;
    Transport* b = nullptr;
};

// Sends one datagram and watches it arrive exactly delayMs later, not a microsecond sooner.
void expectArrivesAfter(Transport* from, Transport* to, double delayMs) {
    ASSERT_TRUE(sendNumbered(from, 7));
    // For 37.5 ms the clock first moves 0.037499 s, when nothing may have arrived, and then the
    // last microsecond. With no delay the first step would be negative, so the datagram is
    // expected at once.
    if (delayMs > 0) {
        platform::advanceScriptedLinks(delayMs / 1000 - 1e-6);
        EXPECT_TRUE(receiveAll(to).empty()) << "early, with a delay of " << delayMs << " ms";
        platform::advanceScriptedLinks(1e-6);
    }
    std::vector<Arrival> arrivals = receiveAll(to);
    ASSERT_EQ(arrivals.size(), 1u) << "late, with a delay of " << delayMs << " ms";
    EXPECT_EQ(arrivals[0].number, 7u);
}

TEST_F(ScriptedLink, DatagramsArriveAfterTheirDirectionsDelayNeitherEarlyNorLate) {
    for (double delayMs : {0.0, 1.0, 37.5, 250.0}) {
        SCOPED_TRACE(delayMs);
        // The way back gets a different delay, for example 76 ms against 37.5, so mixed-up
        // directions would show.
        open({.delayMs = delayMs}, {.delayMs = delayMs * 2 + 1});
        platform::advanceScriptedLinks(0.3); // the delay runs from the send, not the opening
        expectArrivesAfter(a, b, delayMs);
        expectArrivesAfter(b, a, delayMs * 2 + 1);
        platform::closeTransport(a);
        platform::closeTransport(b);
        // Cleared so that TearDown does not close the same ends again after the last round.
        a = b = nullptr;
    }
}

TEST(ScriptedLinkRun, OrderIsKeptUnlessJitterOrReorderingBreaksIt) {
    struct Case {
        const char* name;
        LinkConditions conditions;
        bool keepsOrder;
    };
    const Case cases[] = {
        {"nothing", {}, true},
        {"a delay", {.delayMs = 20}, true},
        {"jitter", {.delayMs = 20, .jitterMs = 15}, false},
        {"reordering", {.delayMs = 20, .reorder = 0.1, .reorderHoldMs = 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the way from a to b gets the conditions; the way back has none and serves as the
        // comparison at the end.
        Traffic result = runTraffic(c.conditions, {}, 5, 1000);
        ASSERT_EQ(result.atB.size(), 1000u);
        EXPECT_EQ(inOrder(result.atB), c.keepsOrder);
        int64_t delay = std::llround(c.conditions.delayMs);
        // The hold time counts only when reordering is switched on, as the field may hold a
        // default value even when it is off.
        int64_t hold = c.conditions.reorder > 0 ? std::llround(c.conditions.reorderHoldMs) : 0;
        int64_t jitter = std::llround(c.conditions.jitterMs);
        for (const Arrival& arrival : result.atB) {
            // Datagram k was sent at k ms, so this is its time under way. With reordering it is 20
            // or 20 + 30 ms, with jitter between 20 and 35 ms.
            int64_t late = arrival.atMs - arrival.number;
            if (jitter == 0) {
                EXPECT_TRUE(late == delay || late == delay + hold) << arrival.number;
            } else {
                EXPECT_TRUE(late >= delay && late <= delay + jitter) << arrival.number;
            }
        }
        EXPECT_EQ(result.atA.size(), 1000u);
        EXPECT_TRUE(inOrder(result.atA)); // the other direction has conditions of its own
    }
}

TEST(ScriptedLinkRun, LossAndDuplicatesLandNearTheirProbabilities) {
    const LinkConditions cases[] = {
        {.loss = 0},
        {.loss = 1},
        {.loss = 0.1},
        {.duplicate = 0.25},
        {.jitterMs = 5, .loss = 0.3, .duplicate = 0.5},
        {.duplicate = 1},
    };
    // Enough datagrams for the measured rates to settle well within the tolerance below.
    constexpr uint32_t count = 20000;
    for (const LinkConditions& conditions : cases) {
        SCOPED_TRACE(testing::Message()
                     << "loss " << conditions.loss << ", duplicate " << conditions.duplicate);
        Traffic result = runTraffic(conditions, {}, 11, count);
        const LinkCounters& counters = result.aToB;
        ASSERT_EQ(counters.sent, count);
        // Probabilities 0 and 1 must be met exactly, the others within 0.015: a loss of 0.1 allows
        // 1700 to 2300 lost out of 20000.
        auto tolerance = [](double p) { return p == 0 || p == 1 ? 0 : 0.015; };
        double lossRate = static_cast<double>(counters.lost) / count;
        EXPECT_NEAR(lossRate, conditions.loss, tolerance(conditions.loss));
        uint64_t arrived = counters.sent - counters.lost;
        // With a loss of 1 nothing arrives, and the division below would be by zero.
        if (arrived > 0) {
            // Taken over the datagrams that were not lost, since a lost one gets no copy.
            double duplicateRate = static_cast<double>(counters.duplicated) / arrived;
            EXPECT_NEAR(duplicateRate, conditions.duplicate, tolerance(conditions.duplicate));
        }
        // Every copy the counters claim was received, and no datagram more than twice.
        std::map<uint32_t, std::vector<int64_t>> times; // each number's arrival times
        for (const Arrival& arrival : result.atB) {
            times[arrival.number].push_back(arrival.atMs);
        }
        uint64_t twice = 0;
        uint64_t apart = 0;
        for (const auto& [number, received] : times) {
            EXPECT_LE(received.size(), 2u) << number;
            twice += received.size() == 2;
            // Counts pairs whose copies came in different milliseconds. If a copy shared the
            // jitter of its original, this would stay at zero.
            apart += received.size() == 2 && received[0] != received[1];
        }
        if (conditions.jitterMs > 0) {
            EXPECT_GT(apart, twice / 2) << "a copy takes a jitter of its own";
        }
        // Distinct numbers received, numbers received twice and the total of receipts must each
        // agree with the counters, so no copy goes unaccounted for.
        EXPECT_EQ(times.size(), arrived);
        EXPECT_EQ(twice, counters.duplicated);
        EXPECT_EQ(counters.delivered, result.atB.size());
        EXPECT_EQ(counters.delivered, arrived + counters.duplicated);
        EXPECT_EQ(counters.overflowed + counters.oversized + counters.inFlight, 0u);
    }
}

// Several conditions at once, shared by the tests that compare whole runs.
const LinkConditions everything{
    .delayMs = 30, .jitterMs = 20, .loss = 0.2, .duplicate = 0.1, .reorder = 0.1};

TEST(ScriptedLinkRun, TheSameSeedGivesTheSameDeliveries) {
    Traffic first = runTraffic(everything, everything, 7, 3000);
    Traffic again = runTraffic(everything, everything, 7, 3000);
    // Another seed must change the outcome; otherwise the equal runs above would not show that the
    // seed has any effect.
    Traffic otherSeed = runTraffic(everything, everything, 8, 3000);
    EXPECT_EQ(first.atB, again.atB);
    EXPECT_EQ(first.atA, again.atA);
    EXPECT_NE(first.atB, otherSeed.atB);
    EXPECT_NE(first.atB, first.atA); // each direction draws from a stream of its own
}

std::vector<Arrival> withoutSentIn(std::vector<Arrival> arrivals, uint32_t fromMs,
                                   uint32_t untilMs) {
    // The number of a datagram is also the millisecond it was sent, so filtering by number filters
    // by sending time. The start is included and the end is not. The list is taken by value, so
    // the caller's own stays whole.
    std::erase_if(arrivals, [&](const Arrival& arrival) {
        return arrival.number >= fromMs && arrival.number < untilMs;
    });
    return arrivals;
}

TEST(ScriptedLinkRun, AnOutageDropsExactlyWhatWasSentInsideIt) {
    // A second of silence both ways: what was sent just before still lands inside it.
    LinkConditions silence{.delayMs = 10, .outages = {{1.0, 2.0}}};
    Traffic quiet = runTraffic(silence, silence, 3, 3000);
    LinkConditions plain{.delayMs = 10};
    Traffic loud = runTraffic(plain, plain, 3, 3000);
    EXPECT_EQ(quiet.atB, withoutSentIn(loud.atB, 1000, 2000));
    EXPECT_EQ(quiet.atA, withoutSentIn(loud.atA, 1000, 2000));
    // Numbers 1000 to 1999: a datagram sent at exactly 1.0 s is lost, and one sent at exactly 2.0
    // s gets through.
    EXPECT_EQ(quiet.aToB.lost, 1000u);

    // Under every other condition, the outages take those datagrams and change no other's fate.
    LinkConditions bursts = everything;
    bursts.outages = {{0.5, 1.5}, {2.0, 2.25}};
    Traffic cut = runTraffic(bursts, everything, 9, 3000);
    Traffic whole = runTraffic(everything, everything, 9, 3000);
    // Holds only if datagrams in an outage still use up their random draws; otherwise those sent
    // after the first burst would meet different fates than in the uninterrupted run.
    EXPECT_EQ(cut.atB, withoutSentIn(withoutSentIn(whole.atB, 500, 1500), 2000, 2250));
    EXPECT_EQ(cut.atA, whole.atA);
}

TEST_F(ScriptedLink, SendsThatCannotGoAreRefused) {
    open({});
    // One byte longer than the limit, so that the oversized case points at memory that really
    // exists.
    const uint8_t bytes[platform::maxDatagramSize + 1] = {};
    struct Case {
        const char* name;
        bool endpoint;
        const uint8_t* bytes;
        size_t size;
        bool sent;
    };
    const Case cases[] = {
        {"no endpoint", false, bytes, 4, false},
        {"no bytes", true, nullptr, 4, false},
        {"empty", true, bytes, 0, false},
        {"over the limit", true, bytes, platform::maxDatagramSize + 1, false},
        {"at the limit", true, bytes, platform::maxDatagramSize, true},
        {"one byte", true, bytes, 1, true},
    };
    std::vector<size_t> sent;
    for (const Case& c : cases) {
        EXPECT_EQ(platform::sendDatagram(c.endpoint ? a : nullptr, c.bytes, c.size), c.sent)
            << c.name;
        if (c.sent) {
            sent.push_back(c.size);
        }
    }
    // Refused sends leave the counter alone, so it stands at the two accepted ones.
    EXPECT_EQ(platform::scriptedCountersFrom(a).sent, sent.size());

    std::array<uint8_t, platform::maxDatagramSize> buffer{};
    EXPECT_EQ(platform::receiveDatagram(nullptr, buffer.data(), buffer.size()), 0u);
    // A null buffer takes nothing: both datagrams are still there for a real one.
    EXPECT_EQ(platform::receiveDatagram(b, nullptr, buffer.size()), 0u);
    std::vector<size_t> received;
    while (size_t size = platform::receiveDatagram(b, buffer.data(), buffer.size())) {
        received.push_back(size);
    }
    // The link has no delay, so both datagrams can be read without moving the clock.
    EXPECT_EQ(received, sent);
    platform::closeTransport(nullptr);
}

TEST(ScriptedLinkOpen, ConditionsOutOfRangeAreRefused) {
    // NaN makes every ordered comparison false, so a plain test such as value < 0 would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LinkConditions cases[] = {
        {.delayMs = -1},
        {.jitterMs = nan},
        {.loss = 1.5},
        {.duplicate = -0.1},
        {.reorder = nan},
        {.reorderHoldMs = -5},
        {.outages = {{2.0, 1.0}}},
        {.outages = {{nan, 1.0}}},
        {.queueLimit = 0},
        {.queueLimit = platform::maxScriptedQueueLimit + 1},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        for (bool fromA : {true, false}) {
            // Both pointers start as something other than null and are never followed, so finding
            // null afterwards proves that the failed call set them.
            Transport* a = reinterpret_cast<Transport*>(&i);
            Transport* b = a;
            EXPECT_FALSE(platform::openScriptedLink(fromA ? cases[i] : LinkConditions{},
                                                    fromA ? LinkConditions{} : cases[i], 1, a, b))
                << "case " << i;
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(b, nullptr);
        }
    }
    // A refused opening must not leave a half-made link behind.
    EXPECT_EQ(platform::openScriptedLinks(), 0u);
}

TEST_F(ScriptedLink, ADatagramLargerThanTheBufferIsDroppedWhole) {
    open({});
    // The capacity used below is 60, so of these the first does not fit, the second does, and the
    // third fits exactly.
    for (size_t size : {100, 50, 60}) {
        ASSERT_TRUE(sendNumbered(a, static_cast<uint32_t>(size), size));
    }
    std::array<uint8_t, 64> buffer;
    // A known filling shows which bytes the call touched. Had the 100-byte datagram been copied in
    // part before it was dropped, bytes 50 to 59 would have changed.
    buffer.fill(0xEE);
    const size_t capacity = 60;
    // The oversized datagram is passed over within the same call, which returns the next one that
    // fits and not 0.
    ASSERT_EQ(platform::receiveDatagram(b, buffer.data(), capacity), 50u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 50), numbered(50, 50));
    for (size_t i = 50; i < buffer.size(); i++) {
        EXPECT_EQ(buffer[i], 0xEE) << "the dropped datagram was written at " << i;
    }
    EXPECT_EQ(platform::receiveDatagram(b, buffer.data(), capacity), 60u); // an exact fit
    EXPECT_EQ(platform::receiveDatagram(b, buffer.data(), capacity), 0u);
    LinkCounters counters = platform::scriptedCountersTo(b);
    EXPECT_EQ(counters.oversized, 1u);
    // A datagram dropped for its size does not count as delivered.
    EXPECT_EQ(counters.delivered, 2u);
}

TEST_F(ScriptedLink, DatagramsBeyondTheQueueLimitAreDropped) {
    struct Case {
        double duplicate;
        uint32_t sends;
        uint64_t overflowed;
    };
    // Arrived and unread still counts: the limit is all the memory a direction holds.
    for (const Case& c : {Case{0, 20, 12}, Case{1, 5, 2}}) {
        SCOPED_TRACE(c.duplicate);
        open({.delayMs = 10, .duplicate = c.duplicate, .queueLimit = 8});
        for (uint32_t number = 0; number < c.sends; number++) {
            EXPECT_TRUE(sendNumbered(a, number)); // gone on the wire, as far as the sender knows
        }
        platform::advanceScriptedLinks(0.01);
        // The queue is still full although its contents have arrived, so this one is dropped too,
        // along with its copy in the duplicate case.
        EXPECT_TRUE(sendNumbered(a, 99));
        LinkCounters counters = platform::scriptedCountersFrom(a);
        EXPECT_EQ(counters.inFlight, 8u);
        EXPECT_EQ(counters.overflowed, c.overflowed + (c.duplicate > 0 ? 2 : 1));

        std::vector<Arrival> arrivals = receiveAll(b);
        ASSERT_EQ(arrivals.size(), 8u);
        // Eight places hold the numbers 0 to 7 singly or 0 to 3 twice, so what arrives last tells
        // that the newest were dropped and not the oldest.
        EXPECT_EQ(arrivals.back().number, c.duplicate > 0 ? 3u : 7u); // the first that fitted
        EXPECT_TRUE(sendNumbered(a, 100));                            // room again once read
        platform::advanceScriptedLinks(0.01);
        EXPECT_EQ(receiveAll(b).front().number, 100u);
        platform::closeTransport(a);
        platform::closeTransport(b);
        a = b = nullptr;
    }
}

TEST_F(ScriptedLink, AfterOneEndCloses) {
    open({.delayMs = 10}, {.delayMs = 10});
    for (uint32_t number = 0; number < 3; number++) {
        ASSERT_TRUE(sendNumbered(a, number));
        ASSERT_TRUE(sendNumbered(b, number));
    }
    platform::closeTransport(a);
    a = nullptr;
    // The link lives until its second end closes too, so b can still read from it.
    EXPECT_EQ(platform::openScriptedLinks(), 1u);
    EXPECT_EQ(platform::scriptedCountersFrom(b).inFlight, 0u); // nobody will read them
    EXPECT_FALSE(sendNumbered(b, 3));                          // nobody is left to hear it
    // What the closed end sent before it went still arrives.
    platform::advanceScriptedLinks(0.01);
    std::vector<Arrival> last = receiveAll(b);
    // All three arrive at 10 ms, the delay they were sent with, although their sender has gone.
    EXPECT_EQ(last, (std::vector<Arrival>{{0, 10}, {1, 10}, {2, 10}}));
    platform::closeTransport(b);
    b = nullptr;
    EXPECT_EQ(platform::openScriptedLinks(), 0u);
}

TEST_F(ScriptedLink, EachLinkKeepsItsOwnClock) {
    open({});
    platform::advanceScriptedLinks(0.25);
    Transport* c = nullptr;
    Transport* d = nullptr;
    ASSERT_TRUE(platform::openScriptedLink({}, {}, 2, c, d));
    // None of these may move the clock; a NaN added to it would spoil all later times.
    for (double ignored : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        platform::advanceScriptedLinks(ignored);
    }
    platform::advanceScriptedLinks(0.25);
    // One call moves all open links alike, but a link counts from its own opening: the first has
    // seen 0.25 s twice, the second once.
    EXPECT_DOUBLE_EQ(platform::scriptedLinkSeconds(a), 0.5);
    EXPECT_DOUBLE_EQ(platform::scriptedLinkSeconds(b), 0.5);
    EXPECT_DOUBLE_EQ(platform::scriptedLinkSeconds(c), 0.25);
    EXPECT_EQ(platform::scriptedLinkSeconds(nullptr), 0);
    EXPECT_EQ(platform::scriptedCountersFrom(nullptr).sent, 0u);
    // TearDown knows only a and b, so this pair is closed here.
    platform::closeTransport(c);
    platform::closeTransport(d);
}

std::vector<Arrival> reliableOnly(std::vector<Arrival> arrivals, bool reliable) {
    // Keeps one kind according to the flag: numbers from reliableNumbers upward when it is true,
    // those below when it is false.
    std::erase_if(arrivals, [reliable](const Arrival& arrival) {
        return (arrival.number >= reliableNumbers) != reliable;
    });
    return arrivals;
}

TEST(ScriptedLinkRun, ReliableMessagesArriveInOrderExactlyOnceAfterTheDelay) {
    const LinkConditions cases[] = {
        {},
        {.delayMs = 40},
        {.delayMs = 30, .jitterMs = 20, .loss = 0.2, .duplicate = 0.1, .reorder = 0.1},
        {.delayMs = 10, .loss = 1},
        {.delayMs = 10, .jitterMs = 5, .duplicate = 1},
    };
    constexpr uint32_t count = 3000;
    constexpr uint32_t every = 7;
    for (const LinkConditions& conditions : cases) {
        SCOPED_TRACE(testing::Message()
                     << "delay " << conditions.delayMs << ", loss " << conditions.loss
                     << ", duplicate " << conditions.duplicate);
        Traffic mixed = runTraffic(conditions, conditions, 13, count, every);
        // The list follows from the sending times and the plain delay alone: with a delay of 30
        // ms, the message sent at 7 ms is number 1000007 and arrives at 37 ms. Jitter, loss,
        // duplication and reordering must not show, not even a loss of 1.
        std::vector<Arrival> expected;
        for (uint32_t ms = 0; ms < count; ms += every) {
            expected.push_back({reliableNumbers + ms, ms + std::llround(conditions.delayMs)});
        }
        EXPECT_EQ(reliableOnly(mixed.atB, true), expected);
        EXPECT_EQ(reliableOnly(mixed.atA, true), expected);
        EXPECT_EQ(mixed.aToB.reliable, expected.size());
        // They take nothing from the datagrams' draws: every datagram meets the fate it meets
        // without them.
        Traffic plain = runTraffic(conditions, conditions, 13, count);
        EXPECT_EQ(reliableOnly(mixed.atB, false), plain.atB);
        EXPECT_EQ(reliableOnly(mixed.atA, false), plain.atA);
        // The delivered counter includes both kinds, so the runs differ by exactly the number of
        // reliable messages.
        EXPECT_EQ(mixed.aToB.delivered, plain.aToB.delivered + expected.size());
    }
}

TEST_F(ScriptedLink, AnOutageHoldsReliableMessagesUntilItEnds) {
    // Two outages that touch, then one that never ends.
    const double never = std::numeric_limits<double>::infinity();
    open({.delayMs = 10, .outages = {{0.1, 0.3}, {0.3, 0.5}, {1.0, never}}});
    struct Case {
        uint32_t sentAtMs;
        int64_t arrivesAtMs; // -1: not while the link runs
        bool datagramArrives;
    };
    // A message sent at 100 ms waits out both touching outages and starts at 500, so it arrives at
    // 510. One sent at 500 is already outside, since an outage does not include its end, and
    // arrives at 510 too.
    const Case cases[] = {{50, 60, true},    {100, 510, false}, {200, 510, false},
                          {300, 510, false}, {500, 510, true},  {600, 610, true},
                          {1000, -1, false}, {1500, -1, false}};
    std::vector<Arrival> expected;
    for (uint32_t number = 0; number < std::size(cases); number++) {
        const Case& c = cases[number];
        if (c.arrivesAtMs >= 0) {
            expected.push_back({number, c.arrivesAtMs});
        }
        if (c.datagramArrives) { // the datagram beside it is lost in an outage
            expected.push_back({100 + number, c.sentAtMs + 10});
        }
    }
    std::vector<Arrival> arrivals;
    // Runs a full second past the last send at 1500 ms, so a message that wrongly escaped the
    // endless outage would be seen.
    for (uint32_t ms = 0; ms < 2500; ms++) {
        for (uint32_t number = 0; number < std::size(cases); number++) {
            if (cases[number].sentAtMs == ms) {
                ASSERT_TRUE(sendReliableNumbered(a, number));
                ASSERT_TRUE(sendNumbered(a, 100 + number));
            }
        }
        // Read after sending and before the clock moves, so each arrival is noted in its own
        // millisecond.
        for (const Arrival& arrival : receiveAll(b)) {
            arrivals.push_back(arrival);
        }
        platform::advanceScriptedLinks(0.001);
    }
    // Arrivals in the same millisecond are expected by number. That puts the reliable messages 1
    // to 4 before datagram 104 at 510 ms, which is also the order in which they were sent.
    std::sort(expected.begin(), expected.end(), [](const Arrival& l, const Arrival& r) {
        return l.atMs != r.atMs ? l.atMs < r.atMs : l.number < r.number;
    });
    EXPECT_EQ(arrivals, expected);
    EXPECT_EQ(platform::scriptedCountersFrom(a).inFlight, 2u); // waiting for the endless one
}

TEST_F(ScriptedLink, ReliableMessagesThatCannotGoAreRefused) {
    // Room for four: the message of the largest size takes the first place and numbers 1 to 3 the
    // others, so number 4 is refused.
    open({.queueLimit = 4});
    const uint8_t bytes[platform::maxDatagramSize + 1] = {};
    EXPECT_FALSE(platform::sendReliable(nullptr, bytes, 4));
    EXPECT_FALSE(platform::sendReliable(a, nullptr, 4));
    EXPECT_FALSE(platform::sendReliable(a, bytes, 0));
    EXPECT_FALSE(platform::sendReliable(a, bytes, platform::maxDatagramSize + 1));
    EXPECT_TRUE(platform::sendReliable(a, bytes, platform::maxDatagramSize));
    // A full queue refuses rather than loses: the caller knows to send it again.
    for (uint32_t number = 1; number < 4; number++) {
        EXPECT_TRUE(sendReliableNumbered(a, number));
    }
    EXPECT_FALSE(sendReliableNumbered(a, 4));
    LinkCounters counters = platform::scriptedCountersFrom(a);
    EXPECT_EQ(counters.reliable, 4u);
    // A refusal is reported to the sender and is therefore not counted as an overflow, unlike a
    // datagram dropped from a full queue.
    EXPECT_EQ(counters.overflowed, 0u);
    std::array<uint8_t, platform::maxDatagramSize> buffer{};
    // Messages are read in the order they were sent, so the large one comes out first and frees a
    // place.
    EXPECT_EQ(platform::receiveDatagram(b, buffer.data(), buffer.size()),
              platform::maxDatagramSize);
    EXPECT_TRUE(sendReliableNumbered(a, 4)); // room again once read
    platform::closeTransport(b);
    b = nullptr;
    EXPECT_FALSE(sendReliableNumbered(a, 5)); // nobody is left to hear it
}

TEST_F(ScriptedLink, ConnectedFromTheOpeningUntilOneEndCloses) {
    // A null endpoint answers as a closed one, with -1 for the round trip.
    EXPECT_EQ(platform::transportState(nullptr), platform::TransportState::closed);
    EXPECT_EQ(platform::transportRoundTripMs(nullptr), -1);
    open({.delayMs = 20, .jitterMs = 10}, {.delayMs = 30});
    for (Transport* end : {a, b}) {
        EXPECT_EQ(platform::transportState(end), platform::TransportState::connected);
        // Both ends give the same figure: the two delays, 20 + 30, plus half of the 10 ms jitter.
        EXPECT_EQ(platform::transportRoundTripMs(end), 55);
    }
    ASSERT_TRUE(sendReliableNumbered(a, 1));
    platform::closeTransport(a);
    a = nullptr;
    // Closed describes the connection and not the queue: b must still be read afterwards, or the
    // message on its way would be missed.
    EXPECT_EQ(platform::transportState(b), platform::TransportState::closed);
    EXPECT_EQ(platform::transportRoundTripMs(b), -1);
    platform::advanceScriptedLinks(0.02);
    EXPECT_EQ(receiveAll(b), (std::vector<Arrival>{{1, 20}})); // what was on the way still comes
}

} // namespace
