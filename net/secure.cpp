/*
 * Builds and checks the handshake's clear messages, turns the join code and the key exchange into
 * one key per direction, and seals and opens datagrams with them. After startSecurity, a side
 * makes a key pair, swaps hellos through writeHello and readHello, and hands the peer's public key
 * with the normalised code to deriveSealKeys. That fills a SealState, which sealDatagram and
 * openDatagram then advance with each datagram until forgetSeal wipes it. The readers fill locals
 * first, so a refused message or code leaves the caller's identity, reason or code as it was.
 */
#include "net/secure.h"

#include <sodium.h>

#include <cstring>

#include "platform/little_endian.h"

namespace {

// Crockford's alphabet: the digits and the letters but I, L, O and U.
constexpr char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Differs from the hello kinds and refusalKind, so the first byte alone tells a sealed datagram
// from a handshake message.
constexpr uint8_t sealedKind = 0x20;
// One bit of SealState::seenBits per counter, so it cannot exceed 64 without widening that field.
constexpr size_t windowSize = 64;

using platform::readU64;
using platform::writeU64;

// A symbol's value, or -1; the look-alikes read as the digits they resemble.
int symbolValue(char c) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    if (c == 'O') {
        c = '0';
    } else if (c == 'I' || c == 'L') {
        c = '1';
    }
    // Stops at 32 so that the array's closing zero never counts as a symbol. U has no look-alike
    // digit and gives -1.
    for (int k = 0; k < 32; ++k) {
        if (alphabet[k] == c) {
            return k;
        }
    }
    return -1;
}

// Fills identitySize bytes: protocol at 0, fingerprint at 2, version at 10. The field is zeroed
// first because readIdentity refuses anything but zeros after the text's end, and the text is cut
// at 31 bytes so that an ending zero always fits.
void writeIdentity(const BuildIdentity& id, uint8_t* p) {
    platform::writeU16(p, id.protocol);
    writeU64(p + 2, id.fingerprint);
    std::memset(p + 10, 0, sizeof id.version);
    std::memcpy(p + 10, id.version, strnlen(id.version, sizeof id.version - 1));
}

// The version must be text a person can read: printable bytes, ended within its field.
bool readIdentity(const uint8_t* p, BuildIdentity& id) {
    BuildIdentity read{};
    read.protocol = platform::readU16(p);
    read.fingerprint = readU64(p + 2);
    std::memcpy(read.version, p + 10, sizeof read.version);
    bool ended = false;
    for (char c : read.version) {
        if (c == '\0') {
            // Once a zero is met, a later nonzero byte refuses the whole identity. Bytes from 0x80
            // up fail whether char is signed (below 0x20) or not (above 0x7e).
            ended = true;
        } else if (ended || c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    if (!ended) {
        return false;
    }
    id = read;
    return true;
}

constexpr size_t identitySize = 2 + 8 + 32;

// Hashes one session key under the code's key, so the result depends on both. The label's sizeof
// takes in its closing zero; both machines must hash exactly these bytes in this order, or nothing
// opens.
void deriveDirection(const uint8_t* codeKey, const uint8_t* exchanged, uint8_t* out) {
    static constexpr char label[] = "lightcycle seal 1";
    crypto_generichash_state state;
    crypto_generichash_init(&state, codeKey, crypto_generichash_KEYBYTES, sealKeySize);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(label), sizeof label);
    crypto_generichash_update(&state, exchanged, crypto_kx_SESSIONKEYBYTES);
    crypto_generichash_final(&state, out, sealKeySize);
}

} // namespace

bool startSecurity() {
    // sodium_init gives 1 when it has already run, so a repeated call still succeeds.
    return sodium_init() >= 0;
}

