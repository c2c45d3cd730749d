// What the two sides of a game leave for each other at the meeting point (an MQTT broker): the
// name they meet under and the seal of their notes, both derived from the join code alone. The
// broker sees a topic that is a one-way hash of the code and notes it cannot open, change or
// keep fresh: each carries when it was sent and how long it holds, inside the seal.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

constexpr size_t meetingKeySize = 32;
constexpr size_t meetingIdSize = 16;
// A blob of candidates; anything larger is refused before it is opened.
constexpr size_t maxMeetingBlob = 4096;
// A note says how long it holds, at most this; the receiver refuses one past it.
constexpr uint32_t maxMeetingLifetimeS = 15 * 60;
// How far a sender's clock may run ahead of the receiver's.
constexpr int64_t meetingClockSkewMs = 60'000;

struct MeetingKeys {
    std::string topic; // "lightcycle/" and 64 hex digits: a hash of the code, not the code
    std::array<uint8_t, meetingKeySize> hostKey;   // seals the host's notes
    std::array<uint8_t, meetingKeySize> joinerKey; // seals the joiner's
};

// From the code as normalised (its 13 symbols, upper case, no dashes). Domain-separated from
// each other and from the game's handshake keys: knowing the topic gives no key.
MeetingKeys deriveMeetingKeys(std::string_view normalCode);

enum class MeetingSender : uint8_t { host = 'h', joiner = 'j' };

struct MeetingNote {
    std::array<uint8_t, meetingIdSize> offerId{}; // the host's offer this note is or answers
    int64_t sentMs = 0;                           // Unix time in milliseconds
    uint32_t lifetimeS = 0;
    std::string blob; // at most maxMeetingBlob bytes
};

// The sealed note (a fresh random nonce each time); empty when the note is out of bounds.
std::vector<uint8_t> sealMeetingNote(const MeetingKeys& keys, MeetingSender from,
                                     const MeetingNote& note);

enum class MeetingOpen {
    ok,
    oversize,     // refused before opening
    notAuthentic, // another code, the other direction's key, or changed on the way
    malformed,    // opened, but not a note of ours
    expired,      // older than its lifetime, or sent too far in the future
};
// Opens a note as the given sender's; out is set only for ok. nowMs is Unix time.
MeetingOpen openMeetingNote(const MeetingKeys& keys, MeetingSender from, const uint8_t* bytes,
                            size_t size, int64_t nowMs, MeetingNote& out);

} // namespace net
