// The handshake of a network game over the scripted link: two builds that agree and hold the
// same code are let in with the host's settings and sealed keys that open each other's
// datagrams; a wrong code, another protocol or another build is refused with the reason and
// the host's version; wrong codes are answered once a second, honest hellos at once.
#include "net/handshake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/transport.h"
#include "platform/transport_control.h"

namespace {

BuildIdentity identity(uint64_t fingerprint = 42, const char* version = "1.0 (abc)",
                       uint16_t protocol = networkProtocol) {
    BuildIdentity id{};
    id.protocol = protocol;
    id.fingerprint = fingerprint;
    std::snprintf(id.version, sizeof id.version, "%s", version);
    return id;
}

struct Link {
    platform::Transport* host = nullptr;
    platform::Transport* joiner = nullptr;
    Link() {
        platform::LinkConditions c;
        c.delayMs = 20;
        EXPECT_TRUE(platform::openScriptedLink(c, c, 9, host, joiner));
    }
    ~Link() {
        platform::closeTransport(host);
        platform::closeTransport(joiner);
    }
};

// Both sides step every 10 ms of link time until neither is waiting, or two seconds pass.
void shake(Link& link, Handshake& host, Handshake& joiner, double& now) {
    for (int k = 0; k < 200; ++k) {
        platform::advanceScriptedLinks(0.01);
        now += 0.01;
        runHandshake(joiner, link.joiner, now);
        runHandshake(host, link.host, now);
        const bool joinerEnded =
            joiner.step == HandshakeStep::done || joiner.step == HandshakeStep::failed;
        if (joinerEnded && host.step != HandshakeStep::proving) {
            return;
        }
    }
}

char normal(const char* code, char (&out)[joinCodeSymbols + 1]) {
    EXPECT_TRUE(readJoinCode(code, out));
    return out[0];
}

class HandshakeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startSecurity()); }
};

} // namespace

TEST_F(HandshakeTest, TheSameBuildAndCodeAreLetInWithTheHostsSettings) {
    Link link;
    char code[joinCodeSymbols + 1];
    normal("K7QM-2XPD-9TJH-W", code);
    Handshake host{}, joiner{};
    startHandshake(host, Role::host, code, identity(), GameSettings{10, 3});
    startHandshake(joiner, Role::joiner, code, identity(), GameSettings{});
    double now = 0;
    shake(link, host, joiner, now);
    ASSERT_EQ(joiner.step, HandshakeStep::done);
    ASSERT_EQ(host.step, HandshakeStep::done);
    EXPECT_EQ(joiner.settings.pointsToWin, 10);
    EXPECT_EQ(joiner.settings.inputDelay, 3);

    // The keys of both sides open each other's datagrams.
    const uint8_t text[] = {1, 2, 3};
    uint8_t sealed[sizeof text + sealOverhead];
    uint8_t plain[sizeof sealed];
    size_t size = 0;
    EXPECT_TRUE(
        openDatagram(host.seal, sealed, sealDatagram(joiner.seal, text, 3, sealed), plain, size));
    EXPECT_TRUE(
        openDatagram(joiner.seal, sealed, sealDatagram(host.seal, text, 3, sealed), plain, size));
}

TEST_F(HandshakeTest, WhoIsNotLetInIsToldWhyAndWhichVersionTheHostRuns) {
    struct Case {
        const char* name;
        const char* joinerCode;
        BuildIdentity joinerId;
        Refusal why;
    };
    const Case cases[] = {
        {"a wrong code", "K7QM-2XPD-9TJH-X", identity(), Refusal::wrongCode},
        {"another protocol", "K7QM-2XPD-9TJH-W", identity(42, "1.0 (abc)", networkProtocol + 1),
         Refusal::otherProtocol},
        {"another version", "K7QM-2XPD-9TJH-W", identity(42, "1.1 (def)"), Refusal::otherBuild},
        {"rules that step otherwise", "K7QM-2XPD-9TJH-W", identity(43), Refusal::otherBuild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        char hostCode[joinCodeSymbols + 1], joinerCode[joinCodeSymbols + 1];
        normal("K7QM-2XPD-9TJH-W", hostCode);
        normal(c.joinerCode, joinerCode);
        Handshake host{}, joiner{};
        startHandshake(host, Role::host, hostCode, identity(), GameSettings{5, 2});
        startHandshake(joiner, Role::joiner, joinerCode, c.joinerId, GameSettings{});
        double now = 10;
        shake(link, host, joiner, now);
        ASSERT_EQ(joiner.step, HandshakeStep::failed);
        EXPECT_EQ(joiner.why, c.why);
        EXPECT_STREQ(joiner.peer.version, "1.0 (abc)") << "the host's version, to be named";
        EXPECT_NE(host.step, HandshakeStep::done);
        EXPECT_EQ(host.dropPeer, 1) << "the refused joiner's connection is let go";
    }
}

// Guessers who come one after another, each on a connection of its own, are answered a wrong
// code a second at most between them; an honest joiner right behind them is answered at once.
TEST_F(HandshakeTest, WrongCodesAreAnsweredOnceASecondAndAnHonestHelloAtOnce) {
    char hostCode[joinCodeSymbols + 1], guess[joinCodeSymbols + 1];
    normal("K7QM-2XPD-9TJH-W", hostCode);
    normal("AAAA-AAAA-AAAA-A", guess);
    WrongCodePace pace{};
    constexpr int guessers = 20;
    static Link links[guessers + 1];
    static Handshake hosts[guessers + 1], joiners[guessers + 1];
    for (int k = 0; k <= guessers; ++k) {
        startHandshake(hosts[k], Role::host, hostCode, identity(), GameSettings{5, 2});
        hosts[k].pace = &pace;
        startHandshake(joiners[k], Role::joiner, k < guessers ? guess : hostCode, identity(),
                       GameSettings{});
    }
    // A new guesser every 0.1 s for two seconds, then the honest joiner; 10 ms steps.
    double now = 100;
    int answered = 0;
    double honestIn = -1;
    for (int step = 0; step < 400 && honestIn < 0; ++step) {
        platform::advanceScriptedLinks(0.01);
        now += 0.01;
        const int arrived = std::min(step / 10, guessers);
        for (int k = 0; k <= arrived; ++k) {
            runHandshake(joiners[k], links[k].joiner, now);
            runHandshake(hosts[k], links[k].host, now);
        }
        answered = 0;
        for (int k = 0; k < guessers; ++k) {
            answered += joiners[k].step == HandshakeStep::failed ? 1 : 0;
        }
        if (step == 209) {
            EXPECT_LE(answered, 3) << "two seconds of guesses: a wrong code a second at most";
            EXPECT_GE(answered, 1);
        }
        if (arrived == guessers && joiners[guessers].step == HandshakeStep::done) {
            honestIn = now - (100 + 2.0);
        }
    }
    EXPECT_EQ(pace.wrongCodes, static_cast<uint32_t>(guessers));
    ASSERT_GE(honestIn, 0) << "the right code gets in";
    EXPECT_LT(honestIn, 0.3) << "without waiting behind the guessers' answers";
    for (int k = 0; k < guessers; ++k) {
        EXPECT_NE(hosts[k].step, HandshakeStep::done);
    }
}
