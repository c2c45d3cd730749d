/*
 * Steps the game's rules through a network recording and compares the result with what was
 * recorded. Each line read gives the inputs of both players for one or more ticks; they are run
 * against the shared matchState, one JSON line is printed, and the line's digest, if it has one,
 * is compared with that of the live state. The final line's tick, digest and score are compared
 * once all lines are played. The rules must be started before the first tick or digest, and the
 * printing and digest helpers read whatever state the last tick left.
 */
#include "tools/replay/network_replay.h"

#include <cstdio>
#include <string>

#include "game/cues.h"
#include "game/match.h"
#include "game/snapshot.h"
#include "net/handshake.h"
#include "net/rules_tick.h"

namespace {

// Each of the three low bits becomes a field of 0 or 1, in the order of TickInput's members: 5
// (binary 101) gives {1, 0, 1}. Higher bits are dropped.
TickInput fromBits(uint8_t bits) {
    return TickInput{static_cast<uint8_t>(bits & 1), static_cast<uint8_t>((bits >> 1) & 1),
                     static_cast<uint8_t>((bits >> 2) & 1)};
}

// The static buffer is overwritten by each call, so this is not for use from two threads at once.
uint64_t currentDigest() {
    static RulesSnapshot now; // 32 KB: kept off the stack
    saveRules(now);
    return digestRules(now);
}

void printTicks(int64_t tick) {
    const MatchState& m = matchState;
    std::printf("{\"tick\":%lld,\"score\":[%d,%d],\"crashed\":[%d,%d]}\n",
                static_cast<long long>(tick), static_cast<int>(m.score[0]),
                static_cast<int>(m.score[1]), static_cast<int>(m.crashed[0]),
                static_cast<int>(m.crashed[1]));
}

// The first disagreement found; later ones follow from it.
struct Findings {
    // 0 until something disagrees, then 3.
    int status = 0;
    void disagree(const std::string& what) {
        std::fprintf(stderr, "lightcycle-replay: %s\n", what.c_str());
        if (status == 0) {
            status = 3;
        }
    }
};

// Zero-padded to 16 digits, so with its terminator the text takes 17 of the 20 bytes.
std::string hex(uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

int replayNetworkRecording(ScriptSource& source) {
    NetworkRecording recording;
    NetworkLine line;
    Findings findings;
    // Once set, neither later digests nor the end state are compared, as they would only repeat
    // the first difference.
    bool differed = false;
    bool started = false;
    for (;;) {
        try {
            if (!readNetworkLine(recording, source, line)) {
                break;
            }
        } catch (const ScriptError& error) {
            // Played as far as it goes, as a local recording is.
            std::fprintf(stderr,
                         "lightcycle-replay: script line %d: %s; the recording was played up to "
                         "there\n",
                         error.line, error.why.c_str());
            // This leaves before the final comparisons, and 2 is returned even if a digest
            // differed earlier.
            return 2;
        } catch (const ScriptReadError& error) {
            std::fprintf(stderr, "lightcycle-replay: %s\n", error.why.c_str());
            return 2;
        }
        // The settings are known only once a line has been read, so the protocol check and the
        // start of the rules wait until here, still ahead of the first tick.
        if (!started) {
            if (recording.settings.protocol != networkProtocol) {
                std::fprintf(stderr,
                             "lightcycle-replay: recorded by network protocol %d (lightcycle "
                             "%s); this build plays protocol %d\n",
                             recording.settings.protocol, recording.settings.version.c_str(),
                             networkProtocol);
                return 2;
            }
            startNetworkRules(recording.settings.pointsToWin);
            started = true;
        }
        const TickInput inputs[2] = {fromBits(line.inputs[0]), fromBits(line.inputs[1])};
        for (int k = 0; k < line.repeat; ++k) {
            cueLog.count = 0; // the cues are the machines' own sound, not the state
            runRulesTick(inputs);
        }
        // A line at tick 61 with repeat 5 covers 61 to 65, so last is 65.
        const int64_t last = line.tick + line.repeat - 1;
        printTicks(last);
        if (line.hasCheck && !differed) {
            const uint64_t ours = currentDigest();
            if (ours != line.check) {
                differed = true;
                findings.disagree("the state first differs from the recording after tick " +
                                  std::to_string(last) + " (script line " +
                                  std::to_string(line.number) + "): " + hex(ours) +
                                  " here, recorded " + hex(line.check));
            }
        }
    }
    if (!recording.started) {
        std::fprintf(stderr, "lightcycle-replay: %s: nothing to replay, not one tick\n",
                     source.name.c_str());
        return 2;
    }
    // With settings but no tick lines the loop never started the rules; the end state is then
    // compared with that of a fresh match.
    if (!started) {
        startNetworkRules(recording.settings.pointsToWin);
    }
    // Pushes the buffered tick lines out before the closing findings go to stderr.
    std::fflush(stdout);
    if (!recording.hasEnd) {
        findings.disagree("the recording has no final line: it was cut short after tick " +
                          std::to_string(recording.ticks));
        return findings.status;
    }
    // Checked apart from the state, so a wrong tick count is reported even where digest and score
    // agree.
    if (recording.endTick != recording.ticks) {
        findings.disagree("the final line (script line " + std::to_string(recording.endLine) +
                          ") ends at tick " + std::to_string(recording.endTick) +
                          ", the recording's lines hold ticks to " +
                          std::to_string(recording.ticks));
    }
    const uint64_t ours = currentDigest();
    const MatchState& m = matchState;
    if (!differed && (ours != recording.endDigest || m.score[0] != recording.endScore[0] ||
                      m.score[1] != recording.endScore[1])) {
        findings.disagree("the end state differs from the recording (script line " +
                          std::to_string(recording.endLine) + "): " + hex(ours) + " " +
                          std::to_string(m.score[0]) + ":" + std::to_string(m.score[1]) +
                          " here, recorded " + hex(recording.endDigest) + " " +
                          std::to_string(recording.endScore[0]) + ":" +
                          std::to_string(recording.endScore[1]));
    }
    return findings.status;
}
