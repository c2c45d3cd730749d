// What the computer driver sees of the arena: the exact free run of a head against the walls, a
// coarse grid that Hard searches the contest for the arena on, and a fine bit map that the
// planner (Normal's way, and Hard's when it sees no better) measures rooms on. All of it reads
// the trails and cycles and writes nothing in the world.
#pragma once
#include <cstdint>

#include "game/arena.h"
#include "game/computer_directions.h"

// Distance in world units the head can travel from (x, z) along direction before it crashes,
// against both trails (the other player's open wall stretched by otherReach) and the boundary.
float computerFreeRun(int player, float x, float z, int direction, float otherReach);

// Brings the coarse map up to the trails; first thing in every decision, before either map is
// looked at.
void refreshGrid();
// The coarse map, 64 x 64 cells of 62.5 units, as the search's board, and the row or column of
// a coordinate on it, clamped to the map.
struct SearchBoard;
void coarseBoard(SearchBoard& board);
int coarseOf(float v);

// The finer map that rooms are measured on: 256 x 256 cells of 15.6 units, a set bit a blocked
// cell, fine enough that a lane a rider can still turn into shows as open ground.
constexpr int fineSide = 256;
constexpr float fineCell = 2.0f * arenaHalfSize / fineSide;
int fineOf(float v); // the fine row or column of a coordinate, clamped to the map

struct RoomLook {
    int32_t id; // the room's label, -1 for none
    int size;   // its cells
};

struct Ride {
    int row, col; // the cell where the look down a move ends
    int d;
    float x, z; // where it ends, in world units
};

// One decision's look on the fine map, in this order: begin it with the trails and the head's way
// from (x, z) to (px, pz), where the turn will be pressed; draw the rides; label the rooms; then
// ask which room lies beyond a ride.
void beginFineLook(float x, float z, float px, float pz);
// Draws the path from (x, z) along d for length units into the look.
Ride drawRide(float x, float z, int d, float length);
// Widens every wall, the arena's edge among them, by widening cells on each side and labels the
// rooms that are left. By wallWidening, a strip narrower than a rider needs to turn into it is no
// room; narrowWidening is for where that leaves none at all.
constexpr int wallWidening = 2;
constexpr int narrowWidening = 1;
void labelFineRooms(int widening = wallWidening);
// The largest room open beyond the end of a ride: straight on, or to either side of its end.
RoomLook roomBeyond(const Ride& ride);
// Then, if asked, the broad look: the rooms again with every wall widened by broadWidening cells,
// so that a strip with room for a lane or two along it is no room, and the room beyond a ride
// on that map. It replaces the labels that roomBeyond reads.
constexpr int broadWidening = 4;
void labelBroadRooms();
RoomLook broadRoomBeyond(const Ride& ride);
// Hard's look at the contest for a room it shares with the opponent, on the map of the rides
// drawn: begun with the opponent's head as a ride, then for each ride the cells it reaches before
// the opponent does, in cells of 31.25 units.
void beginTerritory(const Ride& theirs);
int32_t territoryBeyond(const Ride& ride);
