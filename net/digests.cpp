/*
 * Keeps recent state digests of both machines in two rings of eight and pairs them by tick.
 * Whichever digest of a tick comes first waits in its slot until compareDigests finds its partner.
 */
#include "net/digests.h"

#include <algorithm>

namespace {

// Tick 540 lands in slot 1 (540 / 60 = 9, 9 % 8 = 1), as tick 60 did, and overwrites it.
SessionDigest& slotOf(SessionDigest (&ring)[8], int64_t tick) {
    return ring[(tick / digestInterval) % 8];
}

} // namespace

void takeTheirDigest(DigestCheck& d, uint32_t tick, uint64_t value) {
    if (tick > d.comparedUpTo) {
        slotOf(d.theirs, tick) = SessionDigest{tick, value};
    }
}

int64_t nextDigestTick(const DigestCheck& d) {
    return d.latestOurs.tick + digestInterval;
}

void noteOurDigest(DigestCheck& d, int64_t tick, uint64_t value) {
    d.latestOurs = SessionDigest{static_cast<uint32_t>(tick), value};
    slotOf(d.ours, tick) = d.latestOurs;
}

int compareDigests(DigestCheck& d, SessionDesync& desync) {
    int compared = 0;
    for (SessionDigest& theirs : d.theirs) {
        const SessionDigest& ours = slotOf(d.ours, theirs.tick);
        // Two empty slots would match on tick 0, so that is ruled out; a digest whose tick we have
        // not reached stays for a later call.
        if (theirs.tick == 0 || ours.tick != theirs.tick) {
            continue;
        }
        compared += 1;
        if (ours.value != theirs.value && desync.found == 0) {
            desync = SessionDesync{1, theirs.tick, ours.value, theirs.value};
        }
        // Compared once; the other side sends its latest again until it has a newer one.
        d.comparedUpTo = std::max<int64_t>(d.comparedUpTo, theirs.tick);
        theirs = SessionDigest{};
    }
    return compared;
}
