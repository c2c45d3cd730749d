// The computer's three skills: their names and how quickly each reacts and turns again.
#pragma once
#include <cstdint>

enum class ComputerSkill : uint8_t { easy, normal, hard };
enum class ComputerTurn : uint8_t { straight, left, right };

struct ComputerSkillTraits {
    double reactionDelay; // seconds between seeing and pressing
    double minTurnGap;    // seconds between two of its own turns, at least
};
ComputerSkillTraits computerSkillTraits(ComputerSkill skill);

const char* computerSkillName(ComputerSkill skill);              // "easy", "normal", "hard"
bool parseComputerSkill(const char* text, ComputerSkill& skill); // false for an unknown name
