// The three moves a decision of the computer weighs (straight on, left, right), and what every
// skill's way of choosing among them reads alike: the frame's step and the random stream.
#pragma once
#include <cstdint>

#include "game/computer_skill.h"

struct TurnOption {
    ComputerTurn turn;
    int direction;
    float run; // exact free run after taking it, world units
    bool safe;
    float score;
};

// The move with the longest free run: the last resort when none is safe.
ComputerTurn pickSafest(const TurnOption (&options)[3]);

// The frame's step, as the driver plans with it: a 60 Hz frame before the first is measured.
float frameStep();

float randomUnit(uint64_t& state); // 0 to 1, from a driver's stream
