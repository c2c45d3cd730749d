// The parts of a network game's session one at a time: the guess for the other machine's input,
// which side of the two slows down, and the voices its cues sound. Each is also what the
// session-level tests (test_session) see, but a fault here shows its own name.
#include <gtest/gtest.h>

#include <vector>

#include "game/cues.h"
#include "net/heard_cues.h"
#include "net/input_queue.h"
#include "net/messages.h"
#include "net/time_sync.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

namespace {

InputMessage inputsFrom(uint32_t firstTick, std::vector<TickInput> inputs) {
    InputMessage m{};
    m.firstTick = firstTick;
    m.count = static_cast<uint8_t>(inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        m.inputs[k] = inputs[k];
    }
    return m;
}

} // namespace

// Holding a turn or being ready lasts: the guess for a tick not yet heard is the other's last
// real input, so a steady player never makes this side step again.
TEST(InputQueue, AGuessRepeatsTheOtherMachinesLastRealInput) {
    InputQueue q{};
    startInputQueue(q, 0, 2);
    const TickInput held{1, 0, 1};
    EXPECT_EQ(takeRemoteInputs(q, inputsFrom(3, {{0, 0, 1}, held}), 2), 0);
    ASSERT_EQ(q.remoteKnown, 4);

    for (int64_t t = 5; t <= 9; ++t) {
        TickInput both[2];
        inputsForTick(q, t, both);
        EXPECT_EQ(both[1], held) << "tick " << t;
    }
    // The real inputs were the guess for 5 and 6, then a release at 7: the first wrong one.
    EXPECT_EQ(takeRemoteInputs(q, inputsFrom(5, {held, held, {0, 0, 1}, {0, 0, 1}}), 9), 7);
    EXPECT_EQ(takeRemoteInputs(q, inputsFrom(9, {held}), 9), 0) << "tick 9's guess stood";
    EXPECT_EQ(q.remoteKnown, 9);
}

// The side ahead of the other leaves a tick out; the side behind never does, whatever the two
// messages' places.
TEST(TimeSync, OnlyTheSideAheadLeavesATickOut) {
    struct Case {
        const char* name;
        int64_t tick;     // ours
        int64_t peerTick; // theirs, as last heard
        int8_t peerAdvantage;
        bool skips;
    };
    const Case cases[] = {
        {"ten ticks ahead", 110, 100, -10, true},
        {"ten ticks behind", 100, 110, 10, false},
        {"level", 100, 100, 0, false},
        {"within the slack", 102, 100, -2, false},
        {"ahead, heard late", 130, 100, 20, true},
        {"behind, heard late", 100, 80, 40, false},
        {"nothing heard yet", 50, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeSync t{};
        takePeerPlace(t, static_cast<uint32_t>(c.peerTick), c.peerAdvantage);
        const DueTicks due = ticksDue(t, 0.05, c.tick);
        EXPECT_EQ(due.skipped, c.skips);
        EXPECT_EQ(due.count, c.skips ? 5 : 6) << "a twentieth of a second is six ticks";
    }
}

// Whatever the session decides is heard, each cue sounds on the voices the local game plays for
// the same moment, and one taken back stops them (or starts the engines it stopped).
TEST(HeardCues, EachCueSoundsTheLocalGamesVoices) {
    const SoundBank before = soundBank;
    // Distinct handles, so that one voice cannot pass for another.
    soundBank = SoundBank{{10, 11}, {12, 13}, {14, 15}, {16, 17}, 18};
    struct Case {
        const char* name;
        Cue cue;
        void (*local)();
    };
    const Case cases[] = {
        {"player 1's turn", {5, CueKind::turn, 0, 0}, [] { cueTurn(0); }},
        {"player 2's turn", {5, CueKind::turn, 1, 0}, [] { cueTurn(1); }},
        {"player 1's crash", {5, CueKind::crash, 0, 0}, [] { cueCrash(0); }},
        {"player 2's crash", {5, CueKind::crash, 1, 0}, [] { cueCrash(1); }},
        {"player 1's bounce", {5, CueKind::bounce, 0, 0}, [] { cueBounce(0); }},
        {"player 2's bounce", {5, CueKind::bounce, 1, 0}, [] { cueBounce(1); }},
        {"the engines on", {5, CueKind::enginesOn, -1, 0}, [] { cueEnginesOn(); }},
        {"the engines off", {5, CueKind::enginesOff, -1, 0}, [] { cueEnginesOff(); }},
        {"the win", {5, CueKind::win, -1, 0}, [] { cueWin(); }},
    };
    auto sameOperations = [](const std::vector<VoiceOperation>& a,
                             const std::vector<VoiceOperation>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t k = 0; k < a.size(); ++k) {
            if (a[k].handle != b[k].handle || a[k].play != b[k].play ||
                a[k].looping != b[k].looping) {
                return false;
            }
        }
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VoiceOperation> local;
        cueLog.noting = 0;
        recordVoiceOperations(&local);
        c.local();
        recordVoiceOperations(nullptr);
        ASSERT_FALSE(local.empty());

        static HeardCues heard;
        heard = HeardCues{};
        CueCounts counts{};
        std::vector<VoiceOperation> network;
        recordVoiceOperations(&network);
        beginGathering(heard, 5);
        CueLog log{};
        log.count = 1;
        log.cues[0] = c.cue;
        gatherCues(heard, log);
        settleCues(heard, 5, counts);
        recordVoiceOperations(nullptr);
        EXPECT_TRUE(sameOperations(network, local));
        EXPECT_EQ(counts.sounded, 1);

        // A re-run of tick 5 that no longer gives it: every voice it played is undone.
        std::vector<VoiceOperation> undone;
        recordVoiceOperations(&undone);
        beginGathering(heard, 5);
        settleCues(heard, 5, counts);
        recordVoiceOperations(nullptr);
        EXPECT_EQ(counts.takenBack, 1);
        ASSERT_EQ(undone.size(), local.size());
        for (size_t k = 0; k < local.size(); ++k) {
            EXPECT_EQ(undone[k].handle, local[k].handle);
            EXPECT_NE(undone[k].play, local[k].play);
        }
    }
    soundBank = before;
    rulesSound = rulesSoundAtStart;
}
