// One decision of the computer: the three moves measured against the walls (how far each runs,
// whether it is safe, whether its leg has a way out), then the skill's way of choosing among them.
#pragma once
#include <cstdint>

#include "game/computer_policies.h"
#include "game/computer_skill.h"

// The decision on the current world for player 0 or 1, as if its cycle had already travelled
// lead seconds further straight on; round is what Hard reads of its driver's.
ComputerTurn decideComputerTurn(int player, ComputerSkill skill, float lead,
                                const DriverRound& round, uint64_t& random);
