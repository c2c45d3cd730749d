// The join code, the keys and the seal of a network game: a code survives the ways people type
// it and nothing else reads as one; both sides that hold the code open each other's datagrams,
// a side without it opens none; an altered, replayed or too old datagram is refused and counted.
#include "net/secure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

class Security : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startSecurity()); }
};

struct Pair {
    SealState host{}, joiner{};
};

Pair sealedPair(const char* hostCode, const char* joinerCode) {
    KeyPair h{}, j{};
    makeKeyPair(h);
    makeKeyPair(j);
    char hc[joinCodeSymbols + 1], jc[joinCodeSymbols + 1];
    EXPECT_TRUE(readJoinCode(hostCode, hc));
    EXPECT_TRUE(readJoinCode(joinerCode, jc));
    Pair p;
    EXPECT_TRUE(deriveSealKeys(Role::host, h, j.publicKey, hc, p.host));
    EXPECT_TRUE(deriveSealKeys(Role::joiner, j, h.publicKey, jc, p.joiner));
    return p;
}

std::vector<uint8_t> seal(SealState& s, const std::string& text) {
    std::vector<uint8_t> out(text.size() + sealOverhead);
    out.resize(
        sealDatagram(s, reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data()));
    return out;
}

bool opens(SealState& s, const std::vector<uint8_t>& d, std::string* text = nullptr) {
    std::vector<uint8_t> plain(d.size() + 1);
    size_t size = 0;
    if (!openDatagram(s, d.data(), d.size(), plain.data(), size)) {
        return false;
    }
    if (text != nullptr) {
        text->assign(reinterpret_cast<const char*>(plain.data()), size);
    }
    return true;
}

} // namespace

TEST_F(Security, JoinCodesAreReadAsPeopleTypeThemAndNothingElse) {
    std::set<std::string> seen;
    for (int k = 0; k < 1000; ++k) {
        char text[joinCodeTextSize];
        makeJoinCode(text);
        ASSERT_EQ(std::strlen(text), 16u) << text;
        EXPECT_TRUE(text[4] == '-' && text[9] == '-' && text[14] == '-') << text;
        char normal[joinCodeSymbols + 1];
        ASSERT_TRUE(readJoinCode(text, normal)) << text;
        seen.insert(normal);
    }
    EXPECT_EQ(seen.size(), 1000u) << "65 random bits do not repeat in a thousand codes";

    struct Case {
        const char* typed;
        const char* normal; // null: refused
    };
    const Case cases[] = {
        {"K7QM-2XPD-9TJH-W", "K7QM2XPD9TJHW"},
        {"k7qm-2xpd-9tjh-w", "K7QM2XPD9TJHW"},
        {"K7QM2XPD9TJHW", "K7QM2XPD9TJHW"},
        {"  K7QM 2XPD 9TJH W\n", "K7QM2XPD9TJHW"},
        {"OOOO-IIII-LLLL-0", "0000111111110"},
        {"K7QM-2XPD-9TJH", nullptr},    // a group short
        {"K7QM-2XPD-9TJH-WW", nullptr}, // a symbol too many
        {"K7QM-2XPD-9TJH-U", nullptr},  // U is not in the alphabet
        {"K7QM-2XPD-9TJH-#", nullptr},  // nor is anything but letters and digits
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char normal[joinCodeSymbols + 1] = "untouched....";
        EXPECT_EQ(readJoinCode(c.typed, normal), c.normal != nullptr);
        if (c.normal != nullptr) {
            EXPECT_STREQ(normal, c.normal);
        } else {
            EXPECT_STREQ(normal, "untouched....") << "a refused code leaves the buffer alone";
        }
    }
    char normal[joinCodeSymbols + 1];
    EXPECT_FALSE(readJoinCode(nullptr, normal));
    const std::string endless = "K7QM" + std::string(100000, '-') + "2XPD9TJHW";
    EXPECT_FALSE(readJoinCode(endless.c_str(), normal)) << "a paste without end is no code";
}

TEST_F(Security, BothSidesWithTheCodeOpenEachOthersDatagramsAndNobodyElseDoes) {
    Pair p = sealedPair("K7QM-2XPD-9TJH-W", "k7qm2xpd9tjhw");
    std::string text;
    ASSERT_TRUE(opens(p.host, seal(p.joiner, "joiner's proof"), &text));
    EXPECT_EQ(text, "joiner's proof");
    ASSERT_TRUE(opens(p.joiner, seal(p.host, "host's answer"), &text));
    EXPECT_EQ(text, "host's answer");

    // One symbol off, wherever it is: the keys differ, and the joiner's first datagram does not
    // open.
    const std::string code = "K7QM2XPD9TJHW";
    for (size_t k = 0; k < code.size(); ++k) {
        std::string typo = code;
        typo[k] = typo[k] == 'A' ? 'B' : 'A';
        Pair wrong = sealedPair(code.c_str(), typo.c_str());
        EXPECT_FALSE(opens(wrong.host, seal(wrong.joiner, "joiner's proof"))) << typo;
        EXPECT_FALSE(opens(wrong.joiner, seal(wrong.host, "host's answer"))) << typo;
        EXPECT_EQ(wrong.host.refused, 1u);
    }

    // The keys of one handshake open nothing of another, even with the same code.
    Pair other = sealedPair("K7QM-2XPD-9TJH-W", "K7QM-2XPD-9TJH-W");
    EXPECT_FALSE(opens(other.host, seal(p.joiner, "from another game")));

    // A datagram goes under a counter and sealed: the text is not on the wire.
    const std::vector<uint8_t> d = seal(p.joiner, "a secret on the wire");
    const std::string wire(d.begin(), d.end());
    EXPECT_EQ(wire.find("secret"), std::string::npos);
}

