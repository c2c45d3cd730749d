/*
 * Steps one side of the handshake from waiting through proving to done, or to failed. runHandshake
 * feeds received datagrams one at a time to hostTakes or joinerTakes, by role. Hellos and refusals
 * travel in the clear; the joiner's proof and the host's accept go through the seal that both
 * sides derive in between. startHandshake comes first, and runHandshake is then called repeatedly,
 * even after a wrong code, whose answer may still be due.
 */
#include "net/handshake.h"

#include <cstring>

#include "platform/little_endian.h"
#include "platform/transport.h"

namespace {

constexpr uint8_t joinerHelloKind = static_cast<uint8_t>(HelloKind::joinerHello);
constexpr uint8_t hostHelloKind = static_cast<uint8_t>(HelloKind::hostHello);
constexpr size_t acceptSize = 1 + 4 + 1;

bool sameBuild(const BuildIdentity& a, const BuildIdentity& b) {
    return a.fingerprint == b.fingerprint &&
           std::strncmp(a.version, b.version, sizeof a.version) == 0;
}

void sendSealed(Handshake& h, platform::Transport* t, const uint8_t* plain, size_t size) {
    uint8_t out[64];
    platform::sendReliable(t, out, sealDatagram(h.seal, plain, size, out));
}

// The one place that sets dropPeer, so the connection is not given up before the refusal has been
// handed to the transport.
void refuse(Handshake& h, platform::Transport* t, Refusal why) {
    uint8_t out[maxRefusalSize];
    platform::sendReliable(t, out, writeRefusal(why, h.own, out));
    h.why = why;
    h.step = HandshakeStep::failed;
    h.dropPeer = 1;
}

// A wrong code is answered once the pace allows: until then the attempt waits, refused.
void answerWrongCode(Handshake& h, platform::Transport* t, double now) {
    WrongCodePace* pace = h.pace;
    // With the last answer at 10.0, a call at 10.4 returns and leaves refusalDue at 1, so
    // runHandshake tries again; at 11.0 the difference is 1.0 and the answer goes out. answeredAny
    // lets the first answer through whatever lastAnsweredAt holds.
    if (pace != nullptr && pace->answeredAny == 1 && now - pace->lastAnsweredAt < 1.0) {
        return;
    }
    if (pace != nullptr) {
        pace->answeredAny = 1;
        pace->lastAnsweredAt = now;
    }
    h.refusalDue = 0;
    refuse(h, t, Refusal::wrongCode);
}

void hostTakes(Handshake& h, platform::Transport* t, const uint8_t* bytes, size_t size,
               double now) {
    if (h.step == HandshakeStep::waiting && size > 0 && bytes[0] == joinerHelloKind) {
        uint8_t peerKey[publicKeySize];
        BuildIdentity peer{};
        if (!readHello(HelloKind::joinerHello, bytes, size, peer, peerKey)) {
            return;
        }
        h.peer = peer;
        // Protocol is checked before build, so a peer that differs in both is told otherProtocol.
        if (peer.protocol != h.own.protocol) {
            refuse(h, t, Refusal::otherProtocol);
            return;
        }
        if (!sameBuild(peer, h.own)) {
            refuse(h, t, Refusal::otherBuild);
            return;
        }
        // Without keys no hello is sent and the step stays waiting, so another hello can still be
        // taken.
        if (!deriveSealKeys(Role::host, h.keys, peerKey, h.code, h.seal)) {
            return;
        }
        uint8_t out[maxHelloSize];
        platform::sendReliable(t, out,
                               writeHello(HelloKind::hostHello, h.own, h.keys.publicKey, out));
        h.step = HandshakeStep::proving;
        return;
    }
    if (h.step != HandshakeStep::proving) {
        return;
    }
    uint8_t plain[platform::maxDatagramSize];
    size_t plainSize = 0;
    // An attempt gets one try: whatever arrives now and is not a one-byte proof under this seal
    // ends it below.
    if (openDatagram(h.seal, bytes, size, plain, plainSize) && plainSize == 1 &&
        plain[0] == static_cast<uint8_t>(ControlKind::proof)) {
        uint8_t accept[acceptSize];
        accept[0] = static_cast<uint8_t>(ControlKind::accept);
        platform::writeU32(accept + 1, static_cast<uint32_t>(h.settings.pointsToWin));
        accept[5] = h.settings.inputDelay;
        sendSealed(h, t, accept, sizeof accept);
        h.step = HandshakeStep::done;
        return;
    }
    // It did not open: the joiner's code is another. This attempt is over.
    forgetSeal(h.seal);
    if (h.pace != nullptr) {
        h.pace->wrongCodes += 1;
    }
    h.step = HandshakeStep::failed;
    h.why = Refusal::wrongCode;
    // Set before the answer is tried, since the pace may hold it back; runHandshake retries on
    // later calls while this stays 1.
    h.refusalDue = 1;
    answerWrongCode(h, t, now);
}

void joinerTakes(Handshake& h, platform::Transport* t, const uint8_t* bytes, size_t size) {
    // A refusal is unsealed and counts in either step: it may come in place of the host's hello or
    // after the proof.
    if (size > 0 && bytes[0] == refusalKind) {
        Refusal why{};
        BuildIdentity host{};
        if (readRefusal(bytes, size, why, host)) {
            h.why = why;
            h.peer = host;
            h.step = HandshakeStep::failed;
        }
        return;
    }
    if (h.step == HandshakeStep::waiting && size > 0 && bytes[0] == hostHelloKind) {
        uint8_t peerKey[publicKeySize];
        BuildIdentity host{};
        if (!readHello(HelloKind::hostHello, bytes, size, host, peerKey)) {
            return;
        }
        h.peer = host;
        // The joiner judges the host's build itself and ends without sending anything.
        if (host.protocol != h.own.protocol || !sameBuild(host, h.own)) {
            h.why = host.protocol != h.own.protocol ? Refusal::otherProtocol : Refusal::otherBuild;
            h.step = HandshakeStep::failed;
            return;
        }
        if (!deriveSealKeys(Role::joiner, h.keys, peerKey, h.code, h.seal)) {
            return;
        }
        const uint8_t proof = static_cast<uint8_t>(ControlKind::proof);
        sendSealed(h, t, &proof, 1);
        h.step = HandshakeStep::proving;
        return;
    }
    if (h.step != HandshakeStep::proving) {
        return;
    }
    uint8_t plain[platform::maxDatagramSize];
    size_t plainSize = 0;
    // Unlike the host, the joiner ignores what does not open and goes on waiting for the accept.
    if (!openDatagram(h.seal, bytes, size, plain, plainSize)) {
        return;
    }
    // The host's first inputs, sent once it accepted, may overtake the accept on a link that
    // reorders: they wait for the session, which has the host send them again.
    InputMessage early{};
    if (plainSize > 0 && plain[0] != static_cast<uint8_t>(ControlKind::accept) &&
        decodeInputMessage(plain, plainSize, early)) {
        return;
    }
    // Sealed by the host but not the answer it must be: the game cannot begin.
    const uint32_t points = plainSize == acceptSize ? platform::readU32(plain + 1) : 0;
    // The size is tested first, so bytes 0 and 5 are read only from a six-byte message: kind, four
    // bytes of points, input delay.
    if (plainSize != acceptSize || plain[0] != static_cast<uint8_t>(ControlKind::accept) ||
        !(points == 3 || points == 5 || points == 10) || plain[5] > 8) {
        h.why = Refusal::otherProtocol;
        h.step = HandshakeStep::failed;
        return;
    }
    h.settings = GameSettings{static_cast<int32_t>(points), plain[5]};
    h.step = HandshakeStep::done;
}

} // namespace

