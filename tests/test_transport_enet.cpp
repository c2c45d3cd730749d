// The ENet transport on 127.0.0.1: a host and its joiners in one process, and through
// lightcycle-relay for delay, jitter and loss. Every wait is bounded, for a hang, not a speed.
#include "platform/transport.h"
#include "platform/transport_enet.h"
#include "support/relay_process.h"
#include "support/udp_socket.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::Transport;
using platform::TransportState;
using Clock = std::chrono::steady_clock;

constexpr uint8_t datagramKind = 1;
constexpr uint8_t reliableKind = 2;

// A message: its kind, its number, then bytes that follow from the number, so that a cut or
// mixed-up one shows.
std::vector<uint8_t> message(uint8_t kind, uint32_t number, size_t size = 24) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) {
        bytes[i] = static_cast<uint8_t>(number * 7 + i * 13);
    }
    bytes[0] = kind;
    std::memcpy(bytes.data() + 1, &number, 4);
    return bytes;
}

bool send(Transport* from, uint8_t kind, uint32_t number, size_t size = 24) {
    const std::vector<uint8_t> bytes = message(kind, number, size);
    return kind == reliableKind ? platform::sendReliable(from, bytes.data(), bytes.size())
                                : platform::sendDatagram(from, bytes.data(), bytes.size());
}

struct Inbox {
    std::vector<uint32_t> datagrams, reliable; // numbers, in the order they came
    std::vector<size_t> sizes;
    size_t strangers = 0; // anything that is not a whole message of ours
};

void drain(Transport* at, Inbox& inbox) {
    std::array<uint8_t, platform::maxDatagramSize> buffer{};
    while (size_t size = platform::receiveDatagram(at, buffer.data(), buffer.size())) {
        uint32_t number = 0;
        if (size >= 5) {
            std::memcpy(&number, buffer.data() + 1, 4);
        }
        const std::vector<uint8_t> got(buffer.begin(), buffer.begin() + size);
        if (size < 5 || got != message(buffer[0], number, size)) {
            inbox.strangers++;
        } else if (buffer[0] == reliableKind) {
            inbox.reliable.push_back(number);
        } else if (buffer[0] == datagramKind) {
            inbox.datagrams.push_back(number);
        } else {
            inbox.strangers++;
        }
        inbox.sizes.push_back(size);
    }
}

