// lightcycle-relay, spoken to over plain UDP sockets on loopback.
#include "support/relay_process.h"
#include "support/udp_socket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A datagram says its number and when it was sent, on this process's clock.
std::vector<uint8_t> stamped(uint32_t number) {
    // Twelve bytes in all: the number in bytes 0 to 3, the clock reading in 4 to 11. Both are in
    // this machine's own byte order, which is enough because the same process writes and reads
    // them.
    std::vector<uint8_t> bytes(12);
    const int64_t sent = Clock::now().time_since_epoch().count();
    std::memcpy(bytes.data(), &number, 4);
    std::memcpy(bytes.data() + 4, &sent, 8);
    return bytes;
}

// The bytes must hold at least the four of the number; nothing here checks it.
uint32_t numberOf(const std::vector<uint8_t>& bytes) {
    uint32_t number = 0;
    std::memcpy(&number, bytes.data(), 4);
    return number;
}

// The clock's ticks are taken as nanoseconds, so a difference of 40,000,000 gives 40.0. The
// reading sits at offset 4, where an int64_t may be misaligned, hence the copy instead of a cast.
double msSinceSent(const std::vector<uint8_t>& bytes) {
    int64_t sent = 0;
    std::memcpy(&sent, bytes.data() + 4, 8);
    return static_cast<double>(Clock::now().time_since_epoch().count() - sent) / 1e6;
}

// The two lists grow together: entry i of both belongs to the same datagram.
struct Received {
    std::vector<uint32_t> numbers; // in the order they came
    std::vector<double> lateMs;    // since each was sent
};

// Takes what comes at socket until it has been quiet for quietMs (at most boundMs in all).
void receiveUntilQuiet(UdpSocket& socket, Received& into, int quietMs, int boundMs = 20'000) {
    std::vector<uint8_t> bytes;
    uint16_t from = 0;
    // The bound is looked at only between two receives, so a call can overrun it by one quietMs.
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    while (Clock::now() < deadline && socket.receive(bytes, from, quietMs)) {
        // A datagram of another size is not recorded, yet it still counts as traffic and starts
        // the quiet wait anew.
        if (bytes.size() == 12) {
            into.numbers.push_back(numberOf(bytes));
            into.lateMs.push_back(msSinceSent(bytes));
        }
    }
}

