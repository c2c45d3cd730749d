// What a network game lets be heard. The rules note their sound moments as cues, and a late
// input may step the same ticks again: a cue sounds once however often its tick is stepped, and
// one that a re-run no longer gives is taken back (its voice stopped, or the engines it stopped
// started again). The session gathers every stepped tick's cues and hands them over once a
// frame.
#pragma once
#include <cstdint>
#include <vector>

#include "game/cues.h"

constexpr int sessionHeardCues = 256;
constexpr int sessionProducedCues = 1024; // the cues of the ticks one frame steps, kept in place

struct HeardCues {
    Cue heard[sessionHeardCues]; // sounded for ticks not yet confirmed
    int heardCount;
    Cue produced[sessionProducedCues]; // what the ticks stepped since producedFrom gave
    int producedCount;
    int64_t producedFrom;
};

struct CueCounts {
    int64_t sounded;
    int64_t takenBack;
};

// Ticks from this one on are about to be stepped: their cues gather from here.
void beginGathering(HeardCues& h, int64_t from);
// Room for one more tick's cues, the ticks gathered before it settled first when there is none.
void makeRoomForTick(HeardCues& h, int64_t tick, CueCounts& counts);
// The cues the rules just gave for one tick.
void gatherCues(HeardCues& h, const CueLog& log);
// The cues of the gathered ticks up to this one as they now stand: each new one sounds, and a
// heard one of those ticks that the rules no longer give is taken back.
void settleCues(HeardCues& h, int64_t upTo, CueCounts& counts);
// The cues of confirmed ticks stand for good: they leave the list a re-run can take back from,
// into confirmed when it is set.
void confirmCues(HeardCues& h, int64_t confirmedTick, std::vector<Cue>* confirmed);