// Services every endpoint (each state query does) until done, or false after the bound.
bool serviceUntil(std::initializer_list<Transport*> ends, const std::function<bool()>& done,
                  double seconds = 10) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    for (;;) {
        for (Transport* end : ends) {
            platform::transportState(end);
        }
        if (done()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool is(Transport* end, TransportState state) {
    return platform::transportState(end) == state;
}

std::vector<uint32_t> upTo(uint32_t count) {
    std::vector<uint32_t> numbers(count);
    for (uint32_t i = 0; i < count; i++) {
        numbers[i] = i;
    }
    return numbers;
}

// Endpoints a test opened, closed when it ends however it ends.
struct Endpoints {
    std::vector<Transport*> open;
    ~Endpoints() {
        for (Transport* end : open) {
            platform::closeTransport(end);
        }
    }
    Transport* keep(Transport* end) {
        open.push_back(end);
        return end;
    }
    void close(Transport*& end) {
        std::erase(open, end);
        platform::closeTransport(end);
        end = nullptr;
    }
};

Transport* listen(Endpoints& ends) {
    const char* error = nullptr;
    Transport* host = ends.keep(platform::listenEnet(0, &error));
    EXPECT_NE(host, nullptr) << error;
    return host;
}

Transport* join(Endpoints& ends, uint16_t port) {
    const char* error = nullptr;
    Transport* joiner = ends.keep(platform::connectEnet("127.0.0.1", port, &error));
    EXPECT_NE(joiner, nullptr) << error;
    return joiner;
}

// A host and a joiner, connected.
struct Pair {
    Endpoints ends;
    Transport* host = nullptr;
    Transport* joiner = nullptr;
    bool connect(uint16_t joinAt = 0) {
        host = listen(ends);
        if (host == nullptr) {
            return false;
        }
        joiner = join(ends, joinAt != 0 ? joinAt : platform::enetPort(host));
        return joiner != nullptr && serviceUntil({host, joiner}, [&] {
                   return is(host, TransportState::connected) &&
                          is(joiner, TransportState::connected);
               });
    }
};

TEST(EnetTransport, AHostAndAJoinerConnectAndCarryBothKinds) {
    Endpoints ends;
    Transport* host = listen(ends);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(platform::enetPort(host), 0);
    EXPECT_EQ(platform::transportState(host), TransportState::connecting);
    Transport* joiner = join(ends, platform::enetPort(host));
    ASSERT_NE(joiner, nullptr);
    EXPECT_EQ(platform::transportState(joiner), TransportState::connecting); // no answer yet
    EXPECT_EQ(platform::transportRoundTripMs(joiner), -1);
    EXPECT_FALSE(send(joiner, datagramKind, 0));
    EXPECT_FALSE(send(joiner, reliableKind, 0));
    ASSERT_TRUE(serviceUntil({host, joiner}, [&] {
        return is(host, TransportState::connected) && is(joiner, TransportState::connected);
    }));

    // Both kinds both ways, of every size up to the largest, interleaved.
    constexpr uint32_t count = 60;
    for (uint32_t number = 0; number < count; number++) {
        const size_t size = 5 + number * 97 % (platform::maxDatagramSize - 4);
        for (Transport* from : {host, joiner}) {
            ASSERT_TRUE(send(from, datagramKind, number, size));
            ASSERT_TRUE(send(from, reliableKind, number, size));
        }
    }
    Inbox atHost, atJoiner;
    ASSERT_TRUE(serviceUntil({host, joiner}, [&] {
        drain(host, atHost);
        drain(joiner, atJoiner);
        return atHost.reliable.size() + atHost.datagrams.size() >= 2 * count &&
               atJoiner.reliable.size() + atJoiner.datagrams.size() >= 2 * count;
    }));
    for (const Inbox* inbox : {&atHost, &atJoiner}) {
        EXPECT_EQ(inbox->reliable, upTo(count));  // in order, once each
        EXPECT_EQ(inbox->datagrams, upTo(count)); // loopback loses none
        EXPECT_EQ(inbox->strangers, 0u);
    }
    for (Transport* end : {host, joiner}) {
        EXPECT_GE(platform::transportRoundTripMs(end), 0);
    }
}

TEST(EnetTransport, FurtherJoinersAreRefusedAndTheFirstKeepsItsConnection) {
    Pair pair;
    ASSERT_TRUE(pair.connect());
    const uint16_t port = platform::enetPort(pair.host);
    Transport* second = join(pair.ends, port);
    ASSERT_TRUE(serviceUntil({pair.host, pair.joiner, second},
                             [&] { return is(second, TransportState::closed); }));
    Inbox atSecond;
    drain(second, atSecond);
    EXPECT_TRUE(atSecond.reliable.empty() && atSecond.datagrams.empty());
    EXPECT_EQ(platform::transportState(pair.host), TransportState::connected);
    EXPECT_EQ(platform::transportState(pair.joiner), TransportState::connected);
    ASSERT_TRUE(send(pair.host, reliableKind, 7));
    Inbox atJoiner;
    ASSERT_TRUE(serviceUntil({pair.host, pair.joiner}, [&] {
        drain(pair.joiner, atJoiner);
        return !atJoiner.reliable.empty();
    }));
    EXPECT_EQ(atJoiner.reliable, std::vector<uint32_t>{7});

    // Once the peer has gone, the host is done: a later joiner is refused as well.
    pair.ends.close(pair.joiner);
    ASSERT_TRUE(serviceUntil({pair.host}, [&] { return is(pair.host, TransportState::closed); }));
    Transport* third = join(pair.ends, port);
    ASSERT_TRUE(
        serviceUntil({pair.host, third}, [&] { return is(third, TransportState::closed); }));
}

TEST(EnetTransport, ClosingOneSideClosesTheOther) {
    for (bool hostLeaves : {false, true}) {
        SCOPED_TRACE(hostLeaves ? "the host leaves" : "the joiner leaves");
        Pair pair;
        ASSERT_TRUE(pair.connect());
        Transport*& leaving = hostLeaves ? pair.host : pair.joiner;
        Transport* staying = hostLeaves ? pair.joiner : pair.host;
        pair.ends.close(leaving);
        // Well inside the 5 s of silence that would close it anyway: it was told.
        EXPECT_TRUE(serviceUntil(
            {staying}, [&] { return is(staying, TransportState::closed); }, 3));
        EXPECT_FALSE(send(staying, datagramKind, 1));
        EXPECT_FALSE(send(staying, reliableKind, 1));
        EXPECT_EQ(platform::transportRoundTripMs(staying), -1);
    }
}

TEST(EnetTransport, MessagesThatCannotGoAreRefused) {
    Pair pair;
    ASSERT_TRUE(pair.connect());
    const std::vector<uint8_t> largest(platform::maxDatagramSize, datagramKind);
    const std::vector<uint8_t> tooLarge(platform::maxDatagramSize + 1, datagramKind);
    for (bool reliable : {false, true}) {
        auto sendBytes = reliable ? platform::sendReliable : platform::sendDatagram;
        EXPECT_FALSE(sendBytes(pair.joiner, tooLarge.data(), tooLarge.size()));
        EXPECT_FALSE(sendBytes(pair.joiner, largest.data(), 0));
        EXPECT_FALSE(sendBytes(pair.joiner, nullptr, 4));
        EXPECT_TRUE(sendBytes(pair.joiner, largest.data(), largest.size()));
    }
    ASSERT_TRUE(send(pair.joiner, reliableKind, 3, 30));
    // A buffer too small drops the message whole; the next one that fits comes whole.
    std::array<uint8_t, platform::maxDatagramSize> buffer{};
    std::vector<size_t> sizes;
    ASSERT_TRUE(serviceUntil({pair.host, pair.joiner}, [&] {
        while (size_t size = platform::receiveDatagram(pair.host, buffer.data(), 100)) {
            sizes.push_back(size);
        }
        return !sizes.empty();
    }));
    EXPECT_EQ(sizes, std::vector<size_t>{30});
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 30),
              message(reliableKind, 3, 30));

    // Reliable messages the peer has not acknowledged are bounded: with the host not serviced,
    // none is, and a send past the bound is refused until they are.
    int accepted = 0;
    while (accepted < 1000 && send(pair.joiner, reliableKind, 100 + accepted)) {
        accepted++;
    }
    EXPECT_GT(accepted, 8);
    EXPECT_LT(accepted, 1000);
    Inbox atHost;
    ASSERT_TRUE(serviceUntil({pair.host, pair.joiner}, [&] {
        drain(pair.host, atHost);
        return send(pair.joiner, reliableKind, 100 + accepted);
    }));
    EXPECT_EQ(platform::transportState(pair.joiner), TransportState::connected);
}

