// splitmix64: a small seeded stream that gives the same numbers on every machine, for all that
// draws at random from a seed: the computer's choices, the scripted link, the tests' players.
#pragma once
#include <cstdint>

namespace platform {

constexpr uint64_t nextRandom(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace platform
