// The moments the rules sound: a turn, a crash, the bounce of sinking walls, the engines, the
// win. The local game plays them on the mixer at once, as it always has. A network game re-runs
// its rules when a late input changes the past, so there each moment is noted as a cue, tagged
// with its tick, and the session decides what is heard: a cue sounds once however often its tick
// is re-run, and one that a re-run takes back is silenced.
#pragma once
#include <cstdint>

enum class CueKind : uint8_t { turn, crash, bounce, enginesOn, enginesOff, win };

struct Cue {
    int64_t tick;
    CueKind kind;
    int8_t player; // 0 or 1; -1 for the engines and the win, which are both players'
    uint8_t seq;   // how many alike came before it in its tick: both turns of one tick count
};

constexpr int cueLogCapacity = 64; // one tick gives a handful at most

struct CueLog {
    uint8_t noting; // 1: a network game; cues are noted here instead of played
    int32_t count;
    Cue cues[cueLogCapacity];
};

// What the rules know of their own sounds in a network game, where they cannot ask the mixer:
// part of the rules' state, saved and restored with it.
struct RulesSound {
    uint8_t enginesOn;     // the engines were started and not stopped since
    uint8_t bounceCued[2]; // this round's bounce of player i's walls has begun
};

constexpr RulesSound rulesSoundAtStart{.enginesOn = 0, .bounceCued = {0, 0}};

// Program start: playing. A network game empties the log before each tick it steps.
extern CueLog cueLog;
// Program start; resetRound clears the bounces.
extern RulesSound rulesSound;

void cueTurn(int i);        // player i turned
void cueCrash(int i);       // player i's crash scores: the boom
void cueBounce(int i);      // player i's walls begin to sink
void cueEnginesOn();        // both engines, looping
void cueEnginesOff();       // both engines stop
void cueBouncesOff();       // both bounces stop (the game paused)
void cueWin();              // the match is won
bool enginesSilent();       // neither engine is sounding
bool bounceMayStart(int i); // player i's bounce is not sounding now
void clearRoundCues();      // a new round: no bounce has begun

// The voices of a cue, the one place that says which: one player's turn, crash or bounce, both
// engines looping, or the win. A local game plays each moment so at once; a network game plays
// its cues so once they are heard, and silences one a re-run takes back: its voices stop, and
// the engines it stopped start again.
void playCue(const Cue& c);
void silenceCue(const Cue& c);
