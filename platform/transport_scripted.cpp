#include "platform/random.h"
#include "platform/transport_backend.h"
#include "platform/transport_control.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace platform {

namespace {

// Link time is kept in whole nanoseconds so that an arrival is never a rounding early or late.
constexpr double nanosPerSecond = 1e9;
constexpr double nanosPerMs = 1e6;
constexpr double maxLinkSeconds = 1e9;   // the clock stops there, far inside int64 nanoseconds
constexpr double maxConditionMs = 3.6e6; // an hour: no sum of times can overflow
constexpr int64_t endOfTime = std::numeric_limits<int64_t>::max();

struct Datagram {
    int64_t arrival; // link time, ns
    uint64_t order;  // arrivals at the same nanosecond come out in the order they were queued
    size_t size;
    std::array<uint8_t, maxDatagramSize> bytes;
};

struct Outage {
    int64_t from, until; // ns
};

// One direction of a link. Its datagrams live in slots made at open, so none is allocated later.
struct Direction {
    double loss, duplicate, reorder;
    int64_t delay, jitter, hold; // ns
    std::vector<Outage> outages;
    uint64_t random; // the direction's own stream: one side's sends never shift the other's
    std::vector<Datagram> slots;
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> queue; // a heap of used slots, the earliest arrival on top
    uint64_t nextOrder;
    LinkCounters counters;
};

struct ScriptedLink;

struct ScriptedEnd {
    ScriptedLink* link;
    int side;             // 0 for a, 1 for b; directions[side] is what this end sends
    Transport* transport; // null once closed
};

struct ScriptedLink {
    double seconds; // link time as advanced
    int64_t now;    // the same in ns
    Direction directions[2];
    ScriptedEnd ends[2];
};

// Program start: no link; a link leaves when both its endpoints are closed.
struct ScriptedLinks {
    std::vector<std::unique_ptr<ScriptedLink>> open;
};
ScriptedLinks links;

double randomUnit(uint64_t& state) { // 0 to just under 1
    return static_cast<double>(nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}
int64_t randomUpTo(uint64_t& state, int64_t most) { // 0 to most, both included
    return static_cast<int64_t>(nextRandom(state) % (static_cast<uint64_t>(most) + 1));
}

int64_t toNanos(double seconds) { // at and past the clock's stop: never reached
    return seconds >= maxLinkSeconds ? endOfTime : std::llround(seconds * nanosPerSecond);
}

bool inRange(double value, double least, double most) {
    return value >= least && value <= most; // false for NaN
}

bool usable(const LinkConditions& conditions) {
    for (const OutageWindow& outage : conditions.outages) {
        if (!(outage.from >= 0 && outage.until >= outage.from)) {
            return false;
        }
    }
    return inRange(conditions.delayMs, 0, maxConditionMs) &&
           inRange(conditions.jitterMs, 0, maxConditionMs) &&
           inRange(conditions.reorderHoldMs, 0, maxConditionMs) && inRange(conditions.loss, 0, 1) &&
           inRange(conditions.duplicate, 0, 1) && inRange(conditions.reorder, 0, 1) &&
           conditions.queueLimit >= 1 && conditions.queueLimit <= maxScriptedQueueLimit;
}

void prepare(Direction& way, const LinkConditions& conditions, uint64_t random) {
    way.loss = conditions.loss;
    way.duplicate = conditions.duplicate;
    way.reorder = conditions.reorder;
    way.delay = std::llround(conditions.delayMs * nanosPerMs);
    way.jitter = std::llround(conditions.jitterMs * nanosPerMs);
    way.hold = std::llround(conditions.reorderHoldMs * nanosPerMs);
    for (const OutageWindow& outage : conditions.outages) {
        way.outages.push_back({toNanos(outage.from), toNanos(outage.until)});
    }
    way.random = random;
    way.slots.resize(conditions.queueLimit);
    way.freeSlots.reserve(conditions.queueLimit);
    for (size_t slot = conditions.queueLimit; slot-- > 0;) {
        way.freeSlots.push_back(static_cast<uint32_t>(slot));
    }
    way.queue.reserve(conditions.queueLimit);
    way.nextOrder = 0;
    way.counters = {};
}

// The first moment from at on outside every outage; outages may overlap or touch, and each can
// move the time on once at most.
int64_t afterOutages(const Direction& way, int64_t at) {
    bool moved = true;
    while (moved) {
        moved = false;
        for (const Outage& outage : way.outages) {
            if (at >= outage.from && at < outage.until) {
                at = outage.until;
                moved = true;
            }
        }
    }
    return at;
}

bool silenced(const Direction& way, int64_t sentAt) {
    return std::any_of(way.outages.begin(), way.outages.end(), [sentAt](const Outage& outage) {
        return sentAt >= outage.from && sentAt < outage.until;
    });
}

// The heap's order: the slot that arrives later sinks.
auto arrivesLater(const Direction& way) {
    return [&slots = way.slots](uint32_t left, uint32_t right) {
        const Datagram& l = slots[left];
        const Datagram& r = slots[right];
        return l.arrival != r.arrival ? l.arrival > r.arrival : l.order > r.order;
    };
}

void putOnTheWay(Direction& way, int64_t arrival, const uint8_t* bytes, size_t size) {
    if (way.freeSlots.empty()) {
        way.counters.overflowed++;
        return;
    }
    uint32_t slot = way.freeSlots.back();
    way.freeSlots.pop_back();
    Datagram& datagram = way.slots[slot];
    datagram.arrival = arrival;
    datagram.order = way.nextOrder++;
    datagram.size = size;
    std::memcpy(datagram.bytes.data(), bytes, size);
    way.queue.push_back(slot);
    std::push_heap(way.queue.begin(), way.queue.end(), arrivesLater(way));
}

uint32_t takeEarliest(Direction& way) {
    std::pop_heap(way.queue.begin(), way.queue.end(), arrivesLater(way));
    uint32_t slot = way.queue.back();
    way.queue.pop_back();
    way.freeSlots.push_back(slot);
    return slot;
}

void dropEverythingOnTheWay(Direction& way) {
    while (!way.queue.empty()) {
        takeEarliest(way);
    }
}

ScriptedEnd& endOf(Transport* transport) {
    return *static_cast<ScriptedEnd*>(transport->state);
}

const ScriptedEnd* scriptedEnd(const Transport* endpoint) {
    if (endpoint == nullptr || endpoint->backend != &scriptedTransportBackend) {
        return nullptr;
    }
    return static_cast<const ScriptedEnd*>(endpoint->state);
}

LinkCounters countersOf(const Direction& way) {
    LinkCounters counters = way.counters;
    counters.inFlight = way.queue.size();
    return counters;
}

bool sendScripted(Transport* transport, const uint8_t* bytes, size_t size) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink& link = *end.link;
    if (link.ends[1 - end.side].transport == nullptr) {
        return false; // nobody is left to hear it
    }
    Direction& way = link.directions[end.side];
    way.counters.sent++;
    // Every datagram takes the same draws whatever befalls it, so that an outage or another
    // loss rate leaves the fate of every other datagram as it was.
    bool lost = randomUnit(way.random) < way.loss;
    int64_t jitter = randomUpTo(way.random, way.jitter);
    bool heldBack = randomUnit(way.random) < way.reorder;
    bool doubled = randomUnit(way.random) < way.duplicate;
    int64_t copyJitter = randomUpTo(way.random, way.jitter);
    if (lost || silenced(way, link.now)) {
        way.counters.lost++;
        return true; // gone on the way, as the wire would lose it
    }
    putOnTheWay(way, link.now + way.delay + jitter + (heldBack ? way.hold : 0), bytes, size);
    if (doubled) {
        way.counters.duplicated++;
        putOnTheWay(way, link.now + way.delay + copyJitter, bytes, size);
    }
    return true;
}

// A reliable message takes no draws, so the datagrams' fates stay as they were without it. Its
// resends are the way's business: nothing is lost or doubled, and one sent into an outage goes
// once the outage ends. With one delay for the whole direction, they arrive in order.
bool sendReliableScripted(Transport* transport, const uint8_t* bytes, size_t size) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink& link = *end.link;
    Direction& way = link.directions[end.side];
    if (link.ends[1 - end.side].transport == nullptr || way.freeSlots.empty()) {
        return false; // refused rather than lost: the caller can send it again
    }
    way.counters.reliable++;
    const int64_t leaves = afterOutages(way, link.now);
    putOnTheWay(way, leaves == endOfTime ? endOfTime : leaves + way.delay, bytes, size);
    return true;
}