void makeJoinCode(char (&text)[joinCodeTextSize]) {
    int out = 0;
    for (int k = 0; k < joinCodeSymbols; ++k) {
        // Dashes fall before symbols 4, 8 and 12: 13 symbols, 3 dashes and the end fill the 17
        // bytes of joinCodeTextSize.
        if (k > 0 && k % 4 == 0) {
            text[out++] = '-';
        }
        text[out++] = alphabet[randombytes_uniform(32)];
    }
    text[out] = '\0';
}

bool readJoinCode(const char* typed, char (&normal)[joinCodeSymbols + 1]) {
    if (typed == nullptr) {
        return false;
    }
    char read[joinCodeSymbols + 1] = {};
    int n = 0;
    // A pasted code may carry blanks and dashes anywhere, but nothing else, and not without end.
    for (size_t k = 0; typed[k] != '\0' && k < 256; ++k) {
        const char c = typed[k];
        if (c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            continue;
        }
        const int v = symbolValue(c);
        if (v < 0 || n == joinCodeSymbols) {
            return false;
        }
        // Stores the alphabet's own symbol, not the typed one: "o" becomes "0", so both sides hash
        // the same bytes in deriveSealKeys.
        read[n++] = alphabet[v];
    }
    // The loop gives up after 256 characters, so a longer text is refused here even if its first
    // part held a full code.
    if (n != joinCodeSymbols || strnlen(typed, 256) >= 256) {
        return false;
    }
    std::memcpy(normal, read, sizeof normal);
    return true;
}

void makeKeyPair(KeyPair& pair) {
    crypto_kx_keypair(pair.publicKey, pair.secretKey);
}

size_t writeHello(HelloKind kind, const BuildIdentity& identity, const uint8_t* publicKey,
                  uint8_t* out) {
    out[0] = static_cast<uint8_t>(kind);
    writeIdentity(identity, out + 1);
    std::memcpy(out + 1 + identitySize, publicKey, publicKeySize);
    return maxHelloSize;
}

bool readHello(HelloKind kind, const uint8_t* bytes, size_t size, BuildIdentity& identity,
               uint8_t* publicKey) {
    if (bytes == nullptr || size != maxHelloSize || bytes[0] != static_cast<uint8_t>(kind)) {
        return false;
    }
    BuildIdentity read{};
    if (!readIdentity(bytes + 1, read)) {
        return false;
    }
    identity = read;
    std::memcpy(publicKey, bytes + 1 + identitySize, publicKeySize);
    return true;
}

size_t writeRefusal(Refusal why, const BuildIdentity& host, uint8_t* out) {
    out[0] = refusalKind;
    out[1] = static_cast<uint8_t>(why);
    writeIdentity(host, out + 2);
    return maxRefusalSize;
}

bool readRefusal(const uint8_t* bytes, size_t size, Refusal& why, BuildIdentity& host) {
    // The reason is held to 1 to 5 before the cast, so a new Refusal must follow busy and move
    // this bound.
    if (bytes == nullptr || size != maxRefusalSize || bytes[0] != refusalKind || bytes[1] < 1 ||
        bytes[1] > static_cast<uint8_t>(Refusal::busy)) {
        return false;
    }
    BuildIdentity read{};
    if (!readIdentity(bytes + 2, read)) {
        return false;
    }
    why = static_cast<Refusal>(bytes[1]);
    host = read;
    return true;
}

