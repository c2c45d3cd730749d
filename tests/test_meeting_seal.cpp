// The meeting point's names and seals: what the broker sees reveals neither the code nor a key,
// and a note opens only for its own code and direction, unchanged and fresh.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "net/meeting_seal.h"

namespace {

using net::MeetingKeys;
using net::MeetingNote;
using net::MeetingOpen;
using net::MeetingSender;

constexpr const char* code = "K7QM2XPD9TJHW";
constexpr int64_t sent = 1'800'000'000'000;

MeetingNote sampleNote() {
    MeetingNote note;
    for (size_t i = 0; i < note.offerId.size(); ++i) {
        note.offerId[i] = static_cast<uint8_t>(i * 7);
    }
    note.sentMs = sent;
    note.lifetimeS = 60;
    note.blob = "a=ice-ufrag:abcd\na=candidate:1 1 UDP 2015363327 10.1.0.2 40000 typ host\n";
    return note;
}

MeetingOpen openAt(const MeetingKeys& keys, MeetingSender from, const std::vector<uint8_t>& sealed,
                   int64_t now, MeetingNote* out = nullptr) {
    MeetingNote opened;
    const MeetingOpen result =
        openMeetingNote(keys, from, sealed.data(), sealed.size(), now, opened);
    if (out != nullptr) {
        *out = opened;
    }
    return result;
}

TEST(MeetingNames, TheTopicIsAHashOfTheWholeCodeAndGivesNoKey) {
    const MeetingKeys keys = net::deriveMeetingKeys(code);
    ASSERT_EQ(keys.topic.size(), std::string("lightcycle/").size() + 64);
    EXPECT_EQ(keys.topic.rfind("lightcycle/", 0), 0u);
    for (char c : keys.topic.substr(11)) {
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c)) << c;
    }
    // No run of the code's symbols, in either case, shows in the topic.
    std::string lower = code;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(c));
    }
    for (size_t i = 0; i + 3 <= lower.size(); ++i) {
        EXPECT_EQ(keys.topic.find(lower.substr(i, 3)), std::string::npos) << lower.substr(i, 3);
    }
    EXPECT_EQ(net::deriveMeetingKeys(code).topic, keys.topic) << "the same code meets alike";
    // Every symbol of the code counts: the last one changed, and the first, give other names
    // and other keys.
    std::set<std::string> topics = {keys.topic};
    for (const char* other : {"K7QM2XPD9TJHX", "L7QM2XPD9TJHW", "K7QM2XPD9TJH"}) {
        const MeetingKeys theirs = net::deriveMeetingKeys(other);
        topics.insert(theirs.topic);
        EXPECT_NE(theirs.hostKey, keys.hostKey);
    }
    EXPECT_EQ(topics.size(), 4u);
    // The two directions' keys differ from each other and from the topic's hash.
    EXPECT_NE(keys.hostKey, keys.joinerKey);
    EXPECT_EQ(keys.topic.find(std::string(keys.hostKey.begin(), keys.hostKey.end())),
              std::string::npos);
}

TEST(MeetingSeal, ANoteOpensOnlyForItsCodeAndDirection) {
    const MeetingKeys keys = net::deriveMeetingKeys(code);
    const std::vector<uint8_t> sealed = sealMeetingNote(keys, MeetingSender::host, sampleNote());
    ASSERT_FALSE(sealed.empty());
    MeetingNote opened;
    ASSERT_EQ(openAt(keys, MeetingSender::host, sealed, sent + 1000, &opened), MeetingOpen::ok);
    EXPECT_EQ(opened.blob, sampleNote().blob);
    EXPECT_EQ(opened.offerId, sampleNote().offerId);
    EXPECT_EQ(opened.sentMs, sent);
    EXPECT_EQ(opened.lifetimeS, 60u);
    // The plain blob is nowhere in what the broker carries.
    const std::string carried(sealed.begin(), sealed.end());
    EXPECT_EQ(carried.find("candidate"), std::string::npos);

    EXPECT_EQ(openAt(keys, MeetingSender::joiner, sealed, sent), MeetingOpen::notAuthentic)
        << "a host's note passed for the joiner's answer";
    EXPECT_EQ(openAt(net::deriveMeetingKeys("K7QM2XPD9TJHX"), MeetingSender::host, sealed, sent),
              MeetingOpen::notAuthentic);
    // Two seals of one note differ (a fresh nonce), and both open.
    const std::vector<uint8_t> again = sealMeetingNote(keys, MeetingSender::host, sampleNote());
    EXPECT_NE(again, sealed);
    EXPECT_EQ(openAt(keys, MeetingSender::host, again, sent), MeetingOpen::ok);
}

