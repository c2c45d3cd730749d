// A waiting host's door, against what a stranger (or an unlucky friend) does to it: a silent
// connect, a lone hello, a joiner that leaves while connecting, a wrong code, every place taken,
// a late comer once the game has its players. After each, a real joiner with the right code
// gets in within seconds. The host is the game's own; the joiners are the transport and the
// handshake, as a joining game uses them, on 127.0.0.1.
#include "net/network_game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/handshake.h"
#include "platform/transport.h"
#include "platform/transport_enet.h"
#include "tests/support/program_start.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Joiner {
    platform::Transport* transport = nullptr;
    Handshake handshake{};
    bool sendsHello = true;
};

class NetworkDoor : public ::testing::Test {
  protected:
    uint16_t port = 0;
    std::string code;
    std::vector<Joiner*> joiners;
    Clock::time_point start = Clock::now();

    void SetUp() override {
        ASSERT_TRUE(startSecurity());
        resetToProgramStart();
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(hostNetworkGame(0));
        const std::string line = ::testing::internal::GetCapturedStdout();
        // "lightcycle --join ADDRESS:PORT --code CODE"
        const size_t colon = line.find(':');
        const size_t codeAt = line.find("--code ");
        ASSERT_NE(colon, std::string::npos);
        ASSERT_NE(codeAt, std::string::npos);
        port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
        code = line.substr(codeAt + 7, 16);
    }
    void TearDown() override {
        for (Joiner* j : joiners) {
            platform::closeTransport(j->transport);
            delete j;
        }
        ::testing::internal::CaptureStdout();
        leaveNetworkGame(nullptr);
        ::testing::internal::GetCapturedStdout();
        resetToProgramStart();
    }

    Joiner& connect(const std::string& withCode, bool sendsHello = true) {
        auto* j = new Joiner{};
        joiners.push_back(j);
        j->transport = platform::connectEnet("127.0.0.1", port, nullptr);
        EXPECT_NE(j->transport, nullptr);
        char normal[joinCodeSymbols + 1];
        EXPECT_TRUE(readJoinCode(withCode.c_str(), normal));
        startHandshake(j->handshake, Role::joiner, normal, networkBuildIdentity(), GameSettings{});
        j->sendsHello = sendsHello;
        return *j;
    }

    // The host's passes and every joiner's, 5 ms apart, for at most seconds or until done says.
    template <typename Done> bool run(double seconds, Done done) {
        const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
        while (Clock::now() < until) {
            double dt = 0;
            ::testing::internal::CaptureStdout();
            advanceNetworkGame(dt);
            ::testing::internal::GetCapturedStdout();
            for (Joiner* j : joiners) {
                if (j->transport == nullptr) {
                    continue;
                }
                if (j->sendsHello) {
                    runHandshake(j->handshake, j->transport, secondsSince(start));
                } else {
                    platform::transportState(j->transport); // connected, and says nothing
                }
            }
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A friend with the right code joins now: in, and playing, within a few seconds.
    void aRealJoinSucceeds() {
        Joiner& friendly = connect(code);
        const Clock::time_point began = Clock::now();
        ASSERT_TRUE(run(5.0,
                        [&] {
                            return friendly.handshake.step == HandshakeStep::done &&
                                   networkStep() == NetworkStep::playing;
                        }))
            << "the joiner is at " << static_cast<int>(friendly.handshake.step);
        EXPECT_LT(secondsSince(began), 2.0);
    }

    static bool ended(const Joiner& j) {
        return j.handshake.step == HandshakeStep::failed ||
               platform::transportState(j.transport) == platform::TransportState::closed;
    }
};

std::string otherCode(const std::string& code) {
    std::string other = code;
    other[0] = other[0] == 'A' ? 'B' : 'A';
    return other;
}

} // namespace

TEST_F(NetworkDoor, ASilentConnectHoldsNoPlaceAndIsLetGoAfterTheDeadline) {
    Joiner& silent = connect(code, false);
    ASSERT_TRUE(run(1.0, [&] {
        return platform::transportState(silent.transport) == platform::TransportState::connected;
    }));
    aRealJoinSucceeds();
}

TEST_F(NetworkDoor, ASilentConnectIsLetGoWithinAFewSeconds) {
    Joiner& silent = connect(code, false);
    EXPECT_TRUE(run(7.0, [&] { return ended(silent); })) << "its place held past the deadline";
    aRealJoinSucceeds();
}

TEST_F(NetworkDoor, ALoneHelloOrAJoinerThatLeavesHoldsNothing) {
    // A hello and no proof: a joiner whose code never goes out.
    Joiner& lone = connect(code, false);
    ASSERT_TRUE(run(1.0, [&] {
        return platform::transportState(lone.transport) == platform::TransportState::connected;
    }));
    uint8_t hello[maxHelloSize];
    const size_t helloSize = writeHello(HelloKind::joinerHello, networkBuildIdentity(),
                                        lone.handshake.keys.publicKey, hello);
    ASSERT_TRUE(platform::sendReliable(lone.transport, hello, helloSize));
    // The same code, leaving while it connects: its window closed.
    Joiner& leaving = connect(code);
    ASSERT_TRUE(run(1.0, [&] { return leaving.handshake.helloSent == 1; }));
    platform::closeTransport(leaving.transport);
    leaving.transport = nullptr;
    aRealJoinSucceeds();
}

TEST_F(NetworkDoor, AWrongCodeIsToldSoAndTheRightOneRightBehindItGetsIn) {
    Joiner& wrong = connect(otherCode(code));
    ASSERT_TRUE(run(3.0, [&] { return wrong.handshake.step == HandshakeStep::failed; }));
    EXPECT_EQ(wrong.handshake.why, Refusal::wrongCode);
    // A second guess, then at once the friend: the guess waits for its answer, the friend not.
    Joiner& again = connect(otherCode(code));
    aRealJoinSucceeds();
    EXPECT_TRUE(run(3.0, [&] { return ended(again); }));
    if (again.handshake.step == HandshakeStep::failed) {
        EXPECT_EQ(again.handshake.why, Refusal::gameFull)
            << "the game began before its answer was due";
    }
}

TEST_F(NetworkDoor, EveryPlaceTakenTellsTheNextOneTheHostIsBusy) {
    for (size_t k = 0; k < platform::maxJoinAttempts; ++k) {
        connect(code, false);
    }
    ASSERT_TRUE(run(2.0, [&] {
        for (const Joiner* j : joiners) {
            if (platform::transportState(j->transport) != platform::TransportState::connected) {
                return false;
            }
        }
        return true;
    }));
    Joiner& turnedAway = connect(code);
    ASSERT_TRUE(run(3.0, [&] { return turnedAway.handshake.step == HandshakeStep::failed; }));
    EXPECT_EQ(turnedAway.handshake.why, Refusal::busy);
    // The silent ones go at their deadline; then a friend gets in.
    ASSERT_TRUE(run(7.0, [&] {
        for (size_t k = 0; k < platform::maxJoinAttempts; ++k) {
            if (!ended(*joiners[k])) {
                return false;
            }
        }
        return true;
    }));
    aRealJoinSucceeds();
}

TEST_F(NetworkDoor, AMachineThatComesOnceTheGameHasItsPlayersIsToldSo) {
    aRealJoinSucceeds();
    Joiner& third = connect(code);
    ASSERT_TRUE(run(3.0, [&] { return third.handshake.step == HandshakeStep::failed; }));
    EXPECT_EQ(third.handshake.why, Refusal::gameFull);
    EXPECT_EQ(networkStep(), NetworkStep::playing);
}
