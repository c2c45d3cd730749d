// Crashes into light walls, into the other cycle's open wall and into the arena boundary.
#pragma once
#include <cstdint>

#include "game/arena.h"
#include "game/cycle.h"

constexpr float lookAhead = 40.0f; // world units beyond the head that must be clear

// The mover's open segment, stretched by the look-ahead, against the finished walls of one trail
// that cross its path; a hit sets crashed to 1.
void testWallHits(const Trail& mover, Direction moverDirection, const Trail& wall,
                  uint8_t& crashed);
// The two open segments against each other when they cross: the one that went less far past the
// other's line crashes; equal depths spare both this frame.
void testHeadOn(const Trail (&bothTrails)[2], const Direction (&bothDirections)[2],
                uint8_t (&crashed)[2]);
// The boundary ahead of the mover, 40 units beyond its head.
void testBoundary(const Trail& mover, Direction moverDirection, uint8_t& crashed);