size_t receiveScripted(Transport* transport, uint8_t* buffer, size_t capacity) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink& link = *end.link;
    Direction& way = link.directions[1 - end.side];
    while (!way.queue.empty() && way.slots[way.queue.front()].arrival <= link.now) {
        const Datagram& datagram = way.slots[takeEarliest(way)];
        if (datagram.size > capacity) {
            way.counters.oversized++;
            continue; // a cut datagram would be read as a whole one
        }
        std::memcpy(buffer, datagram.bytes.data(), datagram.size);
        way.counters.delivered++;
        return datagram.size;
    }
    return 0;
}

TransportState stateScripted(Transport* transport) {
    const ScriptedEnd& end = endOf(transport);
    return end.link->ends[1 - end.side].transport != nullptr ? TransportState::connected
                                                             : TransportState::closed;
}

// What a backend that measures would settle on: both delays and the mean of both jitters.
int roundTripScripted(Transport* transport) {
    const ScriptedEnd& end = endOf(transport);
    const ScriptedLink& link = *end.link;
    if (link.ends[1 - end.side].transport == nullptr) {
        return -1;
    }
    const Direction& there = link.directions[0];
    const Direction& back = link.directions[1];
    const int64_t nanos = there.delay + back.delay + (there.jitter + back.jitter) / 2;
    return static_cast<int>(std::llround(static_cast<double>(nanos) / nanosPerMs));
}

