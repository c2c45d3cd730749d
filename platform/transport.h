// Datagrams between the two machines of a network game: unreliable and unordered, each one
// arriving whole or not at all. The session above numbers, acknowledges and seals what it sends;
// this layer only carries bytes, and never trusts what it receives.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct Transport; // one endpoint, opened by a backend (transport_control.h for the stand-in)

constexpr size_t maxDatagramSize = 1200; // fits any path's MTU with room for the headers

// Queues one datagram for the peer; false when it cannot go (empty, larger than
// maxDatagramSize, or the endpoint closed). Never blocks.
bool sendDatagram(Transport* transport, const uint8_t* bytes, size_t size);
// Takes the next datagram that has arrived into buffer and gives its size; 0 when none is
// waiting. One larger than capacity is dropped whole, never cut. Never blocks.
size_t receiveDatagram(Transport* transport, uint8_t* buffer, size_t capacity);
// Ends the endpoint and frees it; null is allowed.
void closeTransport(Transport* transport);

} // namespace platform
