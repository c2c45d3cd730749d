#include "game/computer_policies.h"

#include <algorithm>
#include <cmath>

#include "game/collision.h"
#include "game/computer_maps.h"
#include "game/computer_planner.h"
#include "game/computer_search.h"
#include "game/computer_variety.h"
#include "game/cycle.h"
#include "platform/random.h"

namespace {

// Hard draws its look for each round from this range, about 70 to 117 units: where the room
// ahead looks too small, and so where it turns, moves with it. Two computers at the same
// starts then play a different game from every seed; each length fills a room as well.
constexpr float shortestRide = 4.5f * fineCell;
constexpr float rideSpread = 3.0f * fineCell;

// For its first seconds of a round Hard lays its lanes to the arena's edge, strips or not: an
// opponent riding laps along the edge at a fixed distance, which closes its first lap exactly onto
// its own wall (a rider along a wall is never stopped by it), would otherwise ride them for ever.
// One of Hard's first lanes across that lap breaks it.
constexpr double hardOpening = 25.0;
// Nor within this distance of the opponent: every room between the two is a strip of lanes there,
// and the contest between them is the search's to weigh.
constexpr float broadLookNear = 400.0f;

// Fine cells by which the ends of two moves away from the opponent may differ and still be
// alike in a round's opening: the seed picks among them, so that a line that beat Hard once does
// not meet the same turns again. Past the opening the games have parted.
constexpr float awayAlike = 6.0f;

// Normal and Hard keep the margin alone before a wall ahead (two frames' travel and 5 units): the
// press is counted to the frame it is due in, and each turn is looked at a frame late as well. So
// the lanes of a fill lie closer together, and the same room lasts longer. With room for a late
// frame of a busy machine (40 units) Normal lost more rounds to the space keeper (seeds 2001 to
// 2030: 17 won, 13 lost, against 22 won, 7 lost).
constexpr float hardWallRoom = 0.0f;
// How far apart Hard lays the lanes of a room it has alone: the least time between its turns is
// 24 units of travel, and the rest is room for the press to come late. Normal does not (0).
constexpr float hardHairpin = 45.0f;

// Hard's search: the cells of the coarse map along a head's way from (x0, z0) to (x1, z1) are
// blocked on the board, as its trail will block them.
void blockWay(SearchBoard& board, float x0, float z0, float x1, float z1) {
    int c0 = coarseOf(x0), c1 = coarseOf(x1), r0 = coarseOf(z0), r1 = coarseOf(z1);
    for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r) {
        for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c) {
            blockBoardCell(board, r, c);
        }
    }
}

// Work for one search, in rows of the board that the territory counts visit: a few tenths of a
// millisecond on this machine, the same on every machine.
constexpr int64_t searchWork = 30000;
// A leg it chooses shorter than this would read as twitching; a wall forces shorter ones.
constexpr float shortestChosenLeg = 60.0f;
// Heads further apart than this cannot meet within the few moves searched: the contest between
// them is the long run's, and what the coarse map's count says of it only breaks the fill.
constexpr float searchReach = 800.0f;
// The planner's move stands unless another wins this many cells of territory more.
constexpr int32_t overrideWorth = 15;
// The work of the look for a move about as good as the one chosen, and the planner's least score
// of a move into a room as good as the best (its tie-breaks lie above it; a move kept from for
// less ground, or into a strip or a smaller room, below).
constexpr int64_t varietyWork = 15000;
constexpr float roomAlike = -5.0f;

// A rider coming past in a lane close beside this one crashes into a wall turned across its way
// just in front of it: the head-on rule gives the crossing to the look-ahead that has gone further
// past the other's line, and this one's has the shorter way to go. Taken only where the crossing
// is won even with the press a frame late, and so close that a rider with a person's quickest
// reaction (0.08 s) cannot turn away before it: the other side of the lane, towards the rider,
// with room to ride on should it turn away after all.
constexpr float cutEscape = 25.0f;

const TurnOption* cutAcross(int player, const TurnOption (&options)[3], float px, float pz,
                            float ox, float oz) {
    const int d = directions[player] & 3;
    const int od = directions[1 - player] & 3;
    if ((d & 1) != (od & 1)) {
        return nullptr;
    }
    const bool alongZ = (od & 1) == 0;
    const float lateral = alongZ ? ox - px : oz - pz;
    // How far the rider has to go to this head's line, and how much less that is a frame late.
    const float ahead = alongZ ? (pz - oz) * static_cast<float>(stepZ[od])
                               : (px - ox) * static_cast<float>(stepX[od]);
    const float lateBy = (d == od ? 0.0f : 2.0f * cycleSpeed * frameStep()) + 2.0f;
    const float gap = std::abs(lateral);
    if (!(gap > 0.5f) || ahead <= gap + lateBy || ahead >= lookAhead + cutEscape) {
        return nullptr;
    }
    const int toward = alongZ ? (lateral > 0.0f ? 1 : 3) : (lateral > 0.0f ? 2 : 0);
    for (int i = 1; i < 3; ++i) {
        const TurnOption& o = options[i];
        if (o.direction == toward && o.safe && o.score > roomTooSmall / 2.0f &&
            o.run > gap + lookAhead) {
            return &o;
        }
    }
    return nullptr;
}

