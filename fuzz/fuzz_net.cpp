// Any datagram from the network: every reader of the game's messages (inputs, hellos,
// refusals, sealed datagrams, join codes) takes it whole and writes it back the same, or refuses
// it; and a session that is sent it keeps playing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/messages.h"
#include "net/secure.h"
#include "net/session.h"
#include "platform/transport.h"
#include "platform/transport_control.h"

namespace {

platform::Transport* ends[2] = {nullptr, nullptr};
NetSession session;

void fail() {
    std::abort();
}

// A key of the given byte, the same on every run.
SealState fixedSeal() {
    SealState s{};
    std::memset(s.sendKey, 0x11, sizeof s.sendKey);
    std::memset(s.receiveKey, 0x11, sizeof s.receiveKey);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!startSecurity()) {
        fail();
    }
    platform::LinkConditions quiet;
    platform::openScriptedLink(quiet, quiet, 1, ends[0], ends[1]);
    startSession(session, ends[0], 0, defaultInputDelay, 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputMessage m;
    if (decodeInputMessage(data, size, m)) {
        uint8_t again[maxInputMessageSize];
        if (encodeInputMessage(m, again) != size || std::memcmp(again, data, size) != 0) {
            fail();
        }
    }
    BuildIdentity id{};
    uint8_t key[publicKeySize];
    for (HelloKind kind : {HelloKind::joinerHello, HelloKind::hostHello}) {
        if (readHello(kind, data, size, id, key)) {
            uint8_t again[maxHelloSize];
            if (writeHello(kind, id, key, again) != size || std::memcmp(again, data, size) != 0) {
                fail();
            }
        }
    }
    Refusal why{};
    if (readRefusal(data, size, why, id)) {
        uint8_t again[maxRefusalSize];
        if (writeRefusal(why, id, again) != size || std::memcmp(again, data, size) != 0) {
            fail();
        }
    }
    SealState seal = fixedSeal();
    std::vector<uint8_t> plain(size + 1);
    size_t plainSize = 0;
    if (openDatagram(seal, data, size, plain.data(), plainSize) &&
        plainSize + sealOverhead != size) {
        fail();
    }
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char normal[joinCodeSymbols + 1];
    readJoinCode(text.data(), normal);

    // The session takes it as the other machine's datagram, then plays a frame on.
    platform::sendDatagram(ends[1], data, size);
    platform::advanceScriptedLinks(0.01);
    runSessionFrame(session, 0.01, TickInput{0, 0, 1});
    if (session.tick < 0 || session.queue.remoteKnown > session.tick + sessionInputs) {
        fail();
    }
    return 0;
}