bool deriveSealKeys(Role role, const KeyPair& own, const uint8_t* peerPublicKey,
                    const char (&normalCode)[joinCodeSymbols + 1], SealState& seal) {
    uint8_t rx[crypto_kx_SESSIONKEYBYTES];
    uint8_t tx[crypto_kx_SESSIONKEYBYTES];
    // The two roles must call opposite functions: the joiner's tx then equals the host's rx, which
    // makes one side's sendKey the other's receiveKey.
    const int failed =
        role == Role::joiner
            ? crypto_kx_client_session_keys(rx, tx, own.publicKey, own.secretKey, peerPublicKey)
            : crypto_kx_server_session_keys(rx, tx, own.publicKey, own.secretKey, peerPublicKey);
    if (failed != 0) {
        return false;
    }
    // Without the code the same exchange gives other keys: the code is in every key, never on
    // the wire.
    static constexpr char label[] = "lightcycle join code 1";
    uint8_t codeKey[crypto_generichash_KEYBYTES];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof codeKey);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(label), sizeof label);
    crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(normalCode),
                              joinCodeSymbols);
    crypto_generichash_final(&state, codeKey, sizeof codeKey);

    // Fresh keys start with fresh counters and an empty window. A failed exchange returns earlier
    // and leaves seal untouched.
    seal = SealState{};
    deriveDirection(codeKey, tx, seal.sendKey);
    deriveDirection(codeKey, rx, seal.receiveKey);
    sodium_memzero(codeKey, sizeof codeKey);
    sodium_memzero(rx, sizeof rx);
    sodium_memzero(tx, sizeof tx);
    return true;
}

size_t sealDatagram(SealState& seal, const uint8_t* plain, size_t size, uint8_t* out) {
    // Counted up before use, so the first datagram carries 1 and 0 stays invalid. The counter is
    // also the nonce, which must never repeat under one key: don't copy a SealState and seal from
    // both, or set sent back.
    seal.sent += 1;
    out[0] = sealedKind;
    writeU64(out + 1, seal.sent);
    uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
    writeU64(nonce + 4, seal.sent);
    unsigned long long sealed = 0;
    // The 9 header bytes travel in the clear but are authenticated, so a changed kind or counter
    // fails to open. 10 plain bytes become 9 + 10 + 16 = 35.
    crypto_aead_chacha20poly1305_ietf_encrypt(out + 9, &sealed, plain, size, out, 9, nullptr, nonce,
                                              seal.sendKey);
    return 9 + static_cast<size_t>(sealed);
}

bool openDatagram(SealState& seal, const uint8_t* bytes, size_t size, uint8_t* plain,
                  size_t& plainSize) {
    if (bytes == nullptr || size < sealOverhead || bytes[0] != sealedKind) {
        seal.refused += 1;
        return false;
    }
    const uint64_t counter = readU64(bytes + 1);
    // Counters start at 1; one at or below the window's floor, or seen in it, is a replay.
    const bool newer = counter > seal.highest;
    const uint64_t age = newer ? 0 : seal.highest - counter;
    // With highest at 100, counter 37 has age 63 and may still open once, while 36 has age 64 and
    // is refused. A replay must be caught here, since its tag would still be valid.
    if (counter == 0 || (!newer && (age >= windowSize || ((seal.seenBits >> age) & 1) != 0))) {
        seal.refused += 1;
        return false;
    }
    uint8_t nonce[crypto_aead_chacha20poly1305_ietf_NPUBBYTES] = {};
    writeU64(nonce + 4, counter);
    unsigned long long opened = 0;
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain, &opened, nullptr, bytes + 9, size - 9,
                                                  bytes, 9, nonce, seal.receiveKey) != 0) {
        seal.refused += 1;
        return false;
    }
    // Only a datagram that opened moves the window: a forged counter cannot push it on.
    if (newer) {
        const uint64_t shift = counter - seal.highest;
        // Going from highest 5 to 8 shifts by 3, so the bit for 5 moves to place 3 and bit 0 then
        // marks 8. A shift of 64 or more is undefined in C++, hence the separate zero.
        seal.seenBits = shift >= windowSize ? 0 : seal.seenBits << shift;
        seal.seenBits |= 1;
        seal.highest = counter;
    } else {
        seal.seenBits |= uint64_t{1} << age;
    }
    plainSize = static_cast<size_t>(opened);
    return true;
}

void forgetSeal(SealState& seal) {
    // Wipes counters and window along with the keys, so deriveSealKeys must run again before
    // further use. Unlike a plain memset, sodium_memzero is not optimised away.
    sodium_memzero(&seal, sizeof seal);
}
