#include "game/computer_turn.h"

#include <algorithm>

#include "game/computer_maps.h"
#include "game/computer_moves.h"
#include "game/cycle.h"

namespace {

// The lowest step a frame may take: one frame late must still be safe.
float frameMargin() {
    return 2.0f * cycleSpeed * frameStep() + 5.0f;
}

// A leg shorter than this is looked down for a way out before it is taken: the maps are coarser
// than the walls, and a narrow lane is invisible on them.
constexpr float shortLeg = 1200.0f;

// Whether, at one of looks points along the option's leg (from x, z, after skipping lead; the
// far end first), a turn to either side leaves room to turn again; long legs always have.
bool hasWayOut(int player, const TurnOption& o, float x, float z, float lead, float reach,
               float turnRoom, int looks) {
    if (o.run >= shortLeg) {
        return true;
    }
    const int d = o.direction;
    constexpr float alongLeg[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int k = 0; k < looks; ++k) {
        const float f = alongLeg[k];
        const float s = lead + std::max(o.run * f - 5.0f, 0.0f);
        const float qx = x + static_cast<float>(stepX[d]) * s;
        const float qz = z + static_cast<float>(stepZ[d]) * s;
        if (computerFreeRun(player, qx, qz, leftOf(d), reach) > turnRoom ||
            computerFreeRun(player, qx, qz, rightOf(d), reach) > turnRoom) {
            return true;
        }
    }
    return false;
}

} // namespace

ComputerTurn decideComputerTurn(int player, ComputerSkill skill, float lead,
                                const DriverRound& round, uint64_t& random) {
    refreshGrid();
    const CycleState& c = cycles[player];
    const int d = directions[player] & 3;
    const ComputerSkillTraits traits = computerSkillTraits(skill);
    const float leadDistance = cycleSpeed * std::max(lead, 0.0f);
    const float reach = cycleSpeed * (lead + static_cast<float>(traits.reactionDelay));
    // Where the cycle will be when the turn is pressed.
    const float px = c.x + static_cast<float>(stepX[d]) * leadDistance;
    const float pz = c.z + static_cast<float>(stepZ[d]) * leadDistance;
    const float margin = frameMargin();
    // After a turn there must be room to turn again.
    const float turnRoom =
        margin + cycleSpeed * static_cast<float>(std::max(traits.minTurnGap, traits.reactionDelay));

    TurnOption options[3] = {{ComputerTurn::straight, d, 0, false, 0},
                             {ComputerTurn::left, leftOf(d), 0, false, 0},
                             {ComputerTurn::right, rightOf(d), 0, false, 0}};
    const float ahead = computerFreeRun(player, c.x, c.z, d, reach);
    if (ahead < leadDistance) {
        // Too late to plan for the coming point: any way out now.
        options[0].run = ahead;
        options[1].run = computerFreeRun(player, c.x, c.z, leftOf(d), reach);
        options[2].run = computerFreeRun(player, c.x, c.z, rightOf(d), reach);
        return pickSafest(options);
    }
    options[0].run = ahead - leadDistance;
    options[0].safe = options[0].run > margin;
    // A press a frame later than planned turns a frame further on: the planner keeps room for
    // that, so that a turn past a wall's very end does not become a turn into it.
    const float lateBy = skill == ComputerSkill::easy ? 0.0f : cycleSpeed * frameStep();
    const float lx = px + static_cast<float>(stepX[d]) * lateBy;
    const float lz = pz + static_cast<float>(stepZ[d]) * lateBy;
    // Uneven frames bring the press as much as a frame early as well: a turn planned just past a
    // wall's end is then a turn into its last hair, as a lane's own end half a unit behind the
    // planned place was. Even frames bring it where it is planned, and there the look a frame
    // early only kept Hard from turns it could take (a cramped room's fight lost, at 60 Hz).
    const float earlyBy = round.uneven ? std::min(lateBy, leadDistance) : 0.0f;
    const float ex = px - static_cast<float>(stepX[d]) * earlyBy;
    const float ez = pz - static_cast<float>(stepZ[d]) * earlyBy;
    for (int i = 1; i < 3; ++i) {
        options[i].run =
            std::min({computerFreeRun(player, px, pz, options[i].direction, reach),
                      computerFreeRun(player, lx, lz, options[i].direction, reach + lateBy),
                      computerFreeRun(player, ex, ez, options[i].direction, reach - earlyBy)});
        options[i].safe = options[i].run > turnRoom;
    }
    // A blind alley: the planner looks down the whole leg, Easy not.
    const int looks = skill == ComputerSkill::easy ? 0 : 4;
    for (TurnOption& o : options) {
        const bool straight = o.turn == ComputerTurn::straight;
        if (looks > 0 && o.safe &&
            !hasWayOut(player, o, straight ? c.x : px, straight ? c.z : pz,
                       straight ? leadDistance : 0.0f, reach, turnRoom, looks)) {
            o.safe = false;
            o.run = std::min(o.run, turnRoom); // the last resort, if all are dead ends
        }
    }
    switch (skill) {
    case ComputerSkill::easy:
        return chooseEasy(options, margin, random);
    case ComputerSkill::normal:
        return chooseNormal(player, options, c.x, c.z, px, pz, lead, margin, round, random);
    case ComputerSkill::hard:
    default:
        return chooseHard(player, options, c.x, c.z, px, pz, lead, margin, round, random);
    }
}