TEST_F(Security, AlteredReplayedAndTooOldDatagramsAreRefusedAndCounted) {
    Pair p = sealedPair("AAAA-BBBB-CCCC-D", "AAAA-BBBB-CCCC-D");
    const std::vector<uint8_t> first = seal(p.joiner, "tick 1");
    ASSERT_TRUE(opens(p.host, first));
    EXPECT_FALSE(opens(p.host, first)) << "replayed";

    // Every byte matters: the kind, the counter, the sealed text and the tag.
    const std::vector<uint8_t> d = seal(p.joiner, "tick 2");
    for (size_t k = 0; k < d.size(); ++k) {
        std::vector<uint8_t> altered = d;
        altered[k] ^= 0x01;
        EXPECT_FALSE(opens(p.host, altered)) << "byte " << k << " changed";
    }
    EXPECT_FALSE(opens(p.host, std::vector<uint8_t>(d.begin(), d.end() - 1))) << "cut short";
    EXPECT_FALSE(opens(p.host, std::vector<uint8_t>(d.begin(), d.begin() + 8))) << "a stub";
    EXPECT_TRUE(opens(p.host, d)) << "the untouched one still opens after the forgeries";

    // Out of order within the window is fine; older than the window, or again, is not.
    std::vector<std::vector<uint8_t>> later;
    for (int k = 0; k < 70; ++k) {
        later.push_back(seal(p.joiner, "tick " + std::to_string(k + 3)));
    }
    EXPECT_TRUE(opens(p.host, later[69]));
    EXPECT_TRUE(opens(p.host, later[40])) << "29 behind";
    EXPECT_FALSE(opens(p.host, later[40])) << "again";
    EXPECT_FALSE(opens(p.host, later[2])) << "67 behind: older than the window";

    // A forged counter far ahead that does not open must not move the window on.
    std::vector<uint8_t> forged = seal(p.joiner, "tick far");
    forged[8] = 0x7f;
    forged.back() ^= 0x55;
    EXPECT_FALSE(opens(p.host, forged));
    EXPECT_TRUE(opens(p.host, later[60])) << "the window did not move";
    EXPECT_EQ(p.host.refused, 1u + d.size() + 2 + 1 + 1 + 1);
}

TEST_F(Security, HellosAndRefusalsReadBackAndRefuseWhatIsNotOne) {
    BuildIdentity id{.protocol = 3, .fingerprint = 0xFEEDFACE12345678ull, .version = "1.0 (ab12)"};
    KeyPair k{};
    makeKeyPair(k);
    uint8_t hello[maxHelloSize];
    ASSERT_EQ(writeHello(HelloKind::joinerHello, id, k.publicKey, hello), maxHelloSize);
    BuildIdentity back{};
    uint8_t key[publicKeySize];
    ASSERT_TRUE(readHello(HelloKind::joinerHello, hello, sizeof hello, back, key));
    EXPECT_EQ(back.fingerprint, id.fingerprint);
    EXPECT_STREQ(back.version, "1.0 (ab12)");
    EXPECT_EQ(std::memcmp(key, k.publicKey, publicKeySize), 0);
    EXPECT_FALSE(readHello(HelloKind::hostHello, hello, sizeof hello, back, key)) << "other kind";
    EXPECT_FALSE(readHello(HelloKind::joinerHello, hello, sizeof hello - 1, back, key));

    uint8_t unended[maxHelloSize];
    std::memcpy(unended, hello, sizeof hello);
    std::memset(unended + 11, 'x', 32); // a version that never ends
    EXPECT_FALSE(readHello(HelloKind::joinerHello, unended, sizeof unended, back, key));
    std::memcpy(unended, hello, sizeof hello);
    unended[12] = 0x07; // a bell in the version
    EXPECT_FALSE(readHello(HelloKind::joinerHello, unended, sizeof unended, back, key));

    uint8_t refusal[maxRefusalSize];
    ASSERT_EQ(writeRefusal(Refusal::otherBuild, id, refusal), maxRefusalSize);
    Refusal why{};
    ASSERT_TRUE(readRefusal(refusal, sizeof refusal, why, back));
    EXPECT_EQ(why, Refusal::otherBuild);
    refusal[1] = 9;
    EXPECT_FALSE(readRefusal(refusal, sizeof refusal, why, back)) << "an unknown reason";
}