// After its first meeting with the opponent, the search (on a map of 62.5-unit cells, which cannot
// tell a lane beside a wall from open ground) turned Hard back alongside its own first lane, a
// hairpin from it. The strip between the two was too narrow to turn into, and the quarter of the
// arena that it led to stayed empty all round, a prize for whoever found the door. A lane two
// hairpins from its own leaves a strip a rider can turn into.
constexpr float besideOwnLane = 2.0f * hardHairpin;
constexpr float besideLook = 300.0f;  // how far down the new lane it looks
constexpr float besideLeast = 200.0f; // how much of that must run beside a lane of its own

// Whether a lane from (px, pz) along d would run beside one of the player's own finished lanes,
// within besideOwnLane of it, for besideLeast of the next besideLook units.
bool runsBesideOwnLane(int player, int d, float px, float pz) {
    const bool onX = d == 1 || d == 3;
    const float forward = (d == 1 || d == 2) ? 1.0f : -1.0f;
    const float along = onX ? px : pz;
    const float lateral = onX ? pz : px;
    const Trail& t = trails[player];
    const int n = std::clamp(t.openIndex, 0, trailCapacity - 1);
    // Even segments run along z, odd ones along x: those parallel to the lane.
    for (int i = onX ? 1 : 0; i < n; i += 2) {
        const float across = onX ? t.startZ[i] : t.startX[i];
        if (std::abs(across - lateral) > besideOwnLane) {
            continue;
        }
        const float a = ((onX ? t.startX[i] : t.startZ[i]) - along) * forward;
        const float b = ((onX ? t.endX[i] : t.endZ[i]) - along) * forward;
        const float beside = std::min(std::max(a, b), besideLook) - std::max(std::min(a, b), 0.0f);
        if (beside >= besideLeast) {
            return true;
        }
    }
    return false;
}

// Hard: plays as the planner, which fills a room well, but while the opponent is near enough to
// contest the ground between them it searches both players' moves on the coarse map, and takes
// another move than the planner's when that keeps it clearly more territory whatever the
// opponent does: it cuts the opponent off where it can and keeps from being cut off. A rider
// coming past close by it cuts off at once.
ComputerTurn searchOrPlan(int player, TurnOption (&options)[3], float x, float z, float px,
                          float pz, float lead, float margin, const PlannerWay& way, bool opening,
                          uint64_t& random) {
    bool apartInLarger = false;
    const ComputerTurn planned =
        choosePlanner(player, options, x, z, px, pz, margin, way, random, apartInLarger);
    const int other = 1 - player;
    if (std::hypot(cycles[other].x - px, cycles[other].z - pz) > searchReach) {
        return planned;
    }
    const int od = directions[other] & 3;
    // The opponent goes on for as long as this one waits, unless a wall stops it.
    const float otherAhead =
        std::clamp(computerFreeRun(other, cycles[other].x, cycles[other].z, od, 0.0f), 0.0f,
                   cycleSpeed * std::max(lead, 0.0f));
    const float ox = cycles[other].x + static_cast<float>(stepX[od]) * otherAhead;
    const float oz = cycles[other].z + static_cast<float>(stepZ[od]) * otherAhead;
    const TurnOption* cut = cutAcross(player, options, px, pz, ox, oz);
    if (cut != nullptr) {
        return cut->turn;
    }
    // Walled apart in the larger room there is no ground left to contest, and the coarse map,
    // which still saw the two joined through a door the planner's widened walls shut, laid lanes
    // across Hard's own room that cut it in two: the planner fills it.
    if (apartInLarger) {
        return planned;
    }
    static SearchBoard board; // program start; rebuilt for each decision
    coarseBoard(board);
    blockWay(board, x, z, px, pz);
    blockWay(board, cycles[other].x, cycles[other].z, ox, oz);
    const int d = directions[player] & 3;
    const SearchHead own{coarseOf(pz), coarseOf(px), d};
    const SearchHead theirs{coarseOf(oz), coarseOf(ox), od};
    const Trail& t = trails[player];
    const int n = std::clamp(t.openIndex, 0, trailCapacity - 1);
    const float leg = std::abs(px - t.startX[n]) + std::abs(pz - t.startZ[n]);
    const TurnOption& straight = options[0];
    const bool mustTurn = !straight.safe || straight.run < margin + way.wallRoom;
    // Only moves the planner finds room enough beyond: the coarse map cannot tell a lane between
    // two of its own legs from open ground.
    bool allowed[3];
    for (int i = 0; i < 3; ++i) {
        allowed[i] = options[i].safe;
    }
    if (mustTurn) {
        allowed[0] = false;
    } else if (leg < shortestChosenLeg && planned == ComputerTurn::straight) {
        allowed[1] = allowed[2] = false;
    }
    // Its own stream breaks the ties: two computers at mirrored starts play different games.
    const bool rightFirst = (platform::nextRandom(random) & 1) != 0;
    const int order[3] = {moveStraight, rightFirst ? moveRight : moveLeft,
                          rightFirst ? moveLeft : moveRight};
    const int preferred = static_cast<int>(planned);
    const SearchOutcome found =
        searchMoves(board, own, theirs, allowed, order, preferred, overrideWorth, searchWork);
    // The planner decides when the two are walled apart (there is no territory left to win) and
    // when every line crashes on a map too coarse for the lanes it rides in.
    if (found.separated || found.best < 0 || found.score <= searchLost) {
        return planned;
    }
    // In its opening, a turn of the search's back beside a lane of its own waits until the lane
    // it lays would be two hairpins from it.
    int chosen = found.best;
    if (opening && found.best != static_cast<int>(planned) && found.best != moveStraight &&
        runsBesideOwnLane(player, options[found.best].direction, px, pz)) {
        chosen = static_cast<int>(planned);
    }
    // The seed picks among the moves about as good: only those the planner finds as good a room
    // beyond.
    bool alike[3];
    for (int i = 0; i < 3; ++i) {
        alike[i] = allowed[i] && options[i].score > roomAlike;
    }
    // In its opening only: the games part there, and a move a little worse later costs a fill.
    if (!opening) {
        return options[chosen].turn;
    }
    return options[varyAmongNearBest(board, own, theirs, alike, order, chosen, varietyWork, random)]
        .turn;
}

} // namespace

