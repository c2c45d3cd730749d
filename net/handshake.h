// The handshake of a network game, over the transport's reliable channel. The joiner says who
// it is (protocol, rules fingerprint, version) with a fresh public key; the host refuses another
// build in the clear, naming its own, or answers with its key. Both derive the seal from the
// exchange and the join code, and the joiner's first sealed message proves it holds the code:
// the host opens it, or answers "wrong code" at most once a second and waits for a new hello.
// The host's sealed answer carries the game's settings.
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
    double lastWrongCodeAt; // host: when it last answered a wrong code
    uint32_t wrongCodes;    // host: failed attempts seen
    Refusal why;            // failed: the reason
    uint8_t dropPeer;       // host: the joiner was refused; its connection is to be let go
};

void startHandshake(Handshake& h, Role role, const char (&normalCode)[joinCodeSymbols + 1],
                    const BuildIdentity& own, const GameSettings& hostSettings);
// Takes in what arrived and answers it; now is in seconds, for the host's pace of answers to a
// wrong code. Datagrams that are not part of the handshake are ignored and counted in the seal.
void runHandshake(Handshake& h, platform::Transport* transport, double now);
// The host, after a wrong code: a new key pair for the next joiner's hello.
void waitForNextJoiner(Handshake& h);
