// The messages two machines of a network game exchange during play, as bytes. Whatever arrives
// is untrusted: decoding checks every length and field and refuses the datagram whole.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/players.h"

constexpr int maxInputsPerMessage = 64; // more than a prediction window and an input delay

// Control messages, always sealed: the first byte of their plain text. An input message's first
// byte is 1.
enum class ControlKind : uint8_t { proof = 0x30, accept = 0x31, leaving = 0x32 };

// Every input the peer has not yet acknowledged, and where the sender is.
struct InputMessage {
    uint32_t firstTick; // the tick of inputs[0]; unused without inputs
    uint8_t count;      // 0 to maxInputsPerMessage; 0 when every input was acknowledged
    TickInput inputs[maxInputsPerMessage];
    uint32_t ackTick;    // the sender has every input of the receiver up to this tick
    uint32_t senderTick; // the ticks the sender has stepped
    int8_t advantage;    // the sender's tick less the receiver's tick as the sender last heard it
    uint32_t digestTick; // the sender's latest digest of confirmed state, or 0 for none yet
    uint64_t digest;
};

constexpr size_t inputMessageHeaderSize = 1 + 4 + 1;
constexpr size_t inputMessageTailSize = 4 + 4 + 1 + 4 + 8;
constexpr size_t maxInputMessageSize =
    inputMessageHeaderSize + maxInputsPerMessage + inputMessageTailSize;

// One byte an input: bit 0 left, bit 1 right, bit 2 ready; the other bits are always 0.
uint8_t packTickInput(const TickInput& input);
bool unpackTickInput(uint8_t byte, TickInput& input);

// The message's bytes into out (at least maxInputMessageSize); their count.
size_t encodeInputMessage(const InputMessage& message, uint8_t* out);
// False, and message untouched, for anything but a well-formed input message.
bool decodeInputMessage(const uint8_t* bytes, size_t size, InputMessage& message);
