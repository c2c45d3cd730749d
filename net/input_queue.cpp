/*
 * Keeps both players' inputs in two rings indexed by tick, so that a tick can be stepped again
 * with other inputs. A tick whose real remote input has not arrived gets a guess written into the
 * ring; takeRemoteInputs compares the real one with it and returns the earliest mismatch, which is
 * where stepping again has to start.
 */
#include "net/input_queue.h"

#include <algorithm>

#include "net/messages.h"

namespace {

// Tick 130 lands in slot 2, where tick 2 was, so only the latest 128 ticks can be looked up.
int slotOf(int64_t tick) {
    return static_cast<int>(tick % sessionInputs);
}

int remoteSeat(const InputQueue& q) {
    return 1 - q.local;
}

} // namespace

void startInputQueue(InputQueue& q, int local, int delay) {
    q = InputQueue{};
    q.local = local;
    // Ticks up to delay count as known with zeroed inputs, so the first remote input taken is the
    // one for delay + 1.
    q.localKnown = delay;
    q.remoteKnown = delay;
    q.remoteAcked = delay;
}

void setLocalInput(InputQueue& q, int64_t tick, const TickInput& input) {
    q.localKnown = tick;
    q.inputs[q.local][slotOf(tick)] = input;
}

void inputsForTick(InputQueue& q, int64_t tick, TickInput (&both)[2]) {
    const int remote = remoteSeat(q);
    // A held turn does not turn again until released, so repeating the last real input seldom
    // invents a turn.
    const TickInput guess = q.inputs[remote][slotOf(std::min(tick, q.remoteKnown))];
    // For a known tick this writes the real input over itself; for a later one it stores the guess
    // to be checked.
    q.inputs[remote][slotOf(tick)] = guess;
    both[q.local] = q.inputs[q.local][slotOf(tick)];
    both[remote] = guess;
}

const TickInput& inputOf(const InputQueue& q, int seat, int64_t tick) {
    return q.inputs[seat][slotOf(tick)];
}

int64_t takeRemoteInputs(InputQueue& q, const InputMessage& m, int64_t stepped) {
    const int remote = remoteSeat(q);
    int64_t firstWrong = 0;
    for (int k = 0; k < m.count; ++k) {
        const int64_t t = static_cast<int64_t>(m.firstTick) + k;
        // One that would overwrite inputs still needed is no input of a fair peer.
        if (t != q.remoteKnown + 1 || t > stepped + sessionInputs / 2) {
            continue;
        }
        TickInput& slot = q.inputs[remote][slotOf(t)];
        // The first mismatch is kept because later ticks build on it.
        if (t <= stepped && slot != m.inputs[k] && firstWrong == 0) {
            firstWrong = t;
        }
        slot = m.inputs[k];
        q.remoteKnown = t;
    }
    // An acknowledgement of ticks not yet set here is ignored, and a late old one never moves the
    // mark back.
    if (m.ackTick <= q.localKnown && m.ackTick > q.remoteAcked) {
        q.remoteAcked = m.ackTick;
    }
    return firstWrong;
}

void putUnacknowledged(const InputQueue& q, InputMessage& m) {
    const int64_t first = q.remoteAcked + 1;
    const int64_t last = std::min(q.localKnown, first + maxInputsPerMessage - 1);
    // With nothing unacknowledged the message still carries our acknowledgement.
    if (last >= first) {
        m.firstTick = static_cast<uint32_t>(first);
        m.count = static_cast<uint8_t>(last - first + 1);
        for (int k = 0; k < m.count; ++k) {
            m.inputs[k] = q.inputs[q.local][slotOf(first + k)];
        }
    }
    m.ackTick = static_cast<uint32_t>(q.remoteKnown);
}

int64_t confirmedUpTo(const InputQueue& q, int64_t stepped) {
    return std::min(stepped, q.remoteKnown);
}
