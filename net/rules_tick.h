// One tick of a network game's rules, as both machines step them.
#pragma once

#include "game/players.h"

// Without drawing or camera: the tick's inputs turn the cycles and pause the game, the counter
// moves by one tick, and the frame's rules and timed steps run in the order a frame without
// drawing runs them.
void runRulesTick(const TickInput (&inputs)[2]);