TEST(MeetingSeal, EveryChangedByteAndEveryCutIsRefused) {
    const MeetingKeys keys = net::deriveMeetingKeys(code);
    const std::vector<uint8_t> sealed = sealMeetingNote(keys, MeetingSender::joiner, sampleNote());
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::vector<uint8_t> changed = sealed;
        changed[i] ^= 0x20;
        ASSERT_EQ(openAt(keys, MeetingSender::joiner, changed, sent), MeetingOpen::notAuthentic)
            << "byte " << i;
        const std::vector<uint8_t> cut(sealed.begin(), sealed.begin() + static_cast<long>(i));
        ASSERT_EQ(openAt(keys, MeetingSender::joiner, cut, sent), MeetingOpen::notAuthentic)
            << "cut at " << i;
    }
    std::vector<uint8_t> longer = sealed;
    longer.push_back(0);
    EXPECT_EQ(openAt(keys, MeetingSender::joiner, longer, sent), MeetingOpen::notAuthentic);
    MeetingNote none;
    EXPECT_EQ(openMeetingNote(keys, MeetingSender::joiner, nullptr, 0, sent, none),
              MeetingOpen::notAuthentic);
}

TEST(MeetingSeal, StaleFutureAndOversizeNotesAreRefused) {
    const MeetingKeys keys = net::deriveMeetingKeys(code);
    const std::vector<uint8_t> sealed = sealMeetingNote(keys, MeetingSender::host, sampleNote());
    struct Case {
        int64_t now;
        MeetingOpen expected;
    };
    const Case cases[] = {
        {sent, MeetingOpen::ok},
        {sent + 60'000, MeetingOpen::ok},      // the last moment of its minute
        {sent + 60'001, MeetingOpen::expired}, // past it
        {sent + 10LL * 24 * 3600 * 1000, MeetingOpen::expired},
        {sent - net::meetingClockSkewMs, MeetingOpen::ok}, // a sender's clock a minute ahead
        {sent - net::meetingClockSkewMs - 1, MeetingOpen::expired},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openAt(keys, MeetingSender::host, sealed, c.now), c.expected) << c.now - sent;
    }
    // Too large to be a note: refused before any work on it.
    const std::vector<uint8_t> huge(64 * 1024, 0xaa);
    EXPECT_EQ(openAt(keys, MeetingSender::host, huge, sent), MeetingOpen::oversize);
    // And none is sealed out of bounds.
    MeetingNote big = sampleNote();
    big.blob.assign(net::maxMeetingBlob + 1, 'x');
    EXPECT_TRUE(sealMeetingNote(keys, MeetingSender::host, big).empty());
    big.blob.assign(net::maxMeetingBlob, 'x');
    const std::vector<uint8_t> largest = sealMeetingNote(keys, MeetingSender::host, big);
    EXPECT_EQ(openAt(keys, MeetingSender::host, largest, sent), MeetingOpen::ok);
    MeetingNote forever = sampleNote();
    forever.lifetimeS = net::maxMeetingLifetimeS + 1;
    EXPECT_TRUE(sealMeetingNote(keys, MeetingSender::host, forever).empty());
}

} // namespace
