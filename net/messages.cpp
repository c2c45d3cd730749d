/*
 * Converts input messages to and from a fixed byte layout: kind, first tick, count, one byte per
 * input, then 21 bytes of acknowledgement, timing and digest. A message with 3 inputs takes 6 + 3
 * + 21 = 30 bytes. Encoder and decoder must change together, as the decoder reads by fixed
 * offsets.
 */
#include "net/messages.h"

#include "platform/little_endian.h"

namespace {

constexpr uint8_t inputMessageKind = 1;
constexpr uint8_t leftBit = 1, rightBit = 2, readyBit = 4;

using platform::readU64;
using platform::writeU64;

} // namespace

// Left and ready together give 1 + 4 = 5. A field counts as set only when it is exactly 1.
uint8_t packTickInput(const TickInput& input) {
    return static_cast<uint8_t>((input.left == 1 ? leftBit : 0) |
                                (input.right == 1 ? rightBit : 0) |
                                (input.ready == 1 ? readyBit : 0));
}

bool unpackTickInput(uint8_t byte, TickInput& input) {
    // A byte with any other bit set is refused, which makes the decoder reject the whole message.
    if ((byte & ~(leftBit | rightBit | readyBit)) != 0) {
        return false;
    }
    input.left = (byte & leftBit) != 0 ? 1 : 0;
    input.right = (byte & rightBit) != 0 ? 1 : 0;
    input.ready = (byte & readyBit) != 0 ? 1 : 0;
    return true;
}

size_t encodeInputMessage(const InputMessage& m, uint8_t* out) {
    // The caller's buffer must hold 27 bytes plus this count.
    const int count = m.count > maxInputsPerMessage ? maxInputsPerMessage : m.count;
    uint8_t* p = out;
    *p++ = inputMessageKind;
    platform::writeU32(p, m.firstTick);
    p += 4;
    *p++ = static_cast<uint8_t>(count);
    for (int k = 0; k < count; ++k) {
        *p++ = packTickInput(m.inputs[k]);
    }
    platform::writeU32(p, m.ackTick);
    p += 4;
    platform::writeU32(p, m.senderTick);
    p += 4;
    *p++ = static_cast<uint8_t>(m.advantage);
    platform::writeU32(p, m.digestTick);
    p += 4;
    writeU64(p, m.digest);
    p += 8;
    return static_cast<size_t>(p - out);
}

bool decodeInputMessage(const uint8_t* bytes, size_t size, InputMessage& message) {
    if (bytes == nullptr || size < inputMessageHeaderSize + inputMessageTailSize ||
        bytes[0] != inputMessageKind) {
        return false;
    }
    const uint8_t count = bytes[5];
    // The count is bounded before it is used as an index, and the size must match it exactly, with
    // no spare bytes.
    if (count > maxInputsPerMessage ||
        size != inputMessageHeaderSize + count + inputMessageTailSize) {
        return false;
    }
    // Decoded into a local, so the caller's message is untouched on failure.
    InputMessage m{};
    m.firstTick = platform::readU32(bytes + 1);
    m.count = count;
    const uint8_t* p = bytes + inputMessageHeaderSize;
    for (int k = 0; k < count; ++k) {
        if (!unpackTickInput(p[k], m.inputs[k])) {
            return false;
        }
    }
    p += count;
    m.ackTick = platform::readU32(p);
    m.senderTick = platform::readU32(p + 4);
    // The cast restores the sign: 0xFF becomes -1.
    m.advantage = static_cast<int8_t>(p[8]);
    m.digestTick = platform::readU32(p + 9);
    m.digest = readU64(p + 13);
    // Ticks count from 1; a message reaching past the counter's range is no message of ours.
    if (count > 0 && (m.firstTick == 0 || m.firstTick > UINT32_MAX - count)) {
        return false;
    }
    message = m;
    return true;
}
