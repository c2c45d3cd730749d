// Both machines digest the confirmed state every 60 ticks and send their latest; each compares
// the other's with its own of the same tick, so that a desync is found, not played on.
#pragma once
#include <cstdint>

constexpr int digestInterval = 60; // ticks between two digests of the confirmed state

struct SessionDigest {
    uint32_t tick; // 0: none
    uint64_t value;
};

struct SessionDesync {
    uint8_t found;
    uint32_t tick; // the first checked tick where the two states differ
    uint64_t ours;
    uint64_t theirs;
};

struct DigestCheck {
    SessionDigest ours[8];
    SessionDigest theirs[8];
    SessionDigest latestOurs; // what our messages carry
    int64_t comparedUpTo;     // the latest tick whose two digests were compared
};

// The other machine's latest digest, from one of its messages.
void takeTheirDigest(DigestCheck& d, uint32_t tick, uint64_t value);
// The next tick whose state is ours to digest.
int64_t nextDigestTick(const DigestCheck& d);
void noteOurDigest(DigestCheck& d, int64_t tick, uint64_t value);
// Compares each of theirs that has ours of its tick, once; the first that differs goes into
// desync unless one was found already. How many were compared.
int compareDigests(DigestCheck& d, SessionDesync& desync);