TEST(EnetTransport, ARoundOfReadsEndsHoweverMuchHasCome) {
    Pair pair;
    ASSERT_TRUE(pair.connect());
    constexpr uint32_t count = 300; // more than one round takes, few enough for the socket
    for (uint32_t number = 0; number < count; number++) {
        ASSERT_TRUE(send(pair.joiner, datagramKind, number));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // all of them in the socket
    std::vector<size_t> rounds;
    Inbox atHost;
    while (atHost.datagrams.size() < count && rounds.size() < 100) {
        const size_t before = atHost.datagrams.size();
        drain(pair.host, atHost);
        rounds.push_back(atHost.datagrams.size() - before);
    }
    EXPECT_EQ(rounds.front(), 256u) << "a round stops at what waits to be read";
    EXPECT_EQ(atHost.datagrams, upTo(count)); // the rest waited for the next rounds
}

// Random bytes of every length, some with ENet's connect header, some too long for its buffer.
std::vector<uint8_t> strangeDatagram(std::mt19937& random) {
    std::uniform_int_distribution<int> byte(0, 255), length(0, 1400), shape(0, 19);
    const int kind = shape(random);
    std::vector<uint8_t> bytes(kind == 0 ? 5000 : length(random));
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(byte(random));
    }
    if (kind == 1 && bytes.size() >= 4) {
        bytes[0] = 0x0F; // no peer yet, as a connect request says
        bytes[1] = 0xFF;
        bytes[4 % bytes.size()] = 0x82; // an acknowledged connect command
    }
    return bytes;
}

TEST(EnetTransport, AFloodOfStrangeDatagramsDisturbsNothing) {
    Pair pair;
    ASSERT_TRUE(pair.connect());
    UdpSocket stranger;
    std::mt19937 random(5);
    const uint16_t targets[] = {platform::enetPort(pair.host), platform::enetPort(pair.joiner)};
    Inbox atHost, atJoiner;
    constexpr uint32_t rounds = 200;
    for (uint32_t round = 0; round < rounds; round++) {
        for (int i = 0; i < 100; i++) {
            stranger.sendTo(targets[i % 2], strangeDatagram(random));
        }
        for (Transport* from : {pair.host, pair.joiner}) {
            ASSERT_TRUE(send(from, datagramKind, round));
            ASSERT_TRUE(send(from, reliableKind, round));
        }
        drain(pair.host, atHost);
        drain(pair.joiner, atJoiner);
    }
    ASSERT_TRUE(serviceUntil({pair.host, pair.joiner}, [&] {
        drain(pair.host, atHost);
        drain(pair.joiner, atJoiner);
        return atHost.reliable.size() >= rounds && atJoiner.reliable.size() >= rounds;
    }));
    for (Transport* end : {pair.host, pair.joiner}) {
        EXPECT_EQ(platform::transportState(end), TransportState::connected);
    }
    for (const Inbox* inbox : {&atHost, &atJoiner}) {
        EXPECT_EQ(inbox->reliable, upTo(rounds));
        EXPECT_EQ(inbox->datagrams, upTo(rounds));
        EXPECT_EQ(inbox->strangers, 0u);
    }
}