void startHandshake(Handshake& h, Role role, const char (&normalCode)[joinCodeSymbols + 1],
                    const BuildIdentity& own, const GameSettings& hostSettings) {
    // Clears pace too, so a host that shares one sets it after this call.
    h = Handshake{};
    h.role = role;
    std::memcpy(h.code, normalCode, sizeof h.code);
    h.own = own;
    h.settings = hostSettings;
    makeKeyPair(h.keys);
}

void runHandshake(Handshake& h, platform::Transport* t, double now) {
    // Comes before the return for failed attempts, which would otherwise leave a held-back
    // wrongCode answer unsent.
    if (h.step == HandshakeStep::failed && h.refusalDue == 1) {
        answerWrongCode(h, t, now);
    }
    if (h.step == HandshakeStep::done || h.step == HandshakeStep::failed) {
        return;
    }
    // The joiner speaks first, once, and not before the transport is connected.
    if (h.role == Role::joiner && h.helloSent == 0 &&
        platform::transportState(t) == platform::TransportState::connected) {
        uint8_t out[maxHelloSize];
        platform::sendReliable(t, out,
                               writeHello(HelloKind::joinerHello, h.own, h.keys.publicKey, out));
        h.helloSent = 1;
    }
    uint8_t buffer[platform::maxDatagramSize];
    // A bounded number a frame: a flood waits for the next frame instead of holding this one.
    for (int k = 0; k < 64; ++k) {
        const size_t size = platform::receiveDatagram(t, buffer, sizeof buffer);
        if (size == 0) {
            return;
        }
        if (h.role == Role::host) {
            hostTakes(h, t, buffer, size, now);
        } else {
            joinerTakes(h, t, buffer, size);
        }
        // Datagrams behind the one that ended the handshake stay unread in the transport, so game
        // messages that follow it are not swallowed here.
        if (h.step == HandshakeStep::done || h.step == HandshakeStep::failed) {
            return;
        }
    }
}

void refuseAttempt(Handshake& h, platform::Transport* t, Refusal why) {
    refuse(h, t, why);
}
