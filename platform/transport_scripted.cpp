#include "platform/link_way.h"
#include "platform/random.h"
#include "platform/transport_backend.h"
#include "platform/transport_control.h"

#include <algorithm>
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

struct Outage {
    int64_t from, until; // ns
};

// One direction of a link. Its datagrams live in slots made at open, so none is allocated later;
// they arrive when they fall due on the link's clock.
struct Direction {
    LinkWay way;
    std::vector<Outage> outages;
    LinkCounters counters; // duplicated and overflowed are the way's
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

void prepare(Direction& direction, const LinkConditions& conditions, uint64_t random) {
    prepareLinkWay(direction.way, conditions, maxDatagramSize, random);
    for (const OutageWindow& outage : conditions.outages) {
        direction.outages.push_back({toNanos(outage.from), toNanos(outage.until)});
    }
    direction.counters = {};
}

// The first moment from at on outside every outage; outages may overlap or touch, and each can
// move the time on once at most.
int64_t afterOutages(const Direction& direction, int64_t at) {
    bool moved = true;
    while (moved) {
        moved = false;
        for (const Outage& outage : direction.outages) {
            if (at >= outage.from && at < outage.until) {
                at = outage.until;
                moved = true;
            }
        }
    }
    return at;
}

bool silenced(const Direction& direction, int64_t sentAt) {
    return std::any_of(
        direction.outages.begin(), direction.outages.end(),
        [sentAt](const Outage& outage) { return sentAt >= outage.from && sentAt < outage.until; });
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

LinkCounters countersOf(const Direction& direction) {
    LinkCounters counters = direction.counters;
    counters.duplicated = direction.way.duplicated;
    counters.overflowed = direction.way.overflowed;
    counters.inFlight = direction.way.queue.size();
    return counters;
}

bool sendScripted(Transport* transport, const uint8_t* bytes, size_t size) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink& link = *end.link;
    if (link.ends[1 - end.side].transport == nullptr) {
        return false; // nobody is left to hear it
    }
    Direction& direction = link.directions[end.side];
    direction.counters.sent++;
    // The fates are drawn whatever befalls the datagram, so that an outage leaves the fate of
    // every other datagram as it was.
    const DatagramFates fates = drawFates(direction.way);
    if (fates.lost || silenced(direction, link.now)) {
        direction.counters.lost++;
        return true; // gone on the way, as the wire would lose it
    }
    passOn(direction.way, link.now, fates, bytes, size);
    return true;
}

// A reliable message takes no draws, so the datagrams' fates stay as they were without it. Its
// resends are the way's business: nothing is lost or doubled, and one sent into an outage goes
// once the outage ends. With one delay for the whole direction, they arrive in order.
bool sendReliableScripted(Transport* transport, const uint8_t* bytes, size_t size) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink& link = *end.link;
    Direction& direction = link.directions[end.side];
    if (link.ends[1 - end.side].transport == nullptr || direction.way.freeSlots.empty()) {
        return false; // refused rather than lost: the caller can send it again
    }
    direction.counters.reliable++;
    const int64_t leaves = afterOutages(direction, link.now);
    putOnTheWay(direction.way, leaves == endOfTime ? endOfTime : leaves + direction.way.delay,
                bytes, size);
    return true;
}

size_t receiveScripted(Transport* transport, uint8_t* buffer, size_t capacity) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink& link = *end.link;
    Direction& direction = link.directions[1 - end.side];
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    while (takeDue(direction.way, link.now, bytes, size)) {
        if (size > capacity) {
            direction.counters.oversized++;
            continue; // a cut datagram would be read as a whole one
        }
        std::memcpy(buffer, bytes, size);
        direction.counters.delivered++;
        return size;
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
    const LinkWay& there = link.directions[0].way;
    const LinkWay& back = link.directions[1].way;
    const int64_t nanos = there.delay + back.delay + (there.jitter + back.jitter) / 2;
    return static_cast<int>(std::llround(static_cast<double>(nanos) / nanosPerMs));
}

void closeScripted(Transport* transport) {
    ScriptedEnd& end = endOf(transport);
    ScriptedLink* link = end.link;
    end.transport = nullptr;
    delete transport;
    dropEverythingOnTheWay(link->directions[1 - end.side].way); // nobody will read them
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
