/*
 * Holds datagrams in a fixed pool of slots and releases them by due time. Slot numbers move
 * between a free list and a heap, while the bytes stay in one flat buffer. prepareLinkWay has to
 * run first; then drawFates decides what befalls a datagram, passOn queues it and any copy, and
 * takeDue hands out what has fallen due. passOn does not look at the lost flag, so its caller has
 * to.
 */
#include "platform/link_way.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/random.h"

namespace platform {

namespace {

constexpr double nanosPerMs = 1e6;

double randomUnit(uint64_t& state) { // 0 to just under 1
    // The top 53 bits fit a double exactly; the factor is 2 to the power -53, so the largest
    // result stays below 1.
    return static_cast<double>(nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

int64_t randomUpTo(uint64_t& state, int64_t most) { // 0 to most, both included
    return static_cast<int64_t>(nextRandom(state) % (static_cast<uint64_t>(most) + 1));
}

// The heap's order: the slot due later sinks.
auto leavesLater(const LinkWay& way) {
    // Standard heaps keep the greatest on top, so later counts as less: of due 5 and 9, 5 is on
    // top.
    return [&slots = way.slots](uint32_t left, uint32_t right) {
        const WayDatagram& l = slots[left];
        const WayDatagram& r = slots[right];
        return l.due != r.due ? l.due > r.due : l.order > r.order;
    };
}

uint32_t takeEarliest(LinkWay& way) {
    std::pop_heap(way.queue.begin(), way.queue.end(), leavesLater(way));
    const uint32_t slot = way.queue.back();
    way.queue.pop_back();
    // The slot's bytes are not cleared, so takeDue can still point at them.
    way.freeSlots.push_back(slot);
    return slot;
}

} // namespace

void prepareLinkWay(LinkWay& way, const LinkConditions& conditions, size_t largest,
                    uint64_t random) {
    way.loss = conditions.loss;
    way.duplicate = conditions.duplicate;
    way.reorder = conditions.reorder;
    way.delay = std::llround(conditions.delayMs * nanosPerMs);
    way.jitter = std::llround(conditions.jitterMs * nanosPerMs);
    way.hold = std::llround(conditions.reorderHoldMs * nanosPerMs);
    way.random = random;
    way.largest = largest;
    way.slots.assign(conditions.queueLimit, WayDatagram{});
    way.bytes.assign(conditions.queueLimit * largest, 0);
    way.freeSlots.clear();
    way.freeSlots.reserve(conditions.queueLimit);
    // Counts down so that slot 0 ends at the back and is handed out first.
    for (size_t slot = conditions.queueLimit; slot-- > 0;) {
        way.freeSlots.push_back(static_cast<uint32_t>(slot));
    }
    way.queue.clear();
    way.queue.reserve(conditions.queueLimit);
    way.nextOrder = 0;
    way.duplicated = 0;
    way.overflowed = 0;
}

DatagramFates drawFates(LinkWay& way) {
    DatagramFates fates{};
    // Strictly less, so a probability of 0 never strikes and 1 always does.
    fates.lost = randomUnit(way.random) < way.loss;
    fates.jitter = randomUpTo(way.random, way.jitter);
    fates.heldBack = randomUnit(way.random) < way.reorder;
    fates.doubled = randomUnit(way.random) < way.duplicate;
    fates.copyJitter = randomUpTo(way.random, way.jitter);
    return fates;
}

void passOn(LinkWay& way, int64_t now, const DatagramFates& fates, const uint8_t* bytes,
            size_t size) {
    putOnTheWay(way, now + way.delay + fates.jitter + (fates.heldBack ? way.hold : 0), bytes, size);
    if (fates.doubled) {
        way.duplicated++;
        putOnTheWay(way, now + way.delay + fates.copyJitter, bytes, size);
    }
}

bool putOnTheWay(LinkWay& way, int64_t due, const uint8_t* bytes, size_t size) {
    if (way.freeSlots.empty()) {
        way.overflowed++;
        return false;
    }
    const uint32_t slot = way.freeSlots.back();
    way.freeSlots.pop_back();
    WayDatagram& datagram = way.slots[slot];
    datagram.due = due;
    datagram.order = way.nextOrder++;
    // Cut to the slot's size, or the copy would run into the next slot's bytes.
    datagram.size = std::min(size, way.largest);
    std::memcpy(way.bytes.data() + slot * way.largest, bytes, datagram.size);
    way.queue.push_back(slot);
    // The comparison reads due and order from the slot, so both are set before this.
    std::push_heap(way.queue.begin(), way.queue.end(), leavesLater(way));
    return true;
}

bool takeDue(LinkWay& way, int64_t now, const uint8_t*& bytes, size_t& size) {
    if (way.queue.empty() || way.slots[way.queue.front()].due > now) {
        return false;
    }
    const uint32_t slot = takeEarliest(way);
    bytes = way.bytes.data() + slot * way.largest;
    size = way.slots[slot].size;
    return true;
}

int64_t nextDue(const LinkWay& way) {
    return way.queue.empty() ? std::numeric_limits<int64_t>::max()
                             : way.slots[way.queue.front()].due;
}

void dropEverythingOnTheWay(LinkWay& way) {
    // The counters and the random stream stay as they are.
    while (!way.queue.empty()) {
        takeEarliest(way);
    }
}

} // namespace platform
