/*
 * Keeps the sounds already played in line with ticks that are run again. beginGathering opens a
 * range, gatherCues collects the logs of its ticks, and settleCues silences heard cues the range
 * did not produce again and plays the new ones. confirmCues then drops cues whose ticks are final.
 */
#include "net/heard_cues.h"

#include <algorithm>

namespace {

bool sameCue(const Cue& a, const Cue& b) {
    return a.tick == b.tick && a.kind == b.kind && a.player == b.player && a.seq == b.seq;
}

} // namespace

void beginGathering(HeardCues& h, int64_t from) {
    h.producedCount = 0;
    h.producedFrom = from;
}

// Settles only up to tick - 1: the cues of this tick are not gathered yet, and heard ones would be
// silenced as missing.
void makeRoomForTick(HeardCues& h, int64_t tick, CueCounts& counts) {
    if (h.producedCount + cueLogCapacity > sessionProducedCues) {
        settleCues(h, tick - 1, counts);
        beginGathering(h, tick);
    }
}

void gatherCues(HeardCues& h, const CueLog& log) {
    const int count = std::min(log.count, sessionProducedCues - h.producedCount);
    std::copy(log.cues, log.cues + count, h.produced + h.producedCount);
    h.producedCount += count;
}

void settleCues(HeardCues& h, int64_t upTo, CueCounts& counts) {
    const Cue* produced = h.produced;
    const Cue* producedEnd = h.produced + h.producedCount;
    int kept = 0;
    for (int k = 0; k < h.heardCount; ++k) {
        const Cue& c = h.heard[k];
        // With producedFrom 100 and upTo 104, a heard cue of tick 105 is left alone, while one of
        // tick 102 must have been produced again to stay.
        const bool inRange = c.tick >= h.producedFrom && c.tick <= upTo;
        const bool stands = !inRange || std::any_of(produced, producedEnd,
                                                    [&](const Cue& p) { return sameCue(p, c); });
        if (stands) {
            h.heard[kept++] = c;
        } else {
            silenceCue(c);
            counts.takenBack += 1;
        }
    }
    h.heardCount = kept;
    for (const Cue* p = produced; p != producedEnd; ++p) {
        const Cue& c = *p;
        // Searches the list as it grows, so a cue just played and added is known if it was
        // gathered twice.
        const bool known = std::any_of(h.heard, h.heard + h.heardCount,
                                       [&](const Cue& heard) { return sameCue(heard, c); });
        if (known) {
            continue;
        }
        playCue(c);
        counts.sounded += 1;
        if (h.heardCount < sessionHeardCues) {
            h.heard[h.heardCount++] = c;
        }
    }
}

void confirmCues(HeardCues& h, int64_t confirmedTick, std::vector<Cue>* confirmed) {
    int kept = 0;
    for (int k = 0; k < h.heardCount; ++k) {
        const Cue& c = h.heard[k];
        // A dropped cue is no longer known here, so gathering its tick again would play it again.
        if (c.tick <= confirmedTick) {
            if (confirmed != nullptr) {
                confirmed->push_back(c);
            }
        } else {
            h.heard[kept++] = c;
        }
    }
    h.heardCount = kept;
}
