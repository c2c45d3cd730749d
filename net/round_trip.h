// The round trip as the game sees it: from setting one of our inputs to the other machine's
// acknowledgement of it. The median of the latest samples, so that the one sample after a stall
// of either side (an input set seconds before it could go) does not show for seconds.
#pragma once
#include <cstdint>

#include "net/input_queue.h"

constexpr int roundTripSamples = 9;

struct RoundTrip {
    double now;                  // seconds of play since the session began
    double setAt[sessionInputs]; // when our input of each tick was set, by tick % sessionInputs
    int64_t acknowledged;        // the latest tick the other acknowledged
    double samples[roundTripSamples]; // seconds, a ring
    int count;
    int next;
};

void passTime(RoundTrip& r, double seconds);
void noteInputSet(RoundTrip& r, int64_t tick);
// The other's acknowledgement of our inputs up to tick: a sample when it moved on.
void noteAcknowledged(RoundTrip& r, int64_t tick);
// Milliseconds; -1 before the first sample.
int roundTripMs(const RoundTrip& r);
