// For tests and tools: a scripted link, two connected endpoints in one process whose datagrams
// meet the delay, jitter, loss, duplicates, reordering and outages asked for, on a clock that
// moves only when advanced. The same seed and the same calls give the same deliveries.
// Reliable messages meet only the delay: none is lost, doubled or overtaken, and one sent inside
// an outage leaves when it ends. Both endpoints are connected from the opening until one closes;
// the round trip they report is both delays and the mean of both jitters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/transport.h"

namespace platform {

struct OutageWindow {
    double from;  // seconds of link time; sent from here on is lost
    double until; // seconds of link time; sent from here on goes again (may be infinity)
};

// What the datagrams of one direction meet on the way.
struct LinkConditions {
    double delayMs = 0;        // every datagram's time on the way
    double jitterMs = 0;       // up to this much more, uniform, drawn for each datagram
    double loss = 0;           // probability a datagram never arrives
    double duplicate = 0;      // probability it arrives twice, the copy with its own jitter
    double reorder = 0;        // probability it is held back reorderHoldMs more, so later ones pass
    double reorderHoldMs = 30; // well past a 120 Hz tick, so a few later datagrams overtake
    std::vector<OutageWindow> outages = {}; // everything sent inside one of them is lost
    size_t queueLimit = 256; // on the way or waiting to be read; beyond it a datagram is
                             // dropped and a reliable message refused
};

constexpr size_t maxScriptedQueueLimit = 4096;

// One direction's counts since the link opened.
struct LinkCounters {
    uint64_t sent;       // accepted by sendDatagram
    uint64_t lost;       // to the loss probability or an outage
    uint64_t duplicated; // copies made
    uint64_t overflowed; // dropped, datagram or copy, for queueLimit already on the way
    uint64_t delivered;  // taken by receiveDatagram
    uint64_t oversized;  // arrived, and dropped whole for a receive buffer too small
    uint64_t inFlight;   // on the way or waiting now; those waiting at a close are dropped
    uint64_t reliable;   // accepted by sendReliable (refused when the queue is full)
};

// Opens a link at link time 0 and gives its endpoints; false, both null, when a condition is
// out of range (a negative time, a probability outside 0..1, an outage ending before it starts,
// a queue limit of 0 or over maxScriptedQueueLimit). Once one endpoint is closed the other's
// sends are refused; what is already on the way to it still arrives. Closing both frees the link.
bool openScriptedLink(const LinkConditions& aToB, const LinkConditions& bToA, uint64_t seed,
                      Transport*& a, Transport*& b);
// Moves every open link's clock on; a datagram can be received once its arrival time has come.
// Zero, negative and NaN steps are ignored.
void advanceScriptedLinks(double seconds);
double scriptedLinkSeconds(const Transport* endpoint);        // since the link opened; 0 if none
LinkCounters scriptedCountersFrom(const Transport* endpoint); // what it sent; zero if none
LinkCounters scriptedCountersTo(const Transport* endpoint);   // what was sent to it
size_t openScriptedLinks();                                   // links with an endpoint still open

} // namespace platform
