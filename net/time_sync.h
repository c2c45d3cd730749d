// Keeping two machines' ticks together: each says in every message how far it has stepped and
// how far ahead of the other it thinks it is; the side ahead leaves a tick out now and then, so
// that neither runs on guesses while the other catches up.
#pragma once
#include <cstdint>

constexpr int syncSlack = 2; // ticks one side may run ahead before it slows down

struct TimeSync {
    int64_t peerTick; // the latest tick the other machine said it had stepped
    int8_t peerAdvantage;
    double banked; // seconds of play not yet stepped
};

// The other machine's place from one of its messages; only a newer one counts.
void takePeerPlace(TimeSync& t, uint32_t senderTick, int8_t advantage);
// How far ahead of the other this side is, as its messages say: our tick less theirs as we
// last heard it, clamped to what a message carries.
int8_t advantageOver(const TimeSync& t, int64_t tick);

struct DueTicks {
    int count;
    bool skipped; // one tick left out: this side runs ahead
};
// Ticks due after seconds more of play at tick, less one when this side runs ahead.
DueTicks ticksDue(TimeSync& t, double seconds, int64_t tick);
void tickStepped(TimeSync& t);
// The game waited for the other's inputs: that time is not made up at once, which would jerk
// the picture on.
void heldBack(TimeSync& t);
