// What keeps a network game to the two people who agreed on it: the join code the host shows,
// the keys both sides derive from a fresh key exchange and that code, and the seal on every
// datagram after the handshake. The code never crosses the wire: a side without it derives
// other keys, and its first sealed datagram does not open. Whatever arrives is untrusted:
// every reader checks lengths and fields and refuses the datagram whole.
#pragma once
#include <cstddef>
#include <cstdint>

// A code for people: 13 symbols of 32 (65 random bits), in groups of four, from an alphabet
// without look-alikes (no I, L, O or U), e.g. "K7QM-2XPD-9TJH-W".
constexpr int joinCodeSymbols = 13;
constexpr size_t joinCodeTextSize = joinCodeSymbols + 3 + 1; // three dashes and the end

bool startSecurity(); // once, before any other call here; false when no random source works
void makeJoinCode(char (&text)[joinCodeTextSize]);
// The code as typed or pasted, its case, dashes and blanks forgiven, and O, I and L read as the
// digits they look like; false for anything but 13 symbols. normal gets the bare symbols.
bool readJoinCode(const char* typed, char (&normal)[joinCodeSymbols + 1]);

// What each side says of itself in the handshake, in the clear: none of it is secret.
struct BuildIdentity {
    uint16_t protocol;    // the messages' layout
    uint64_t fingerprint; // the rules' fingerprint: two builds that step them alike
    char version[32];     // the game's version, for a person to read when the two differ
};

constexpr size_t publicKeySize = 32;
constexpr size_t secretKeySize = 32;
constexpr size_t sealKeySize = 32;
constexpr size_t sealOverhead = 1 + 8 + 16; // kind, counter, tag
constexpr size_t maxHelloSize = 1 + 2 + 8 + 32 + publicKeySize;

struct KeyPair {
    uint8_t publicKey[publicKeySize];
    uint8_t secretKey[secretKeySize];
};
void makeKeyPair(KeyPair& pair); // fresh for every handshake

// The joiner's hello and the host's answer to it have the same shape: the side's identity and
// its public key.
enum class HelloKind : uint8_t { joinerHello = 0x10, hostHello = 0x11 };
size_t writeHello(HelloKind kind, const BuildIdentity& identity, const uint8_t* publicKey,
                  uint8_t* out);
bool readHello(HelloKind kind, const uint8_t* bytes, size_t size, BuildIdentity& identity,
               uint8_t* publicKey);

// The host's answer when the joiner is not let in, in the clear: why, and the host's identity.
// busy: every place at the host's door is taken by other joiners for now.
enum class Refusal : uint8_t {
    otherProtocol = 1,
    otherBuild = 2,
    wrongCode = 3,
    gameFull = 4,
    busy = 5,
};
constexpr uint8_t refusalKind = 0x12; // its first byte, after the two hellos'
constexpr size_t maxRefusalSize = 1 + 1 + 2 + 8 + 32;
size_t writeRefusal(Refusal why, const BuildIdentity& host, uint8_t* out);
bool readRefusal(const uint8_t* bytes, size_t size, Refusal& why, BuildIdentity& host);

// One direction's key and counter, and the other's key with its window of counters seen.
struct SealState {
    uint8_t sendKey[sealKeySize];
    uint8_t receiveKey[sealKeySize];
    uint64_t sent;     // the counter of the last datagram sealed
    uint64_t highest;  // the highest counter opened
    uint64_t seenBits; // bit k: counter highest - k was opened
    uint64_t refused;  // datagrams that were altered, replayed, too old or not sealed at all
};

enum class Role { host, joiner };
// Both sides' keys from the key exchange and the code; false when the other's key is unusable.
bool deriveSealKeys(Role role, const KeyPair& own, const uint8_t* peerPublicKey,
                    const char (&normalCode)[joinCodeSymbols + 1], SealState& seal);
// plain sealed into out (size + sealOverhead bytes) under the next counter; its size.
size_t sealDatagram(SealState& seal, const uint8_t* plain, size_t size, uint8_t* out);
// The plain bytes of a sealed datagram into plain (at least size - sealOverhead); false, and
// counted, for one that does not open, was opened before or is older than the window.
bool openDatagram(SealState& seal, const uint8_t* bytes, size_t size, uint8_t* plain,
                  size_t& plainSize);
void forgetSeal(SealState& seal); // the keys wiped
