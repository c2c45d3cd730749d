// One direction of an emulated path, shared by the scripted link and lightcycle-relay: the fates
// each datagram draws from the way's seeded stream (loss, jitter, being held back, a copy), and
// the datagrams on the way, in slots made at the start, leaving in the order they fall due.
// The same seed and the same datagrams give the same fates in both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/transport_control.h"

namespace platform {

struct WayDatagram {
    int64_t due;    // ns on the way's clock
    uint64_t order; // datagrams due at the same nanosecond leave in the order they came
    size_t size;
};

struct LinkWay {
    double loss, duplicate, reorder;
    int64_t delay, jitter, hold; // ns
    uint64_t random;             // the way's own stream: the other way's datagrams never shift it
    size_t largest;              // bytes a slot holds
    std::vector<WayDatagram> slots;
    std::vector<uint8_t> bytes; // slot after slot, largest bytes each
    std::vector<uint32_t> freeSlots;
    std::vector<uint32_t> queue; // a heap of used slots, the earliest due on top
    uint64_t nextOrder;
    uint64_t duplicated; // copies made
    uint64_t overflowed; // dropped, datagram or copy, for a full queue
};

// What one datagram draws. Every datagram takes the same draws whatever befalls it, so that one
// probability changed leaves the fate of every other datagram as it was.
struct DatagramFates {
    bool lost;
    int64_t jitter;
    bool heldBack;
    bool doubled;
    int64_t copyJitter;
};

// The way as the conditions say (outages aside), with room for queueLimit datagrams of at most
// largest bytes, drawing from random.
void prepareLinkWay(LinkWay& way, const LinkConditions& conditions, size_t largest,
                    uint64_t random);
DatagramFates drawFates(LinkWay& way);
// A datagram sent at now that was not lost: on the way after the delay, its jitter and any hold,
// and its copy after the delay and the copy's own jitter.
void passOn(LinkWay& way, int64_t now, const DatagramFates& fates, const uint8_t* bytes,
            size_t size);
// On the way, due then; false, counted as overflowed, when every slot is taken.
bool putOnTheWay(LinkWay& way, int64_t due, const uint8_t* bytes, size_t size);
// The earliest datagram due by now, off the way: its bytes stay readable until the next put.
// False when none is due.
bool takeDue(LinkWay& way, int64_t now, const uint8_t*& bytes, size_t& size);
// When the earliest datagram on the way falls due; INT64_MAX when none is.
int64_t nextDue(const LinkWay& way);
void dropEverythingOnTheWay(LinkWay& way);

} // namespace platform