// Sends count stamped datagrams from client to the relay a millisecond apart, taking what has
// reached target in between, so that no socket's buffer ever fills.
Received sendThrough(const RelayProcess& relay, UdpSocket& client, UdpSocket& target,
                     uint32_t count) {
    Received received;
    for (uint32_t number = 0; number < count; number++) {
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return one.
        EXPECT_TRUE(client.sendTo(relay.port(), stamped(number)));
        receiveUntilQuiet(target, received, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Half a second of silence ends the count. It must stay longer than the relay may hold a
    // datagram, or the last ones would be taken for lost; the tests that come through here ask for
    // holds of tens of milliseconds.
    receiveUntilQuiet(target, received, 500);
    return received;
}

// Equal neighbours and gaps pass: 1, 1, 3 is in order, 1, 3, 2 is not.
bool inOrder(const std::vector<uint32_t>& numbers) {
    return std::is_sorted(numbers.begin(), numbers.end());
}

// The relay's own count of what reached it from the clients, from its report.
uint64_t receivedByTheRelay(const std::string& report) {
    // The digits right after the mark are read up to the first other character. A report without
    // the mark gives 0, which fails the caller's comparison instead of throwing.
    const std::string mark = "to the target: ";
    const size_t at = report.find(mark);
    return at == std::string::npos ? 0 : std::stoull(report.substr(at + mark.size()));
}

TEST(Relay, ForwardsBothWaysNeverSoonerThanItsDelay) {
    UdpSocket target, client;
    RelayProcess relay(target.port(), {"--delay", "40", "--seconds", "60"});
    // Port 0 means that no relay is running, and everything after it would only time out.
    ASSERT_NE(relay.port(), 0);
    constexpr uint32_t count = 100;
    Received there;
    std::vector<uint8_t> bytes;
    uint16_t from = 0;
    Received back;
    for (uint32_t number = 0; number < count; number++) {
        ASSERT_TRUE(client.sendTo(relay.port(), stamped(number)));
        // The target answers whoever spoke to it, which is the relay.
        while (target.receive(bytes, from, 0)) {
            there.numbers.push_back(numberOf(bytes));
            there.lateMs.push_back(msSinceSent(bytes));
            // The bytes go back unchanged, with the time the client first sent them, so what the
            // client measures covers both directions.
            EXPECT_TRUE(target.sendTo(from, bytes));
        }
        receiveUntilQuiet(client, back, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The delay keeps the last datagrams under way after the sending loop ends. Both sockets are
    // served in turn, with short waits, until every answer is back or the time is up.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (back.numbers.size() < count && Clock::now() < deadline) {
        while (target.receive(bytes, from, 1)) {
            there.numbers.push_back(numberOf(bytes));
            there.lateMs.push_back(msSinceSent(bytes));
            EXPECT_TRUE(target.sendTo(from, bytes));
        }
        receiveUntilQuiet(client, back, 1, 10);
    }
    std::vector<uint32_t> all(count);
    for (uint32_t number = 0; number < count; number++) {
        all[number] = number;
    }
    // Equality with 0 to 99 in sequence rules out loss, copies and reordering in one comparison.
    EXPECT_EQ(there.numbers, all);
    EXPECT_EQ(back.numbers, all);
    for (double late : there.lateMs) {
        EXPECT_GE(late, 40.0);
    }
    for (double late : back.lateMs) {
        // Two passes through the relay at 40 ms each.
        EXPECT_GE(late, 80.0);
    }
}

TEST(Relay, AnswersGoToTheClientThatSpokeLast) {
    UdpSocket target, first, second;
    RelayProcess relay(target.port(), {"--seconds", "60"});
    ASSERT_NE(relay.port(), 0);
    std::vector<uint8_t> bytes;
    uint16_t from = 0;
    // The order matters: the second client speaks after the first has had its answer, so the relay
    // has to change the client it sends to.
    for (UdpSocket* speaker : {&first, &second}) {
        ASSERT_TRUE(speaker->sendTo(relay.port(), stamped(1)));
        ASSERT_TRUE(target.receive(bytes, from, 10'000));
        // The answer is numbered 2 and the question 1, so a question sent back by mistake would
        // not pass for the answer.
        ASSERT_TRUE(target.sendTo(from, stamped(2)));
        ASSERT_TRUE(speaker->receive(bytes, from, 10'000));
        EXPECT_EQ(numberOf(bytes), 2u);
        // The client sees the relay's port as the sender, not the target's.
        EXPECT_EQ(from, relay.port());
    }
    EXPECT_FALSE(first.receive(bytes, from, 200)); // the answer to the second went to it alone
}

// Kept outside the test because the lambda below captures nothing, and EXPECT_EQ takes its
// arguments by reference, which a local constant would need a capture for.
constexpr uint32_t fatesCount = 1000;

TEST(Relay, LossAndCopiesFollowTheSeed) {
    constexpr uint32_t count = fatesCount;
    // How many times each number arrived, under a seed.
    auto fates = [](const char* seed) {
        UdpSocket target, client;
        // Jitter may change the order of arrival, but only the number of arrivals is counted, so
        // it must not alter the result.
        RelayProcess relay(target.port(), {"--loss", "0.3", "--duplicate", "0.2", "--jitter", "5",
                                           "--seed", seed, "--seconds", "60"});
        std::vector<int> times(fatesCount);
        EXPECT_NE(relay.port(), 0);
        if (relay.port() == 0) {
            return times;
        }
        Received received = sendThrough(relay, client, target, fatesCount);
        std::string report;
        EXPECT_EQ(relay.stop(&report), 0);
        // Checked before the fates are compared: a datagram that never reached the relay would
        // look like one the relay chose to lose.
        EXPECT_EQ(receivedByTheRelay(report), fatesCount)
            << "the system dropped some on the way in";
        for (uint32_t number : received.numbers) {
            // at() throws on a number that was never sent instead of writing past the end.
            times.at(number)++;
        }
        return times;
    };
    const std::vector<int> first = fates("7");
    EXPECT_EQ(fates("7"), first);
    EXPECT_NE(fates("8"), first);
    std::map<int, int> howOften; // how many numbers arrived 0, 1 and 2 times
    for (int times : first) {
        howOften[times]++;
    }
    // Exactly the keys 0, 1 and 2, so no number came three times. This has to come before the
    // lines below, as reading a missing key with [] would add it.
    EXPECT_EQ(howOften.size(), 3u);
    EXPECT_NEAR(howOften[0] / static_cast<double>(count), 0.3, 0.06);
    // Copies are measured among the numbers that got through: with 300 lost and 140 doubled, 140 /
    // 700 is 0.2. The margin of 0.06 is about four standard deviations for these counts.
    EXPECT_NEAR(howOften[2] / static_cast<double>(count - howOften[0]), 0.2, 0.06);
}

TEST(Relay, JitterAndReorderingBreakTheOrderAndNothingElseDoes) {
    struct Case {
        std::vector<std::string> options;
        bool keepsOrder;
    };
    // Datagrams leave a millisecond apart, so a spread of 20 ms or a hold of 30 ms is ample for
    // later ones to overtake; a constant delay gives them no chance to.
    const Case cases[] = {
        {{"--delay", "10"}, true},
        {{"--delay", "10", "--jitter", "20"}, false},
        {{"--delay", "10", "--reorder", "0.2", "--reorder-hold", "30"}, false},
    };
    for (const Case& c : cases) {
        // The number of option words, 2, 4 or 6, tells the cases apart in a failure.
        SCOPED_TRACE(c.options.size());
        UdpSocket target, client;
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--seconds", "60"});
        RelayProcess relay(target.port(), options);
        ASSERT_NE(relay.port(), 0);
        Received received = sendThrough(relay, client, target, 300);
        EXPECT_EQ(received.numbers.size(), 300u);
        EXPECT_EQ(inOrder(received.numbers), c.keepsOrder);
        // Jitter and holding back may only add to the delay, never cut it short.
        for (double late : received.lateMs) {
            EXPECT_GE(late, 10.0);
        }
    }
}

TEST(Relay, StopsByItselfAfterItsSeconds) {
    UdpSocket target;
    RelayProcess relay(target.port(), {"--seconds", "0.5"});
    ASSERT_NE(relay.port(), 0);
    std::string report;
    EXPECT_EQ(relay.wait(20, &report), 0); // ended by itself: wait kills it otherwise
    // Nobody spoke to the relay, yet it must still write its report, with a count of zero.
    EXPECT_NE(report.find("to the client: 0 received"), std::string::npos) << report;
}

TEST(Relay, ABadCommandLineIsRefused) {
    // Apart from the empty line, each row has a single fault, so a refusal can be traced to it.
    // "nan" has its own row because it compares false with every bound and can slip through a
    // range check.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--listen", "0"},
        {"--to", "127.0.0.1:9"},
        {"--listen", "0", "--to", "127.0.0.1"},
        {"--listen", "0", "--to", "127.0.0.1:0"},
        {"--listen", "70000", "--to", "127.0.0.1:9"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--loss", "1.5"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--delay", "-1"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--jitter", "nan"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--seconds", "0"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--seconds", "1e9"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--seed", "-3"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--delay"},
        {"--listen", "0", "--to", "127.0.0.1:9", "--speed", "2"},
    };
    for (const auto& arguments : cases) {
        std::string line;
        for (const std::string& word : arguments) {
            line += word + " ";
        }
        SCOPED_TRACE(line);
        // Here the arguments are the whole command line; no target port is passed beside them.
        RelayProcess relay(arguments);
        std::string errors;
        // Bad usage has an exit status of its own, 2, unlike the 0 of a normal end.
        EXPECT_EQ(relay.wait(20, &errors), 2);
        EXPECT_EQ(relay.port(), 0);
        EXPECT_NE(errors.find("usage:"), std::string::npos);
    }
}

} // namespace
