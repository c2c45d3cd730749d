#include "net/time_sync.h"

#include <algorithm>

#include "game/simulation_clock.h"

namespace {

constexpr double tickSeconds = 1.0 / ticksPerSecond;
constexpr double bankedAtMost = 0.25; // a longer stall is not stepped through in one frame

} // namespace

void takePeerPlace(TimeSync& t, uint32_t senderTick, int8_t advantage) {
    if (senderTick > t.peerTick) {
        t.peerTick = senderTick;
        t.peerAdvantage = advantage;
    }
}

int8_t advantageOver(const TimeSync& t, int64_t tick) {
    return static_cast<int8_t>(std::clamp<int64_t>(tick - t.peerTick, -127, 127));
}

DueTicks ticksDue(TimeSync& t, double seconds, int64_t tick) {
    t.banked = std::min(t.banked + seconds, bankedAtMost);
    DueTicks due{static_cast<int>(t.banked / tickSeconds), false};
    // Both sides hear each other equally late, so half the difference of the two advantages is
    // how far this side is ahead.
    const int64_t ours = tick - t.peerTick;
    const int64_t ahead = (ours - t.peerAdvantage) / 2;
    if (due.count > 0 && t.peerTick > 0 && ahead > syncSlack) {
        due.count -= 1;
        due.skipped = true;
        t.banked -= tickSeconds;
    }
    return due;
}

void tickStepped(TimeSync& t) {
    t.banked -= tickSeconds;
}

void heldBack(TimeSync& t) {
    t.banked = std::min(t.banked, tickSeconds);
}
