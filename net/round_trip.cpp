/*
 * Measures round trips on a clock that moves only through passTime, pairing the time an input was
 * set with its acknowledgement.
 */
#include "net/round_trip.h"

#include <algorithm>
#include <cmath>

void passTime(RoundTrip& r, double seconds) {
    r.now += seconds;
}

void noteInputSet(RoundTrip& r, int64_t tick) {
    r.setAt[tick % sessionInputs] = r.now;
}

void noteAcknowledged(RoundTrip& r, int64_t tick) {
    if (tick <= r.acknowledged) {
        return;
    }
    r.acknowledged = tick;
    // An acknowledgement that jumps from 10 to 14 gives one sample, timed from tick 14.
    r.samples[r.next] = r.now - r.setAt[tick % sessionInputs];
    r.next = (r.next + 1) % roundTripSamples;
    r.count = std::min(r.count + 1, roundTripSamples);
}

int roundTripMs(const RoundTrip& r) {
    if (r.count == 0) {
        return -1;
    }
    // A handful of samples: sorted by insertion.
    double sorted[roundTripSamples];
    for (int k = 0; k < r.count; ++k) {
        int at = k;
        for (; at > 0 && sorted[at - 1] > r.samples[k]; --at) {
            sorted[at] = sorted[at - 1];
        }
        sorted[at] = r.samples[k];
    }
    // Nine samples give the fifth smallest; four give the third.
    return static_cast<int>(std::lround(sorted[r.count / 2] * 1000));
}