// Through a relay at the conditions given: each side sends a datagram every 5 ms (as inputs
// go) and a reliable message every 20 ms, for two seconds.
struct RelayedRun {
    Inbox atHost, atJoiner;
    int roundTripMs[2] = {-1, -1}; // host's, joiner's
};

constexpr uint32_t relayedDatagrams = 400;
constexpr uint32_t relayedReliable = relayedDatagrams / 4;

void runThroughRelay(const std::vector<std::string>& conditions, RelayedRun& run) {
    Endpoints ends;
    Transport* host = listen(ends);
    ASSERT_NE(host, nullptr);
    std::vector<std::string> options = conditions;
    options.insert(options.end(), {"--seconds", "120"});
    RelayProcess relay(platform::enetPort(host), options);
    ASSERT_NE(relay.port(), 0);
    Transport* joiner = join(ends, relay.port());
    ASSERT_TRUE(serviceUntil({host, joiner}, [&] {
        return is(host, TransportState::connected) && is(joiner, TransportState::connected);
    }));
    const auto start = Clock::now();
    for (uint32_t number = 0; number < relayedDatagrams; number++) {
        while (Clock::now() < start + std::chrono::milliseconds(5 * number)) {
            platform::transportState(host);
            platform::transportState(joiner);
            drain(host, run.atHost);
            drain(joiner, run.atJoiner);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (Transport* from : {host, joiner}) {
            ASSERT_TRUE(send(from, datagramKind, number));
            if (number % 4 == 0) {
                ASSERT_TRUE(send(from, reliableKind, number / 4));
            }
        }
    }
    ASSERT_TRUE(serviceUntil(
        {host, joiner},
        [&] {
            drain(host, run.atHost);
            drain(joiner, run.atJoiner);
            return run.atHost.reliable.size() >= relayedReliable &&
                   run.atJoiner.reliable.size() >= relayedReliable;
        },
        30));
    // The last datagrams are a delay behind.
    serviceUntil(
        {host, joiner}, [] { return false; }, 0.5);
    drain(host, run.atHost);
    drain(joiner, run.atJoiner);
    run.roundTripMs[0] = platform::transportRoundTripMs(host);
    run.roundTripMs[1] = platform::transportRoundTripMs(joiner);
    EXPECT_EQ(platform::transportState(host), TransportState::connected);
    EXPECT_EQ(platform::transportState(joiner), TransportState::connected);
}

TEST(EnetTransport, ThroughARelay) {
    struct Case {
        const char* name;
        std::vector<std::string> conditions;
        double leastDatagrams; // the share of datagrams that must arrive
    };
    const Case cases[] = {
        {"50 ms each way", {"--delay", "50", "--seed", "1"}, 1.0},
        // A round trip that jumps (a tenth held back 200 ms more) is what makes ENet's
        // throttle drop datagrams unless it is told not to.
        {"50 ms, a tenth 200 ms later",
         {"--delay", "50", "--reorder", "0.1", "--reorder-hold", "200", "--seed", "2"},
         1.0},
        {"50 ms and 10% loss", {"--delay", "50", "--loss", "0.1", "--seed", "3"}, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RelayedRun run;
        runThroughRelay(c.conditions, run);
        for (const Inbox* inbox : {&run.atHost, &run.atJoiner}) {
            EXPECT_EQ(inbox->reliable, upTo(relayedReliable)); // in order, once each
            EXPECT_GE(inbox->datagrams.size(), c.leastDatagrams * relayedDatagrams);
            EXPECT_LE(inbox->datagrams.size(), relayedDatagrams); // no copy got through
            EXPECT_EQ(inbox->strangers, 0u);
        }
        if (c.conditions.size() == 4) { // the delay alone: the round trip is both ways of it
            for (int roundTrip : run.roundTripMs) {
                EXPECT_GE(roundTrip, 95);
                EXPECT_LE(roundTrip, 150);
            }
        }
    }
}

// A game's way through a burst of loss: inputs every 16 ms and no other message, as in play, 10%
// loss and then 3.5 s in which nothing gets through either way. ENet's only reliable message
// then is its ping, whose resends back off while the way is shut; with its own 5 s timeout ENet
// gave up a connection whose inputs were flowing again. The game's silence limit, which counts
// every datagram, decides instead.
TEST(EnetTransport, AGameOutlivesABurstOfLossShorterThanItsSilenceLimit) {
    Endpoints ends;
    Transport* host = listen(ends);
    ASSERT_NE(host, nullptr);
    RelayProcess relay(platform::enetPort(host), {"--delay", "50", "--loss", "0.1", "--outage",
                                                  "2:5.5", "--seed", "5", "--seconds", "60"});
    ASSERT_NE(relay.port(), 0);
    const auto opened = Clock::now();
    Transport* joiner = join(ends, relay.port());
    ASSERT_TRUE(serviceUntil({host, joiner}, [&] {
        return is(host, TransportState::connected) && is(joiner, TransportState::connected);
    }));
    Inbox atHost, atJoiner;
    uint32_t number = 0;
    while (Clock::now() < opened + std::chrono::seconds(9)) {
        for (Transport* from : {host, joiner}) {
            ASSERT_TRUE(send(from, datagramKind, number));
        }
        number++;
        const auto next = Clock::now() + std::chrono::milliseconds(16);
        while (Clock::now() < next) {
            drain(host, atHost);
            drain(joiner, atJoiner);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(platform::transportState(host), TransportState::connected) << number;
        ASSERT_EQ(platform::transportState(joiner), TransportState::connected) << number;
    }
    for (const Inbox* inbox : {&atHost, &atJoiner}) {
        EXPECT_GT(inbox->datagrams.size(), number / 2);
    }
}

TEST(EnetTransport, SilenceClosesTheConnectionAfterAboutFiveSeconds) {
    // The peer falls silent: the relay between them (50 ms each way) stops.
    {
        Endpoints ends;
        Transport* host = listen(ends);
        ASSERT_NE(host, nullptr);
        RelayProcess relay(platform::enetPort(host), {"--delay", "50", "--seconds", "120"});
        ASSERT_NE(relay.port(), 0);
        Transport* joiner = join(ends, relay.port());
        ASSERT_TRUE(serviceUntil({host, joiner}, [&] {
            return is(host, TransportState::connected) && is(joiner, TransportState::connected);
        }));
        serviceUntil(
            {host, joiner}, [] { return false; }, 0.5); // a few pings answered
        relay.kill();
        const auto silent = Clock::now();
        // Not before: a short silence is the session's to ride out.
        EXPECT_FALSE(serviceUntil(
            {host, joiner},
            [&] { return is(host, TransportState::closed) || is(joiner, TransportState::closed); },
            3));
        EXPECT_TRUE(serviceUntil(
            {host, joiner},
            [&] { return is(host, TransportState::closed) && is(joiner, TransportState::closed); },
            10));
        const double seconds = std::chrono::duration<double>(Clock::now() - silent).count();
        EXPECT_LT(seconds, 7) << "ENet left to itself backs off past 8 s at this round trip";
    }
    // Nobody answers the request: a port that is bound but never read.
    {
        UdpSocket deaf;
        Endpoints ends;
        Transport* joiner = join(ends, deaf.port());
        ASSERT_NE(joiner, nullptr);
        const auto asked = Clock::now();
        EXPECT_FALSE(serviceUntil(
            {joiner}, [&] { return is(joiner, TransportState::closed); }, 3));
        EXPECT_TRUE(serviceUntil(
            {joiner}, [&] { return is(joiner, TransportState::closed); }, 10));
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - asked).count(), 7);
    }
}

TEST(EnetTransport, OpeningCanFail) {
    const char* error = nullptr;
    const char* const badHosts[] = {nullptr, "",          "localhost", "::1",
                                    "1.2.3", "1.2.3.4.5", "0.0.0.0",   "255.255.255.255"};
    for (const char* host : badHosts) {
        error = nullptr;
        EXPECT_EQ(platform::connectEnet(host, 7777, &error), nullptr) << (host ? host : "null");
        EXPECT_NE(error, nullptr);
    }
    EXPECT_EQ(platform::connectEnet("127.0.0.1", 0, nullptr), nullptr); // no error is fine
    Endpoints ends;
    Transport* host = listen(ends);
    ASSERT_NE(host, nullptr);
    error = nullptr;
    EXPECT_EQ(platform::listenEnet(platform::enetPort(host), &error), nullptr); // in use
    EXPECT_NE(error, nullptr);
    EXPECT_EQ(platform::enetPort(nullptr), 0);
}

} // namespace
