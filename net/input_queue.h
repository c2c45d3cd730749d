// Both machines' inputs of a network game, by tick: this machine's as it samples them (a few
// ticks ahead: the input delay), the other's as they arrive, in order, and a guess for each tick
// stepped before the other's real input is known.
#pragma once
#include <cstdint>

#include "game/players.h"

struct InputMessage;

constexpr int defaultInputDelay = 2; // ticks: 17 ms, which hides most of a short round trip
constexpr int maxInputDelay = 8;
constexpr int sessionInputs = 128; // inputs kept per player: the window, the delay and more

struct InputQueue {
    int local;                          // this machine's seat: 0 (player 1) or 1 (player 2)
    int64_t localKnown;                 // this machine's inputs are set up to this tick
    int64_t remoteKnown;                // the other machine's inputs have arrived up to this tick
    int64_t remoteAcked;                // the other machine has acknowledged ours up to this tick
    TickInput inputs[2][sessionInputs]; // by tick % sessionInputs: what each tick was stepped with
};

// The ticks before the first delayed input are known to both sides: nobody turns, nobody is
// ready.
void startInputQueue(InputQueue& q, int local, int delay);

// This machine's input for a tick ahead of the present.
void setLocalInput(InputQueue& q, int64_t tick, const TickInput& input);
// Both inputs tick is stepped with: the other machine's real one when it has arrived, else its
// last real one repeated, which is kept as the tick's guess.
void inputsForTick(InputQueue& q, int64_t tick, TickInput (&both)[2]);
const TickInput& inputOf(const InputQueue& q, int seat, int64_t tick);

// The other machine's inputs from a message, in order only (the sender repeats what we have not
// acknowledged), none past the inputs still needed; and its acknowledgement of ours. The earliest
// tick up to stepped whose guess proved wrong, or 0 when every guess stood.
int64_t takeRemoteInputs(InputQueue& q, const InputMessage& m, int64_t stepped);
// Ours not yet acknowledged, as many as a message holds, and our acknowledgement of theirs.
void putUnacknowledged(const InputQueue& q, InputMessage& m);

// Every input of both machines is known up to this tick.
int64_t confirmedUpTo(const InputQueue& q, int64_t stepped);
