#include "net/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "net/rules_tick.h"
#include "net/secure.h"
#include "platform/transport.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

namespace {

RulesSnapshot& stateAfter(NetSession& s, int64_t tick) {
    return s.states[tick % sessionStates];
}

// A datagram from the other machine: its inputs, acknowledgement, place and digest.
void takeMessage(NetSession& s, const InputMessage& m) {
    noteWrongGuess(s.rollback, takeRemoteInputs(s.queue, m, s.tick));
    takePeerPlace(s.sync, m.senderTick, m.advantage);
    takeTheirDigest(s.digests, m.digestTick, m.digest);
}

void receiveAll(NetSession& s) {
    uint8_t buffer[platform::maxDatagramSize];
    uint8_t plain[platform::maxDatagramSize];
    for (int k = 0; k < maxDatagramsPerFrame; ++k) {
        size_t size = platform::receiveDatagram(s.transport, buffer, sizeof buffer);
        if (size == 0) {
            return;
        }
        const uint8_t* bytes = buffer;
        if (s.seal != nullptr) {
            if (!openDatagram(*s.seal, buffer, size, plain, size)) {
                s.stats.refusedMessages += 1;
                continue;
            }
            bytes = plain;
        }
        InputMessage m;
        if (s.seal != nullptr && size == 1 &&
            bytes[0] == static_cast<uint8_t>(ControlKind::leaving)) {
            s.peerLeft = 1;
            s.silentSeconds = 0;
        } else if (decodeInputMessage(bytes, size, m)) {
            takeMessage(s, m);
            s.silentSeconds = 0;
        } else if (s.seal != nullptr) {
            // Only the other side holds the keys: a sealed message that is not one of ours is a
            // broken or hostile peer, and no game goes on with it.
            s.peerGarbled = 1;
            s.stats.refusedMessages += 1;
        } else {
            s.stats.refusedMessages += 1;
        }
    }
}

// This frame's requests, carried out in order; every stepped tick's cues are gathered.
void carryOut(NetSession& s, const TickInput& localNow) {
    CueCounts counts{};
    for (int k = 0; k < s.requests.count; ++k) {
        const RulesRequest& r = s.requests.list[k];
        switch (r.kind) {
        case RulesRequestKind::load:
            restoreRules(stateAfter(s, r.tick));
            break;
        case RulesRequestKind::localInput:
            setLocalInput(s.queue, r.tick,
                          s.computerDrives == 1 ? computerTickInput(s.local) : localNow);
            noteInputSet(s.roundTrip, r.tick);
            break;
        case RulesRequestKind::advance: {
            makeRoomForTick(s.cues, r.tick, counts);
            TickInput both[2];
            inputsForTick(s.queue, r.tick, both);
            cueLog.count = 0;
            runRulesTick(both);
            gatherCues(s.cues, cueLog);
            break;
        }
        case RulesRequestKind::save:
            saveRules(stateAfter(s, r.tick));
            break;
        }
    }
    s.stats.cuesSounded += counts.sounded;
    s.stats.cuesTakenBack += counts.takenBack;
}

// A wrong guess stepped again from its tick to the present.
void correctGuesses(NetSession& s) {
    planCorrection(s.rollback, s.tick, s.requests);
    if (s.requests.correctedFrom == 0) {
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    const int remote = 1 - s.local;
    const CycleState guessed = stateAfter(s, s.tick).cycles[remote];
    carryOut(s, TickInput{});
    const int64_t depth = s.tick - s.requests.correctedFrom + 1;
    const CycleState corrected = cycles[remote];
    s.stats.lastCorrectionUnits = std::hypot(static_cast<double>(corrected.x - guessed.x),
                                             static_cast<double>(corrected.z - guessed.z));
    s.stats.rollbacks += 1;
    s.stats.rolledBackTicks += depth;
    s.stats.rollbackDepths[std::min<int64_t>(depth, predictionWindow + 1)] += 1;
    s.stats.lastRollbackSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// The ticks seconds more of play make due, stepped with this machine's input now.
void stepNewTicks(NetSession& s, double seconds, const TickInput& localNow) {
    const DueTicks due = ticksDue(s.sync, seconds, s.tick);
    s.stats.skippedTicks += due.skipped ? 1 : 0;
    s.requests.count = 0;
    const int planned = planNewTicks(
        NewTicks{due.count, s.tick, s.queue.remoteKnown, s.delay, s.lastTick}, s.requests);
    carryOut(s, localNow);
    for (int k = 0; k < planned; ++k) {
        tickStepped(s.sync);
    }
    s.tick += planned;
    s.stats.ticks += planned;
    if (s.requests.waited) {
        s.stats.waitedFrames += 1;
        heldBack(s.sync);
    }
}

// Digests of the confirmed state at every 60th tick, compared as the other side's come in.
void checkDigests(NetSession& s) {
    const int64_t confirmed = confirmedTick(s);
    for (int64_t k = nextDigestTick(s.digests); k <= confirmed; k += digestInterval) {
        // Confirmation moves on by less than the saved states a frame, so the state is there.
        if (s.tick - k >= sessionStates) {
            continue;
        }
        noteOurDigest(s.digests, k, digestRules(stateAfter(s, k)));
    }
    s.stats.digestsCompared += compareDigests(s.digests, s.desync);
}

void sendInputs(NetSession& s, double seconds) {
    // Two messages' worth at most: a long frame earns no burst.
    constexpr double gap = 1.0 / sendsPerSecond;
    s.sendCredit = std::min(s.sendCredit + seconds, 2 * gap);
    if (s.sendCredit < gap) {
        return;
    }
    s.sendCredit -= gap;
    InputMessage m{};
    putUnacknowledged(s.queue, m);
    m.senderTick = static_cast<uint32_t>(s.tick);
    m.advantage = advantageOver(s.sync, s.tick);
    m.digestTick = s.digests.latestOurs.tick;
    m.digest = s.digests.latestOurs.value;
    uint8_t bytes[maxInputMessageSize];
    const size_t size = encodeInputMessage(m, bytes);
    s.stats.datagramsSent += 1;
    if (s.seal == nullptr) {
        platform::sendDatagram(s.transport, bytes, size);
        s.stats.bytesSent += static_cast<int64_t>(size);
        return;
    }
    uint8_t sealed[maxInputMessageSize + sealOverhead];
    const size_t sealedSize = sealDatagram(*s.seal, bytes, size, sealed);
    platform::sendDatagram(s.transport, sealed, sealedSize);
    s.stats.bytesSent += static_cast<int64_t>(sealedSize);
}

// Ticks confirmed since the last call go to the test hooks and the recording. Called once the
// guesses are stepped again and after the new ticks: the state after each noted tick is then
// still among the saved ones, as confirmation never trails the present by more than the window.
void noteConfirmed(NetSession& s) {
    const int64_t confirmed = confirmedTick(s);
    if (s.confirmedInputs == nullptr && s.onConfirmed == nullptr) {
        s.notedUpTo = std::max(s.notedUpTo, confirmed);
        return;
    }
    for (int64_t t = s.notedUpTo + 1; t <= confirmed; ++t) {
        const TickInput& first = inputOf(s.queue, 0, t);
        const TickInput& second = inputOf(s.queue, 1, t);
        if (s.confirmedInputs != nullptr) {
            s.confirmedInputs->push_back({first, second});
        }
        if (s.onConfirmed != nullptr) {
            ConfirmedTick c{t, {first, second}, 0, 0};
            if (t % digestInterval == 0 && s.tick - t < sessionStates) {
                c.hasDigest = 1;
                c.digest = digestRules(stateAfter(s, t));
            }
            s.onConfirmed(c);
        }
    }
    s.notedUpTo = std::max(s.notedUpTo, confirmed);
}

// The bounce plays again while the walls sink, and stops while the game is paused, as the
// local game's mixer status makes it; the rules cue only its beginning.
void keepBouncing() {
    for (int i = 0; i < 2; ++i) {
        const MatchState& m = matchState;
        if (m.paused == 1) {
            stopSound(soundBank.bounce[i]);
        } else if (m.crashed[i] == 1 && rulesSound.bounceCued[i] == 1 &&
                   m.crashTimer[i] > wallsSinkAfter && m.crashTimer[i] < bounceUntil &&
                   getSoundStatus(soundBank.bounce[i]) == 0) {
            playSound(soundBank.bounce[i], once);
        }
    }
}

// What the frame's ticks let be heard, once: the new cues sound, the ones taken back stop, the
// confirmed ones stand for good, and the sinking walls' bounce goes on.
void soundFrame(NetSession& s) {
    CueCounts counts{};
    settleCues(s.cues, s.tick, counts);
    s.stats.cuesSounded += counts.sounded;
    s.stats.cuesTakenBack += counts.takenBack;
    confirmCues(s.cues, confirmedTick(s), s.confirmedCues);
    keepBouncing();
}

} // namespace

void startSession(NetSession& s, platform::Transport* transport, int local, int delay,
                  int32_t pointsToWin) {
    std::vector<Cue>* keptCues = s.confirmedCues;
    std::vector<std::array<TickInput, 2>>* keptInputs = s.confirmedInputs;
    const ConfirmedTickHook keptHook = s.onConfirmed;
    // A megabyte of saved states: cleared in place, never copied through the stack.
    static_assert(std::is_trivially_copyable_v<NetSession>);
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.confirmedCues = keptCues;
    s.confirmedInputs = keptInputs;
    s.onConfirmed = keptHook;
    s.transport = transport;
    s.local = local == 1 ? 1 : 0;
    s.delay = std::clamp(delay, 0, maxInputDelay);
    s.sendCredit = 2.0 / sendsPerSecond; // the first frame sends
    startInputQueue(s.queue, s.local, s.delay);
    startNetworkRules(pointsToWin);
    saveRules(stateAfter(s, 0));
}

void runSessionFrame(NetSession& s, double seconds, const TickInput& localNow) {
    s.stats.frames += 1;
    s.silentSeconds += seconds;
    passTime(s.roundTrip, seconds);
    receiveAll(s);
    noteAcknowledged(s.roundTrip, s.queue.remoteAcked);
    s.requests = RulesRequests{};
    beginGathering(s.cues, s.tick + 1);
    if (s.desync.found == 0) {
        if (s.rollback.firstWrong != 0) {
            beginGathering(s.cues, s.rollback.firstWrong);
        }
        correctGuesses(s);
        checkDigests(s);
    }
    noteConfirmed(s);
    if (s.desync.found == 0) {
        stepNewTicks(s, seconds, localNow);
        checkDigests(s);
    }
    noteConfirmed(s);
    sendInputs(s, seconds);
    soundFrame(s);
}

void endSession(NetSession& s) {
    stopSound(soundBank.engine[0]);
    stopSound(soundBank.engine[1]);
    endNetworkRules();
    s.transport = nullptr;
}

void resumeSession(NetSession& s) {
    restoreRules(stateAfter(s, s.tick));
}

int64_t confirmedTick(const NetSession& s) {
    return confirmedUpTo(s.queue, s.tick);
}

const RulesSnapshot& confirmedState(const NetSession& s) {
    return s.states[confirmedTick(s) % sessionStates];
}

const TickInput& latestRemoteInput(const NetSession& s) {
    return inputOf(s.queue, 1 - s.local, s.queue.remoteKnown);
}