float drawHardRide(uint64_t& random) {
    return shortestRide + rideSpread * randomUnit(random);
}

// Easy: a short look, a late and sometimes wrong judgement of which side is better.
ComputerTurn chooseEasy(TurnOption (&options)[3], float margin, uint64_t& random) {
    const float mustTurn = margin + 30.0f + 90.0f * randomUnit(random);
    TurnOption& straight = options[0];
    const bool turnAnyway = straight.run > 400.0f && randomUnit(random) < 0.004f;
    if (straight.safe && straight.run > mustTurn && !turnAnyway) {
        return ComputerTurn::straight;
    }
    TurnOption* sides[2] = {&options[1], &options[2]};
    if (!sides[0]->safe && !sides[1]->safe) {
        return straight.safe ? ComputerTurn::straight : pickSafest(options);
    }
    if (!sides[0]->safe || !sides[1]->safe) {
        return sides[0]->safe ? sides[0]->turn : sides[1]->turn;
    }
    // It sees only a short way down each side, and now and then picks the wrong one.
    const float seenLeft = std::min(sides[0]->run, 350.0f);
    const float seenRight = std::min(sides[1]->run, 350.0f);
    bool left = seenLeft > seenRight || (seenLeft == seenRight && randomUnit(random) < 0.5f);
    if (randomUnit(random) < 0.3f) {
        left = !left;
    }
    return left ? sides[0]->turn : sides[1]->turn;
}

// Normal searches the contest as Hard does, with its slower reaction and without Hard's lanes
// back and forth and its looks at the room it shares: the opening cut across its nose is a line a
// beginner's computer must see too. Turned away from the opponent in its opening as Hard is, it
// lost more rounds to the wall avoider (seeds 1001 to 1030: 4 won, 16 lost, against 11 won and
// 19 lost).
ComputerTurn chooseNormal(int player, TurnOption (&options)[3], float x, float z, float px,
                          float pz, float lead, float margin, const DriverRound& round,
                          uint64_t& random) {
    // A decision with no round begun (as the benchmark's) is past any opening.
    const bool opening = round.live && round.seconds < hardOpening;
    return searchOrPlan(player, options, x, z, px, pz, lead, margin,
                        PlannerWay{hardWallRoom, 0.0f, shortRide, SharedLook::nearerWall,
                                   opening ? awayAlike : 0.0f},
                        opening, random);
}

ComputerTurn chooseHard(int player, TurnOption (&options)[3], float x, float z, float px, float pz,
                        float lead, float margin, const DriverRound& round, uint64_t& random) {
    const bool opening = round.live && round.seconds < hardOpening;
    const int other = 1 - player;
    const bool near = std::hypot(cycles[other].x - px, cycles[other].z - pz) <= broadLookNear;
    return searchOrPlan(
        player, options, x, z, px, pz, lead, margin,
        PlannerWay{hardWallRoom, hardHairpin, round.ride > 0.0f ? round.ride : shortRide,
                   opening || near ? SharedLook::awayFromOpponent : SharedLook::broad,
                   opening ? awayAlike : 0.0f},
        opening, random);
}
