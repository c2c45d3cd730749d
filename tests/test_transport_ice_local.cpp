// Two ICE endpoints in one process, on this machine's own addresses: what the transport promises
// above libnice. Reliable messages in order exactly once beside datagrams, the size bound, the
// round trip, a close heard at once, and the other side's text taken only when it is one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/transport_ice.h"

namespace {

using platform::TransportState;
using Clock = std::chrono::steady_clock;

// Compared character for character with the error openIce reports, so a change of wording there
// turns the skips below into failures.
constexpr const char* noAddress = "no address to gather candidates from";

// Plain pointers that free nothing. Null stands for an endpoint that was not opened or is already
// closed, and runUntil passes over it.
struct Pair {
    platform::Transport* host = nullptr;
    platform::Transport* joiner = nullptr;
};

// Runs both endpoints' frames until the condition holds or the time is up.
template <typename Condition>
bool runUntil(Pair& pair, Condition condition, int boundMs,
              std::vector<std::string>* hostGot = nullptr,
              std::vector<std::string>* joinerGot = nullptr) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    uint8_t buffer[platform::maxDatagramSize];
    // The condition runs before the clock is read and before anything is received. Work placed in
    // it, such as a send, is done once a round, and it sees the messages gathered in earlier
    // rounds.
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        for (auto [endpoint, got] :
             {std::pair{pair.host, hostGot}, std::pair{pair.joiner, joinerGot}}) {
            size_t size;
            // Each endpoint is emptied every round, a size of 0 ending the loop. Without a list to
            // keep them, messages are taken and dropped.
            while (endpoint != nullptr &&
                   (size = platform::receiveDatagram(endpoint, buffer, sizeof buffer)) > 0) {
                if (got != nullptr) {
                    got->emplace_back(reinterpret_cast<const char*>(buffer), size);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class IceOnThisMachine : public testing::Test {
  protected:
    void SetUp() override {
        platform::IceSettings hostSettings, joinerSettings;
        // ICE wants one controlling agent, which settles the pair to use, so the flag is set on
        // one side only.
        joinerSettings.controlling = true;
        const char* error = nullptr;
        pair_.host = platform::openIce(hostSettings, &error);
        pair_.joiner = platform::openIce(joinerSettings, &error);
        if (pair_.host == nullptr && std::string(error) == noAddress) {
            GTEST_SKIP() << "skip: this machine has no address to gather candidates from";
        }
        ASSERT_NE(pair_.host, nullptr) << error;
        ASSERT_NE(pair_.joiner, nullptr) << error;
        std::string hostText, joinerText;
        // Gathering goes on in the background, and an empty text means it is not finished. A text
        // once received is kept and not asked for again.
        ASSERT_TRUE(runUntil(
            pair_,
            [&] {
                if (hostText.empty()) {
                    hostText = platform::iceLocalCandidates(pair_.host);
                }
                if (joinerText.empty()) {
                    joinerText = platform::iceLocalCandidates(pair_.joiner);
                }
                return !hostText.empty() && !joinerText.empty();
            },
            5'000));
        EXPECT_EQ(platform::transportState(pair_.host), TransportState::connecting);
        const uint8_t early[1] = {1};
        EXPECT_FALSE(platform::sendDatagram(pair_.joiner, early, 1)) << "sent before connected";
        // The texts are crossed: each endpoint takes the candidates the other one gathered.
        ASSERT_TRUE(platform::setIceRemoteCandidates(pair_.host, joinerText));
        ASSERT_TRUE(platform::setIceRemoteCandidates(pair_.joiner, hostText));
        EXPECT_FALSE(platform::setIceRemoteCandidates(pair_.joiner, hostText)) << "taken twice";
        ASSERT_TRUE(runUntil(
            pair_,
            [&] {
                return platform::transportState(pair_.host) == TransportState::connected &&
                       platform::transportState(pair_.joiner) == TransportState::connected;
            },
            10'000));
    }
    // GoogleTest runs this after a skip or a failed assertion in SetUp too, so closeTransport has
    // to accept null here.
    void TearDown() override {
        platform::closeTransport(pair_.host);
        platform::closeTransport(pair_.joiner);
    }
    Pair pair_;
};

TEST_F(IceOnThisMachine, ReliableMessagesComeInOrderOnceBesideDatagrams) {
    EXPECT_EQ(platform::icePath(pair_.joiner), platform::IcePath::direct);
    constexpr int reliableCount = 200; // beyond the 64 that may be on the way at once
    int reliableSent = 0, datagramsSent = 0;
    std::vector<std::string> hostGot;
    bool refusedOnce = false;
    ASSERT_TRUE(runUntil(
        pair_,
        [&] {
            // Sends until the transport refuses. The count grows only on success, so if r64 is
            // refused, reliableSent stays 64 and the next round offers r64 again.
            while (reliableSent < reliableCount) {
                const std::string text = "r" + std::to_string(reliableSent);
                if (!platform::sendReliable(
                        pair_.joiner, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
                    refusedOnce = true;
                    break;
                }
                ++reliableSent;
            }
            const uint8_t datagram[3] = {'d', 'x', 'y'};
            datagramsSent += platform::sendDatagram(pair_.joiner, datagram, 3) ? 1 : 0;
            int reliableGot = 0;
            // The first byte tells the two kinds apart: 'r' for reliable, 'd' for datagrams. Only
            // the reliable ones are waited for, as a datagram may be lost.
            for (const std::string& message : hostGot) {
                reliableGot += message[0] == 'r' ? 1 : 0;
            }
            return reliableGot == reliableCount;
        },
        10'000, &hostGot));
    EXPECT_TRUE(refusedOnce) << "more than 64 unacknowledged were taken";
    int next = 0, datagrams = 0;
    for (const std::string& message : hostGot) {
        // Order, loss and repetition are all caught by one counter: a second r5 would be compared
        // with r6, and a missing r5 would put r6 against r5.
        if (message[0] == 'r') {
            EXPECT_EQ(message, "r" + std::to_string(next));
            ++next;
        } else {
            EXPECT_EQ(message, "dxy");
            ++datagrams;
        }
    }
    EXPECT_EQ(next, reliableCount);
    EXPECT_GT(datagrams, 0);
    EXPECT_LE(datagrams, datagramsSent);
}

TEST_F(IceOnThisMachine, TheLargestDatagramGoesWholeAndALargerOneNot) {
    std::vector<uint8_t> largest(platform::maxDatagramSize, 0x5a);
    largest[0] = 'L';
    // The length given is one more than the vector holds, so the refusal must come from the size
    // alone, before the bytes are read.
    EXPECT_FALSE(platform::sendDatagram(pair_.host, largest.data(), largest.size() + 1));
    std::vector<std::string> joinerGot;
    // Sent anew each round because a single datagram may be lost; several copies can therefore
    // arrive, and the first is checked.
    ASSERT_TRUE(runUntil(
        pair_,
        [&] {
            platform::sendDatagram(pair_.host, largest.data(), largest.size());
            return !joinerGot.empty();
        },
        3'000, nullptr, &joinerGot));
    EXPECT_EQ(joinerGot[0], std::string(largest.begin(), largest.end()));
    // A buffer too small drops the message whole, never a part of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform::sendDatagram(pair_.host, largest.data(), largest.size());
    uint8_t small[16];
    size_t got = 0;
    // Meant to run out its 300 ms, so the result is ignored. The condition comes before runUntil's
    // own receiving, which lets the 16-byte buffer meet a waiting message first; got must stay 0.
    runUntil(
        pair_,
        [&] {
            got = platform::receiveDatagram(pair_.joiner, small, sizeof small);
            return got > 0;
        },
        300);
    EXPECT_EQ(got, 0u);
}

TEST_F(IceOnThisMachine, TheRoundTripIsMeasuredAndACloseIsHeardAtOnce) {
    // A negative round trip means that none has been measured yet.
    ASSERT_TRUE(runUntil(
        pair_, [&] { return platform::transportRoundTripMs(pair_.joiner) >= 0; }, 3'000));
    EXPECT_LT(platform::transportRoundTripMs(pair_.joiner), 100);
    platform::closeTransport(pair_.joiner);
    // Cleared because the endpoint is gone: runUntil would otherwise receive from it and TearDown
    // would close it a second time.
    pair_.joiner = nullptr;
    const Clock::time_point closed = Clock::now();
    // The wait is longer than the 500 ms allowed below, so a late close is told apart from one
    // never heard.
    ASSERT_TRUE(runUntil(
        pair_, [&] { return platform::transportState(pair_.host) == TransportState::closed; },
        3'000));
    EXPECT_LT(Clock::now() - closed, std::chrono::milliseconds(500)) << "not heard at once";
    const uint8_t byte[1] = {1};
    EXPECT_FALSE(platform::sendDatagram(pair_.host, byte, 1));
}

TEST(IceCandidates, TextThatIsNotCandidatesIsRefused) {
    const char* error = nullptr;
    platform::Transport* endpoint = platform::openIce({}, &error);
    if (endpoint == nullptr && std::string(error) == noAddress) {
        GTEST_SKIP() << "skip: this machine has no address to gather candidates from";
    }
    ASSERT_NE(endpoint, nullptr) << error;
    // The fourth text needs its explicit length of 40: built from the literal alone, it would end
    // at the zero byte after 38 characters and lose what the case is about. The last one has the
    // form of a candidate line, but with an unknown protocol and type.
    const std::string cases[] = {
        "",
        "hello",
        std::string(5000, 'a'),
        std::string("m=application 0 ICE/SDP\na=ice-ufrag:ab\0cd\n", 40),
        "m=application 9 ICE/SDP\nc=IN IP4 0.0.0.0\na=candidate:1 1 XYZ 1 10.0.0.1 9 typ what\n",
    };
    // One endpoint takes all the cases in turn, so the checks after the loop also show that no
    // refusal changed its state or gave it a path.
    for (const std::string& text : cases) {
        EXPECT_FALSE(platform::setIceRemoteCandidates(endpoint, text)) << text.substr(0, 60);
    }
    EXPECT_EQ(platform::transportState(endpoint), TransportState::connecting);
    EXPECT_EQ(platform::icePath(endpoint), platform::IcePath::none);
    platform::closeTransport(endpoint);
    EXPECT_FALSE(platform::setIceRemoteCandidates(nullptr, "x"));
    EXPECT_EQ(platform::iceLocalCandidates(nullptr), "");
}

} // namespace
