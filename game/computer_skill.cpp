/*
 * Gives each skill its timings and name, and reads a name back by comparing against those same
 * names.
 */
#include "game/computer_skill.h"

#include <cstring>
#include <initializer_list>

ComputerSkillTraits computerSkillTraits(ComputerSkill skill) {
    switch (skill) {
    case ComputerSkill::easy:
        return {0.25, 0.25};
    case ComputerSkill::hard:
        return {0.05, 0.08};
    case ComputerSkill::normal:
    // A value outside the enum plays as normal, and is named so below.
    default:
        return {0.12, 0.15};
    }
}

const char* computerSkillName(ComputerSkill skill) {
    switch (skill) {
    case ComputerSkill::easy:
        return "easy";
    case ComputerSkill::hard:
        return "hard";
    case ComputerSkill::normal:
    default:
        return "normal";
    }
}

bool parseComputerSkill(const char* text, ComputerSkill& skill) {
    // A skill missing from this list is never parsed; the match is exact, so "Hard" fails.
    for (ComputerSkill s : {ComputerSkill::easy, ComputerSkill::normal, ComputerSkill::hard}) {
        if (std::strcmp(text, computerSkillName(s)) == 0) {
            skill = s;
            return true;
        }
    }
    // skill keeps the caller's value here.
    return false;
}