void closeScripted(Transport* transport) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink* link = end.link;
    end.transport = nullptr;
    delete transport;
    dropEverythingOnTheWay(link->directions[1 - end.side]); // nobody will read them
    if (link->ends[0].transport == nullptr && link->ends[1].transport == nullptr) {
        std::erase_if(links.open, [link](const auto& open) { return open.get() == link; });
    }
}

} // namespace

const TransportBackend scriptedTransportBackend{
    "scripted",    sendScripted,      sendReliableScripted, receiveScripted,
    stateScripted, roundTripScripted, closeScripted};

bool openScriptedLink(const LinkConditions& aToB, const LinkConditions& bToA, uint64_t seed,
                      Transport*& a, Transport*& b) {
    a = nullptr;
    b = nullptr;
    if (!usable(aToB) || !usable(bToA)) {
        return false;
    }
    auto link = std::make_unique<ScriptedLink>();
    link->seconds = 0;
    link->now = 0;
    uint64_t streams = seed;
    prepare(link->directions[0], aToB, nextRandom(streams));
    prepare(link->directions[1], bToA, nextRandom(streams));
    for (int side = 0; side < 2; side++) {
        ScriptedEnd& end = link->ends[side];
        end = {link.get(), side, new Transport{&scriptedTransportBackend, &end}};
    }
    a = link->ends[0].transport;
    b = link->ends[1].transport;
    links.open.push_back(std::move(link));
    return true;
}

void advanceScriptedLinks(double seconds) {
    if (!(seconds > 0)) {
        return;
    }
    for (const auto& link : links.open) {
        link->seconds = std::min(link->seconds + seconds, maxLinkSeconds);
        link->now = std::llround(link->seconds * nanosPerSecond);
    }
}

double scriptedLinkSeconds(const Transport* endpoint) {
    const ScriptedEnd* end = scriptedEnd(endpoint);
    return end != nullptr ? end->link->seconds : 0;
}

LinkCounters scriptedCountersFrom(const Transport* endpoint) {
    const ScriptedEnd* end = scriptedEnd(endpoint);
    return end != nullptr ? countersOf(end->link->directions[end->side]) : LinkCounters{};
}

LinkCounters scriptedCountersTo(const Transport* endpoint) {
    const ScriptedEnd* end = scriptedEnd(endpoint);
    return end != nullptr ? countersOf(end->link->directions[1 - end->side]) : LinkCounters{};
}

size_t openScriptedLinks() {
    return links.open.size();
}

} // namespace platform
