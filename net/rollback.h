// What to step in a frame of a network game, as a list of requests the game carries out in
// order: load the state after a tick, set this machine's input for a tick ahead, advance the
// rules by one tick, save the state after it. A guess that proved wrong is stepped again from its
// tick; then the ticks the frame makes due follow, while the other machine's inputs are no more
// than the prediction window behind. The list knows nothing of the rules or the sound: the
// session carries it out.
#pragma once
#include <cstdint>

constexpr int predictionWindow = 16; // ticks stepped on a guess at most; then the side waits
constexpr int sessionStates = 32;    // saved states: more than the window
constexpr int maxTicksDue = 30;      // a frame steps a quarter of a second of play at most

enum class RulesRequestKind : uint8_t { load, localInput, advance, save };

struct RulesRequest {
    RulesRequestKind kind;
    int64_t tick;
};

constexpr int maxRulesRequests = 1 + 2 * (predictionWindow + 2) + 3 * (maxTicksDue + 1);

struct RulesRequests {
    int count;
    RulesRequest list[maxRulesRequests];
    int64_t correctedFrom; // the first tick stepped again; 0: none
    int newTicks;          // ticks stepped for the first time
    bool waited;           // the window held the game back
};

struct Rollback {
    int64_t firstWrong; // the earliest tick stepped on a guess that proved wrong; 0: none
};

void noteWrongGuess(Rollback& r, int64_t tick);
// The state before the first wrong guess loaded, and every tick since up to stepped advanced
// and saved again.
void planCorrection(Rollback& r, int64_t stepped, RulesRequests& out);

struct NewTicks {
    int due;             // what the frame's time makes due
    int64_t stepped;     // ticks stepped so far
    int64_t remoteKnown; // the other machine's inputs are known up to this tick
    int delay;           // this machine's input is set this many ticks ahead
    int64_t lastTick;    // none is stepped after this one; 0: no end
};
// For each due tick: this machine's input for the tick a delay ahead, the tick advanced, its
// state saved. The ticks planned.
int planNewTicks(const NewTicks& n, RulesRequests& out);
