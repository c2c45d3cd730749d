// Messages between the two machines of a network game, of two kinds: datagrams (unreliable and
// unordered, each arriving whole or not at all, for the inputs that every frame repeats) and
// reliable messages (in order, resent until they arrive, for the handshake and control). The
// session above numbers, acknowledges and seals what it sends; this layer only carries bytes,
// and never trusts what it receives.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct Transport; // one endpoint, opened by a backend (transport_control.h for the stand-in)

constexpr size_t maxDatagramSize = 1200; // fits any path's MTU with room for the headers
// After this much silence from the peer its connection is given up, by the game and by the
// transport alike; a connect that nobody answers for as long fails.
constexpr int peerLostAfterMs = 5000;
// Joiners a waiting host hears side by side: a stranger who holds some places leaves the others.
constexpr size_t maxJoinAttempts = 8;

// Queues one datagram for the peer; false when it cannot go (empty, larger than
// maxDatagramSize, or the endpoint not connected). Never blocks.
bool sendDatagram(Transport* transport, const uint8_t* bytes, size_t size);
// Queues one reliable message for the peer, to arrive after every reliable message sent before
// it, exactly once, however many times the way loses it; false under the same conditions as
// sendDatagram, and when too many are still on the way (the caller may try again later).
// Never blocks.
bool sendReliable(Transport* transport, const uint8_t* bytes, size_t size);
// Takes the next message that has arrived, of either kind, into buffer and gives its size; 0
// when none is waiting. One larger than capacity is dropped whole, never cut. Nothing here
// tells the kinds apart: a message's first byte says what it is. Never blocks. Read until 0
// each frame: a backend looks for new arrivals once in each such round, so that a peer sending
// without end cannot hold the frame.
size_t receiveDatagram(Transport* transport, uint8_t* buffer, size_t capacity);

enum class TransportState {
    connecting, // waiting for the peer: a host for its joiner, a joiner for the host's answer
    connected,  // both kinds of message go
    closed,     // the peer left, refused us, or the connection failed or timed out; for good
};
// Where the endpoint's connection stands; closed for null. Never blocks. Messages that arrived
// before the close can still be received.
TransportState transportState(Transport* transport);
// The round trip to the peer in milliseconds as the backend measures it; -1 when it cannot
// tell (not connected, not measured yet, or a backend that does not measure).
int transportRoundTripMs(Transport* transport);

// Ends the endpoint and frees it; null is allowed. The peer is told when the backend can.
void closeTransport(Transport* transport);

} // namespace platform
