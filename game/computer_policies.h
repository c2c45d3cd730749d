// The skills' ways of choosing among the three moves: Easy's short and sometimes wrong look,
// Normal's and Hard's planner with a search of the contest while the opponent is near (Normal
// without Hard's lanes back and forth and its looks at the room it shares).
#pragma once
#include <cstdint>

#include "game/computer_moves.h"

// What Hard reads of its driver's round.
struct DriverRound {
    bool live;      // a round without a crash has been seen
    double seconds; // game seconds since it began
    float ride;     // Hard's look down each move this round; 0 until one is drawn
    bool uneven;    // the frames' steps differed lately: a press may come a frame early
};

// Hard's look down each move for a round, drawn from the driver's stream.
float drawHardRide(uint64_t& random);

// Each takes the moves as measured for player 0 or 1 at (x, z), the turn pressed at (px, pz), and
// margin, the least run a move may leave; lead is how far ahead in seconds the press is.
ComputerTurn chooseEasy(TurnOption (&options)[3], float margin, uint64_t& random);
ComputerTurn chooseNormal(int player, TurnOption (&options)[3], float x, float z, float px,
                          float pz, float lead, float margin, const DriverRound& round,
                          uint64_t& random);
ComputerTurn chooseHard(int player, TurnOption (&options)[3], float x, float z, float px, float pz,
                        float lead, float margin, const DriverRound& round, uint64_t& random);
