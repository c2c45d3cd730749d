// The planner: Normal's way of choosing a move, and Hard's way to fill a room. It keeps to the
// largest room it can reach, measured on the fine map after each move, and runs straight on as
// far as it safely goes, so that it fills a room from its edge inwards.
#pragma once
#include <cstdint>

#include "game/computer_maps.h"
#include "game/computer_moves.h"

// How far the planner looks down each move: a little way, about 94 units. Ridden to their ends,
// the legs cut the room into parts that a fill of short lanes would have joined, and a room was
// filled worse.
constexpr float shortRide = 6.0f * fineCell;
// The planner's score of a move into a smaller room than another move leaves, plus that room's
// size: below any move that keeps to the largest room, and the larger room still the better.
constexpr float roomTooSmall = -1e6f;

// How the planner weighs moves into the room it shares with the opponent, besides counting it
// as half its own.
enum class SharedLook : uint8_t {
    nearerWall, // between moves alike, the nearer wall, as in a room of its own (Normal)
    // Hard in its opening or near the opponent: between moves alike, the one whose look ends
    // furthest from the opponent. Taking the nearer wall at their first walls, Hard and Normal
    // walled each other into one quadrant, three quarters of the arena left to nobody; away from
    // the opponent is ground Hard reaches first.
    awayFromOpponent,
    broad, // Hard otherwise: the nearer wall, and moves into strips kept from
};

// How the planner plays: the room kept before a wall it turns at (besides the margin), the width
// of its lanes back and forth where the room is its own (0: none), how far it looks down each
// move, how it weighs the room it shares, and by how many fine cells the ends of two moves away
// from the opponent may differ and still be alike, for the seed to pick between (0: none).
struct PlannerWay {
    float wallRoom;
    float hairpin;
    float ride;
    SharedLook shared;
    float awaySpread;
};

// The move for player 0 or 1 at (x, z), the turn pressed at (px, pz); margin is the least run a
// move may leave. Each option's score is left as the planner weighed it. apartInLarger is set
// when no move leads into the opponent's room and the largest room one leads into is larger
// than its.
ComputerTurn choosePlanner(int player, TurnOption (&options)[3], float x, float z, float px,
                           float pz, float margin, const PlannerWay& way, uint64_t& random,
                           bool& apartInLarger);
