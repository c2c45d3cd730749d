// The handshake of a network game, over the transport's reliable channel. The joiner says who
// it is (protocol, rules fingerprint, version) with a fresh public key; the host refuses another
// build in the clear, naming its own, or answers with its key. Both derive the seal from the
// exchange and the join code, and the joiner's first sealed message proves it holds the code:
// the host opens it, or answers "wrong code" (at most once a second, however many joiners
// guess at once). The host's sealed answer carries the game's settings. On the host, one
// handshake is one joiner's attempt: a refused one is over, and its connection let go.
#pragma once
#include <cstdint>

#include "net/messages.h"
#include "net/secure.h"

namespace platform {
struct Transport;
}

constexpr uint16_t networkProtocol = 1;

enum class HandshakeStep : uint8_t {
    waiting, // host: for a joiner's hello; joiner: for the connection, then the host's answer
    proving, // joiner: proof sent, waiting to be let in; host: hello answered, waiting for proof
    done,    // the seal is set and both sides agree on the settings
    failed,  // refused: why says why
};

// The settings the host decides for both sides.
struct GameSettings {
    int32_t pointsToWin;
    uint8_t inputDelay;
};

// Wrong codes are answered at most once a second, from any number of joiners: a guesser learns
// little per second. Shared by every attempt at one host.
struct WrongCodePace {
    uint8_t answeredAny;
    double lastAnsweredAt;
    uint32_t wrongCodes; // failed attempts seen
};

struct Handshake {
    Role role;
    HandshakeStep step;
    char code[joinCodeSymbols + 1];
    BuildIdentity own;
    BuildIdentity peer; // once its hello arrived
    KeyPair keys;
    SealState seal;
    GameSettings settings;
    uint8_t helloSent;
    WrongCodePace* pace; // host: shared with the other attempts; null answers at once
    Refusal why;         // failed: the reason
    uint8_t refusalDue;  // host: a wrong code, to be answered when the pace allows
    uint8_t dropPeer;    // host: the joiner was refused; its connection is to be let go
};

void startHandshake(Handshake& h, Role role, const char (&normalCode)[joinCodeSymbols + 1],
                    const BuildIdentity& own, const GameSettings& hostSettings);
// Takes in what arrived and answers it; now is in seconds, for the host's pace of answers to a
// wrong code. Datagrams that are not part of the handshake are ignored and counted in the seal.
// A hello is always answered at once.
void runHandshake(Handshake& h, platform::Transport* transport, double now);
// The host's refusal of an attempt it will not take, in the clear (the game has its players,
// or every place at the door is taken).
void refuseAttempt(Handshake& h, platform::Transport* transport, Refusal why);
