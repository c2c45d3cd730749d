// The rules' fingerprint, which the handshake compares: two builds that step the rules alike
// give the same number.
#pragma once
#include <cstdint>

// The digest after a fixed scripted game of 2,000 ticks. The rules' records are as they were
// afterwards.
uint64_t rulesFingerprint();
