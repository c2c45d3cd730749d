/*
 * Turns a join code into a topic and two keys, and seals and opens notes with them. Both sides run
 * the same derivation, so they meet without exchanging anything but the code. A sealed note is a
 * nonce in the clear, then the encrypted header and blob, then the tag; the sender's role picks
 * the key and is authenticated as well. Opening goes from the size to the tag, the header and the
 * time, and fills in the result last.
 */
#include "net/meeting_seal.h"

#include <sodium.h>

#include <cstring>

namespace net {

namespace {

constexpr size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// version, offer id, sent, lifetime, blob size
constexpr size_t headerSize = 1 + meetingIdSize + 8 + 4 + 2;
constexpr uint8_t noteVersion = 1;
// 24 bytes of nonce, 31 of header, 4096 of blob and 16 of tag make 4167. The smallest note, with
// an empty blob, has 71.
constexpr size_t maxSealedSize = nonceSize + headerSize + maxMeetingBlob + tagSize;

// One hash keyed by the code's root key per purpose, each under its own label.
void deriveSubkey(const uint8_t* root, const char* label, uint8_t* out, size_t size) {
    crypto_generichash(out, size, reinterpret_cast<const uint8_t*>(label), std::strlen(label), root,
                       crypto_generichash_KEYBYTES);
}

void putLittle(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t getLittle(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint64_t>(at[i]) << (8 * i);
    }
    return value;
}

// The direction is authenticated too, so that a note can never pass for the other side's.
std::array<uint8_t, 2> associatedData(MeetingSender from) {
    // Both sides must build these bytes alike: another version or role here makes the tag check
    // fail, so such a note comes out as notAuthentic.
    return {noteVersion, static_cast<uint8_t>(from)};
}

const uint8_t* senderKey(const MeetingKeys& keys, MeetingSender from) {
    return from == MeetingSender::host ? keys.hostKey.data() : keys.joinerKey.data();
}

} // namespace

MeetingKeys deriveMeetingKeys(std::string_view normalCode) {
    // The root: an unkeyed hash of its own label and the code. The handshake hashes the code
    // under another label, so these keys and the game's seal share nothing.
    static constexpr char label[] = "lightcycle meeting point 1";
    uint8_t root[crypto_generichash_KEYBYTES];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof root);
    // sizeof takes in the label's closing zero byte, which marks where the label ends and the code
    // begins. Changing the label or this size gives other keys and another topic, so two builds
    // that differ here would not find each other.
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(label), sizeof label);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(normalCode.data()),
                              normalCode.size());
    crypto_generichash_final(&state, root, sizeof root);

    MeetingKeys keys;
    uint8_t topic[32];
    deriveSubkey(root, "topic", topic, sizeof topic);
    deriveSubkey(root, "host notes", keys.hostKey.data(), keys.hostKey.size());
    deriveSubkey(root, "joiner notes", keys.joinerKey.data(), keys.joinerKey.size());
    sodium_memzero(root, sizeof root);
    char hex[2 * sizeof topic + 1];
    sodium_bin2hex(hex, sizeof hex, topic, sizeof topic);
    keys.topic = std::string("lightcycle/") + hex;
    return keys;
}

std::vector<uint8_t> sealMeetingNote(const MeetingKeys& keys, MeetingSender from,
                                     const MeetingNote& note) {
    if (note.blob.size() > maxMeetingBlob || note.lifetimeS > maxMeetingLifetimeS) {
        return {};
    }
    std::vector<uint8_t> plain(headerSize + note.blob.size());
    plain[0] = noteVersion;
    std::memcpy(&plain[1], note.offerId.data(), meetingIdSize);
    putLittle(&plain[1 + meetingIdSize], static_cast<uint64_t>(note.sentMs), 8);
    putLittle(&plain[1 + meetingIdSize + 8], note.lifetimeS, 4);
    // Two bytes are enough because the blob was held to 4096 above: that size is stored as 0x00,
    // 0x10.
    putLittle(&plain[1 + meetingIdSize + 12], note.blob.size(), 2);
    std::memcpy(plain.data() + headerSize, note.blob.data(), note.blob.size());

    std::vector<uint8_t> sealed(nonceSize + plain.size() + tagSize);
    if (sodium_init() < 0) {
        return {};
    }
    // The nonce goes in front unencrypted, since the receiver needs it to open the rest.
    randombytes_buf(sealed.data(), nonceSize);
    const std::array<uint8_t, 2> ad = associatedData(from);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + nonceSize, &sealedSize, plain.data(),
                                               plain.size(), ad.data(), ad.size(), nullptr,
                                               sealed.data(), senderKey(keys, from));
    sealed.resize(nonceSize + sealedSize);
    return sealed;
}

MeetingOpen openMeetingNote(const MeetingKeys& keys, MeetingSender from, const uint8_t* bytes,
                            size_t size, int64_t nowMs, MeetingNote& out) {
    // This also keeps the decryption within the fixed buffer below, which is sized for the largest
    // note.
    if (size > maxSealedSize) {
        return MeetingOpen::oversize;
    }
    if (bytes == nullptr || size < nonceSize + headerSize + tagSize) {
        return MeetingOpen::notAuthentic;
    }
    // Nothing of it is read before it opens.
    uint8_t plain[maxSealedSize];
    unsigned long long plainSize = 0;
    const std::array<uint8_t, 2> ad = associatedData(from);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain, &plainSize, nullptr, bytes + nonceSize,
                                                   size - nonceSize, ad.data(), ad.size(), bytes,
                                                   senderKey(keys, from)) != 0) {
        return MeetingOpen::notAuthentic;
    }
    // The minimum size checked above guarantees a whole header in plain, so these reads stay
    // inside what was decrypted.
    const size_t blobSize = getLittle(&plain[1 + meetingIdSize + 12], 2);
    const uint32_t lifetimeS = static_cast<uint32_t>(getLittle(&plain[1 + meetingIdSize + 8], 4));
    const int64_t sentMs = static_cast<int64_t>(getLittle(&plain[1 + meetingIdSize], 8));
    // The sizes must agree exactly: a blob of 100 bytes needs 131 bytes of plain text. A negative
    // time is refused so that the subtraction below cannot overflow.
    if (plain[0] != noteVersion || headerSize + blobSize != plainSize ||
        lifetimeS > maxMeetingLifetimeS || sentMs < 0) {
        return MeetingOpen::malformed;
    }
    // With a lifetime of 60 seconds, a note exactly 60,000 ms old still opens and one of 60,001 ms
    // does not. The skew allowance applies to times ahead of the receiver's clock, not to old
    // notes.
    if (sentMs > nowMs + meetingClockSkewMs || nowMs - sentMs > int64_t{lifetimeS} * 1000) {
        return MeetingOpen::expired;
    }
    std::memcpy(out.offerId.data(), &plain[1], meetingIdSize);
    out.sentMs = sentMs;
    out.lifetimeS = lifetimeS;
    out.blob.assign(reinterpret_cast<const char*>(plain + headerSize), blobSize);
    return MeetingOpen::ok;
}

} // namespace net
