#include "app/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "app/frame.h"
#include "app/net_secure.h"
#include "game/camera.h"
#include "game/computer.h"
#include "game/match.h"
#include "game/options.h"
#include "platform/transport.h"
#include "sound/sound_bank.h"
#include "sound/voices.h"

namespace {

int inputSlot(int64_t tick) {
    return static_cast<int>(tick % sessionInputs);
}

RulesSnapshot& stateAfter(NetSession& s, int64_t tick) {
    return s.states[tick % sessionStates];
}

int remoteSeat(const NetSession& s) {
    return 1 - s.local;
}

// The other machine's input for a tick: the real one when it has arrived, else the last real
// one repeated. A held turn does not turn again until released, so the guess seldom invents one.
TickInput remoteInputFor(const NetSession& s, int64_t tick) {
    const int64_t known = std::min(tick, s.remoteKnown);
    return s.inputs[remoteSeat(s)][inputSlot(known)];
}

bool sameInput(const TickInput& a, const TickInput& b) {
    return a.left == b.left && a.right == b.right && a.ready == b.ready;
}

bool sameCue(const Cue& a, const Cue& b) {
    return a.tick == b.tick && a.kind == b.kind && a.player == b.player && a.seq == b.seq;
}

void soundCue(const Cue& c) {
    const int p = c.player;
    switch (c.kind) {
    case CueKind::turn:
        playSound(soundBank.turn[p], once);
        break;
    case CueKind::crash:
        playSound(soundBank.crash[p], once);
        break;
    case CueKind::bounce:
        playSound(soundBank.bounce[p], once);
        break;
    case CueKind::enginesOn:
        playSound(soundBank.engine[0], looping);
        playSound(soundBank.engine[1], looping);
        break;
    case CueKind::enginesOff:
        stopSound(soundBank.engine[0]);
        stopSound(soundBank.engine[1]);
        break;
    case CueKind::win:
        playSound(soundBank.win, once);
        break;
    }
}

// A cue a re-run took back: its voice stops, and what it stopped sounds again.
void silenceCue(const Cue& c) {
    const int p = c.player;
    switch (c.kind) {
    case CueKind::turn:
        stopSound(soundBank.turn[p]);
        break;
    case CueKind::crash:
        stopSound(soundBank.crash[p]);
        break;
    case CueKind::bounce:
        stopSound(soundBank.bounce[p]);
        break;
    case CueKind::enginesOn:
        stopSound(soundBank.engine[0]);
        stopSound(soundBank.engine[1]);
        break;
    case CueKind::enginesOff:
        playSound(soundBank.engine[0], looping);
        playSound(soundBank.engine[1], looping);
        break;
    case CueKind::win:
        stopSound(soundBank.win);
        break;
    }
}

// The cues of ticks from..to as they now stand: each heard for the first time sounds, and a
// heard one of those ticks that the rules no longer give is taken back.
void settleCues(NetSession& s, int64_t from, int64_t to) {
    const Cue* produced = s.produced;
    const Cue* producedEnd = s.produced + s.producedCount;
    int kept = 0;
    for (int k = 0; k < s.heardCount; ++k) {
        const Cue& c = s.heard[k];
        const bool inRange = c.tick >= from && c.tick <= to;
        const bool stands = !inRange || std::any_of(produced, producedEnd,
                                                    [&](const Cue& p) { return sameCue(p, c); });
        if (stands) {
            s.heard[kept++] = c;
        } else {
            silenceCue(c);
            s.stats.cuesTakenBack += 1;
        }
    }
    s.heardCount = kept;
    for (const Cue* p = produced; p != producedEnd; ++p) {
        const Cue& c = *p;
        const bool known = std::any_of(s.heard, s.heard + s.heardCount,
                                       [&](const Cue& h) { return sameCue(h, c); });
        if (known) {
            continue;
        }
        soundCue(c);
        s.stats.cuesSounded += 1;
        if (s.heardCount < sessionHeardCues) {
            s.heard[s.heardCount++] = c;
        }
    }
}

// Ticks from from on are about to be stepped: their cues gather in the session's own list.
void beginCues(NetSession& s, int64_t from) {
    s.producedCount = 0;
    s.producedFrom = from;
}

// Steps tick t (the one after the state in the rules' records) and saves the state after it.
void stepTick(NetSession& s, int64_t t) {
    // A list too full for one more tick's cues is settled for the ticks it holds first.
    if (s.producedCount + cueLogCapacity > sessionProducedCues) {
        settleCues(s, s.producedFrom, t - 1);
        beginCues(s, t);
    }
    TickInput both[2];
    both[s.local] = s.inputs[s.local][inputSlot(t)];
    both[remoteSeat(s)] = remoteInputFor(s, t);
    s.inputs[remoteSeat(s)][inputSlot(t)] = both[remoteSeat(s)];
    cueLog.count = 0;
    runRulesTick(both);
    std::copy(cueLog.cues, cueLog.cues + cueLog.count, s.produced + s.producedCount);
    s.producedCount += cueLog.count;
    saveRules(stateAfter(s, t));
}

// A datagram from the other machine: its inputs, acknowledgement, place and digest.
void takeMessage(NetSession& s, const InputMessage& m) {
    const int seat = remoteSeat(s);
    for (int k = 0; k < m.count; ++k) {
        const int64_t t = static_cast<int64_t>(m.firstTick) + k;
        // Only the next one in order is taken; the sender repeats what we have not acknowledged,
        // and one that would overwrite inputs still needed is no input of a fair peer.
        if (t != s.remoteKnown + 1 || t > s.tick + sessionInputs / 2) {
            continue;
        }
        const int slot = inputSlot(t);
        if (t <= s.tick && !sameInput(s.inputs[seat][slot], m.inputs[k]) &&
            (s.firstWrong == 0 || t < s.firstWrong)) {
            s.firstWrong = t;
        }
        s.inputs[seat][slot] = m.inputs[k];
        s.arrivedTick[slot] = static_cast<uint32_t>(t);
        s.remoteKnown = t;
    }
    if (m.ackTick <= s.localKnown && m.ackTick > s.remoteAcked) {
        s.remoteAcked = m.ackTick;
    }
    if (m.senderTick > s.peerTick) {
        s.peerTick = m.senderTick;
        s.peerAdvantage = m.advantage;
    }
    if (m.digestTick > s.comparedUpTo) {
        SessionDigest& slot = s.theirDigests[(m.digestTick / digestInterval) % 8];
        slot = SessionDigest{m.digestTick, m.digest};
    }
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

// Restores the state before the first wrong guess and steps every tick since again.
void rollBack(NetSession& s) {
    if (s.firstWrong == 0) {
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    const int64_t from = s.firstWrong;
    s.firstWrong = 0;
    const CycleState guessed = stateAfter(s, s.tick).cycles[remoteSeat(s)];
    restoreRules(stateAfter(s, from - 1));
    beginCues(s, from);
    for (int64_t t = from; t <= s.tick; ++t) {
        stepTick(s, t);
    }
    settleCues(s, s.producedFrom, s.tick);
    const int64_t depth = s.tick - from + 1;
    const CycleState corrected = cycles[remoteSeat(s)];
    s.stats.lastCorrectionUnits = std::hypot(static_cast<double>(corrected.x - guessed.x),
                                             static_cast<double>(corrected.z - guessed.z));
    s.stats.rollbacks += 1;
    s.stats.rolledBackTicks += depth;
    s.stats.rollbackDepths[std::min<int64_t>(depth, predictionWindow + 1)] += 1;
    s.stats.lastRollbackSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Digests of the confirmed state at every 60th tick, compared as the other side's come in.
void checkDigests(NetSession& s) {
    const int64_t confirmed = confirmedTick(s);
    for (int64_t k = s.latestOurs.tick + digestInterval; k <= confirmed; k += digestInterval) {
        // Confirmation moves on by less than the saved states a frame, so the state is there.
        if (s.tick - k >= sessionStates) {
            continue;
        }
        s.latestOurs = SessionDigest{static_cast<uint32_t>(k), digestRules(stateAfter(s, k))};
        s.ourDigests[(k / digestInterval) % 8] = s.latestOurs;
    }
    for (SessionDigest& theirs : s.theirDigests) {
        const SessionDigest& ours = s.ourDigests[(theirs.tick / digestInterval) % 8];
        if (theirs.tick == 0 || ours.tick != theirs.tick) {
            continue;
        }
        s.stats.digestsCompared += 1;
        if (ours.value != theirs.value && s.desync.found == 0) {
            s.desync = SessionDesync{1, theirs.tick, ours.value, theirs.value};
        }
        // Compared once; the other side sends its latest again until it has a newer one.
        s.comparedUpTo = std::max<int64_t>(s.comparedUpTo, theirs.tick);
        theirs = SessionDigest{};
    }
}

// Ticks due after seconds more of play, less one when this side runs ahead of the other.
int ticksDue(NetSession& s, double seconds) {
    constexpr double tickSeconds = 1.0 / ticksPerSecond;
    s.banked = std::min(s.banked + seconds, 0.25);
    int due = static_cast<int>(s.banked / tickSeconds);
    // Both sides hear each other equally late, so half the difference of the two advantages is
    // how far this side is ahead.
    const int64_t ours = s.tick - s.peerTick;
    const int64_t ahead = (ours - s.peerAdvantage) / 2;
    if (due > 0 && s.peerTick > 0 && ahead > syncSlack) {
        due -= 1;
        s.banked -= tickSeconds;
        s.stats.skippedTicks += 1;
    }
    return due;
}

void stepDueTicks(NetSession& s, double seconds, const TickInput& localNow) {
    constexpr double tickSeconds = 1.0 / ticksPerSecond;
    const int due = ticksDue(s, seconds);
    beginCues(s, s.tick + 1);
    bool waited = false;
    for (int k = 0; k < due; ++k) {
        const int64_t t = s.tick + 1;
        if (s.lastTick != 0 && t > s.lastTick) {
            break;
        }
        if (t - s.remoteKnown > predictionWindow) {
            waited = true;
            break;
        }
        // This machine's input now is the one of a few ticks ahead: the input delay.
        s.localKnown = t + s.delay;
        s.inputs[s.local][inputSlot(s.localKnown)] =
            s.computerDrives == 1 ? computerTickInput(s.local) : localNow;
        stepTick(s, t);
        s.tick = t;
        s.banked -= tickSeconds;
        s.stats.ticks += 1;
    }
    if (waited) {
        s.stats.waitedFrames += 1;
        // The time spent waiting is not made up at once, which would jerk the picture on.
        s.banked = std::min(s.banked, tickSeconds);
    }
    settleCues(s, s.producedFrom, s.tick);
}

void sendInputs(NetSession& s) {
    InputMessage m{};
    const int64_t first = s.remoteAcked + 1;
    const int64_t last = std::min(s.localKnown, first + maxInputsPerMessage - 1);
    // With nothing unacknowledged the message still carries our place and acknowledgement.
    if (last >= first) {
        m.firstTick = static_cast<uint32_t>(first);
        m.count = static_cast<uint8_t>(last - first + 1);
        for (int k = 0; k < m.count; ++k) {
            m.inputs[k] = s.inputs[s.local][inputSlot(first + k)];
        }
    }
    m.ackTick = static_cast<uint32_t>(s.remoteKnown);
    m.senderTick = static_cast<uint32_t>(s.tick);
    m.advantage = static_cast<int8_t>(std::clamp<int64_t>(s.tick - s.peerTick, -127, 127));
    m.digestTick = s.latestOurs.tick;
    m.digest = s.latestOurs.value;
    uint8_t bytes[maxInputMessageSize];
    const size_t size = encodeInputMessage(m, bytes);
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

// The cues of confirmed ticks stand for good: they leave the list a re-run can take back from.
void confirmCues(NetSession& s) {
    const int64_t confirmed = confirmedTick(s);
    int kept = 0;
    for (int k = 0; k < s.heardCount; ++k) {
        const Cue& c = s.heard[k];
        if (c.tick <= confirmed) {
            if (s.confirmedCues != nullptr) {
                s.confirmedCues->push_back(c);
            }
        } else {
            s.heard[kept++] = c;
        }
    }
    s.heardCount = kept;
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
        const int slot = inputSlot(t);
        if (s.confirmedInputs != nullptr) {
            s.confirmedInputs->push_back({s.inputs[0][slot], s.inputs[1][slot]});
        }
        if (s.onConfirmed != nullptr) {
            ConfirmedTick c{t, {s.inputs[0][slot], s.inputs[1][slot]}, 0, 0};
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
        } else if (m.crashed[i] == 1 && rulesSound.bounceCued[i] == 1 && m.crashTimer[i] > 2.0f &&
                   m.crashTimer[i] < 3.0f && getSoundStatus(soundBank.bounce[i]) == 0) {
            playSound(soundBank.bounce[i], once);
        }
    }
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
    // The ticks before the first delayed input are known to both sides: nobody turns, nobody is
    // ready.
    s.localKnown = s.delay;
    s.remoteKnown = s.delay;
    s.remoteAcked = s.delay;
    startNetworkRules(pointsToWin);
    saveRules(stateAfter(s, 0));
}

void runSessionFrame(NetSession& s, double seconds, const TickInput& localNow) {
    // Two sessions may share one process (tests): the rules' records are this session's.
    restoreRules(stateAfter(s, s.tick));
    s.stats.frames += 1;
    s.silentSeconds += seconds;
    receiveAll(s);
    if (s.desync.found == 0) {
        rollBack(s);
        checkDigests(s);
    }
    noteConfirmed(s);
    if (s.desync.found == 0) {
        stepDueTicks(s, seconds, localNow);
        checkDigests(s);
    }
    noteConfirmed(s);
    confirmCues(s);
    sendInputs(s);
    keepBouncing();
}

void endSession(NetSession& s) {
    stopSound(soundBank.engine[0]);
    stopSound(soundBank.engine[1]);
    endNetworkRules();
    s.transport = nullptr;
}

int64_t confirmedTick(const NetSession& s) {
    return std::min(s.tick, s.remoteKnown);
}

const RulesSnapshot& confirmedState(const NetSession& s) {
    return s.states[confirmedTick(s) % sessionStates];
}

uint64_t rulesFingerprint() {
    // Everything the scripted game writes, put back afterwards.
    static RulesSnapshot before;
    saveRules(before);
    const CueLog cuesBefore = cueLog;
    // A round's reset turns the cameras to the start.
    const CameraState camerasBefore[2] = {cameras[0], cameras[1]};

    // One point wins, so that the crash, the sinking walls, the explosion and the winner's
    // sequence all run within the 2,000 ticks.
    startNetworkRules(1);
    TickInput inputs[2] = {{0, 0, 1}, {0, 0, 1}};
    for (int t = 1; t <= 2000; ++t) {
        inputs[0].left = t % 240 == 100 ? 1 : 0;
        inputs[0].right = t % 240 == 160 ? 1 : 0;
        inputs[1].right = t % 300 == 130 ? 1 : 0;
        inputs[1].left = t % 300 == 210 ? 1 : 0;
        cueLog.count = 0;
        runRulesTick(inputs);
    }
    static RulesSnapshot after;
    saveRules(after);
    const uint64_t digest = digestRules(after);

    restoreRules(before);
    cueLog = cuesBefore;
    cameras[0] = camerasBefore[0];
    cameras[1] = camerasBefore[1];
    return digest;
}
