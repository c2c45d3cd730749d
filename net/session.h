// A network game between two machines, by rollback. Each machine steps the rules on a fixed
// tick, applies its own input at once (after a short input delay), and guesses the other's by
// repeating the last it had. When the real input arrives and differs, it restores the state
// saved at that tick and steps the rules again to the present, without drawing. The two sides
// exchange a digest of the confirmed state every 60 ticks, so that a desync is found, not
// played on.
//
// The parts, each in a file of its own: the inputs of both machines (input_queue), keeping the
// two in step (time_sync), what to step in a frame (rollback), the digests (digests), what is
// heard (heard_cues) and the messages on the wire (messages). This file carries a frame out.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "game/cues.h"
#include "game/players.h"
#include "game/snapshot.h"
#include "net/digests.h"
#include "net/heard_cues.h"
#include "net/input_queue.h"
#include "net/messages.h"
#include "net/rollback.h"
#include "net/round_trip.h"
#include "net/time_sync.h"

namespace platform {
struct Transport;
}
struct SealState;

constexpr int maxDatagramsPerFrame = 256; // a flood waits for later frames, never holds this one
// Our inputs go out at most this often, whatever the frame rate: every message repeats all the
// other has not acknowledged, so a frame that sends none loses nothing, and the traffic stays
// that of 60 frames a second (6 to 8 KiB/s each way with the headers) at 300 frames too.
constexpr double sendsPerSecond = 60.0;

struct SessionStats {
    int64_t frames;
    int64_t ticks;                                // stepped for the first time
    int64_t rollbacks;                            // restores of an earlier state
    int64_t rolledBackTicks;                      // ticks stepped again
    int64_t rollbackDepths[predictionWindow + 2]; // by ticks stepped again; the last: deeper
    double lastRollbackSeconds;                   // CPU time of the latest rollback
    double lastCorrectionUnits; // how far the latest rollback moved the other player's cycle
    int64_t bytesSent;          // datagrams' bytes handed to the transport
    int64_t datagramsSent;
    int64_t waitedFrames;    // frames where the window held the game back
    int64_t skippedTicks;    // ticks left out so as not to run ahead
    int64_t refusedMessages; // datagrams that were not a message of ours
    int64_t cuesSounded;
    int64_t cuesTakenBack;
    int64_t digestsCompared;
};

// A tick once both machines' inputs for it are known: what a recording of the game keeps. The
// digest comes with every 60th tick, of the state after it, as the two sides compare it.
struct ConfirmedTick {
    int64_t tick;
    TickInput inputs[2]; // player 1's, player 2's
    uint8_t hasDigest;
    uint64_t digest;
};
using ConfirmedTickHook = void (*)(const ConfirmedTick& confirmed);

struct NetSession {
    platform::Transport* transport;
    SealState* seal;  // set after startSession: every datagram goes sealed, only sealed ones in
    int local;        // the seat this machine plays: 0 (player 1) or 1 (player 2)
    int delay;        // ticks between sampling a local input and stepping it, the same both sides
    int64_t lastTick; // the game stops stepping after this tick; 0: no end
    uint8_t computerDrives; // 1: the computer gives this machine's inputs, tick by tick

    int64_t tick; // ticks stepped; the state shown is the one after this tick
    InputQueue queue;
    TimeSync sync;
    RoundTrip roundTrip;
    Rollback rollback;
    RulesRequests requests;              // this frame's
    RulesSnapshot states[sessionStates]; // the state after tick t at t % sessionStates

    DigestCheck digests;
    SessionDesync desync;
    uint8_t peerLeft;     // the other side said it leaves
    uint8_t peerGarbled;  // the other side sealed a message that is none of ours: the game ends
    double silentSeconds; // of play since the other side was last heard
    double sendCredit;    // seconds of sending earned: a message costs 1 / sendsPerSecond

    HeardCues cues;
    std::vector<Cue>* confirmedCues; // when set, every cue that stands once confirmed (tests)
    std::vector<std::array<TickInput, 2>>* confirmedInputs; // when set, both inputs a tick
    ConfirmedTickHook onConfirmed; // when set, called for every tick as it is confirmed, in order
    int64_t notedUpTo;             // the latest tick handed to those two

    SessionStats stats;
};

// Makes s a new network game over transport: this machine plays seat local, both sides with
// the same delay (clamped to 0..maxInputDelay) and the host's points to win. The rules' records
// become the game's start; a session runs until endSession.
void startSession(NetSession& s, platform::Transport* transport, int local, int delay,
                  int32_t pointsToWin);
// One frame of the game: what arrived is taken in, a wrong guess is stepped again from its
// tick, the ticks that seconds of play make due are stepped with localNow as this machine's
// input, and our inputs go out; then the cues of every tick stepped are sounded or taken back.
// The rules' records are this session's throughout: afterwards they hold the state to show.
void runSessionFrame(NetSession& s, double seconds, const TickInput& localNow);
// The rules back to the local game's counter and mixer; the transport stays the caller's.
void endSession(NetSession& s);

// The rules' records back to this session's present, for a process that runs more than one
// session (tests and benchmarks); a game has one, and its records are always its own.
void resumeSession(NetSession& s);

// Every input of both machines is known up to this tick: its state is final.
int64_t confirmedTick(const NetSession& s);
// The state after the confirmed tick: what a crash's explosion and the score wait for.
const RulesSnapshot& confirmedState(const NetSession& s);
// The other machine's latest real input: whether its player is ready.
const TickInput& latestRemoteInput(const NetSession& s);
