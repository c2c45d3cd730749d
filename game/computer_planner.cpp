#include "game/computer_planner.h"

#include <algorithm>
#include <cmath>

#include "game/collision.h"
#include "game/cycle.h"

namespace {

// Hard's broad look at a room it shares with the opponent: a move whose room, seen with the walls
// widened, is less than this share of another's rides into a strip. A strip along the opponent's
// wall leads to open ground only at its far end, which the opponent closes; Hard's own lanes close
// one as well, and a ring ridden into it shuts Hard out of the room it has just walled in.
constexpr float stripShare = 0.5f;
// Below this many cells of the widened map no move's room is broad: nothing to keep to.
constexpr int32_t broadRoomLeast = 500;

// Hard's look at the contest for the room it shares with the opponent: a door too narrow for the
// planner's rooms still lets a rider through, and the ground behind it goes to whoever is nearer.
// A move into the shared room that leaves Hard this many cells fewer of the ground it reaches
// first than another such move does (a fiftieth of the arena) is kept from: below every move
// that keeps them, above every move into a strip or a smaller room.
constexpr int32_t territoryWorth = 300;
constexpr float lessTerritory = -10.0f; // below any tie-break between moves alike

// Hard weighs its moves on the rooms seen through narrower doors where the largest of them is this
// many times the largest seen with the walls widened fully, and this many cells larger: a room
// joined through a door, not the same room seen a little larger. At twice, Hard lost more rounds
// to the territory player; at three times, more to the wall avoider.
constexpr float roomBehindDoor = 2.5f;
constexpr int doorRoomLeast = 2000;

// What one decision of the planner looks at: each move ridden a little way, the opponent's head
// as a ride, and whether the wall ahead makes it turn.
struct PlannerSight {
    Ride rides[3];
    Ride theirs;
    bool mustTurn;
};

// What the rooms on the map labelled last say of each move, and of the opponent's.
struct RoomsSeen {
    RoomLook theirs;
    RoomLook looks[3];
    int widest;
    bool sharesRoom;
};

// Each move is looked at as ridden a little way: through a narrow gap that way the cell beyond
// lies in another room. A turn forced by the wall ahead leaves the gap in front of the wall
// closed, as it soon will be. The opponent's room is whatever lies ahead of or beside its head.
PlannerSight lookDownMoves(int player, const TurnOption (&options)[3], float x, float z, float px,
                           float pz, bool mustTurn, float ride) {
    beginFineLook(x, z, px, pz);
    PlannerSight sight{};
    for (int i = 0; i < 3; ++i) {
        const TurnOption& o = options[i];
        const float length =
            i == 0 && mustTurn ? std::max(o.run, 0.0f) + lookAhead : std::clamp(o.run, 0.0f, ride);
        sight.rides[i] = drawRide(px, pz, o.direction, length);
    }
    labelFineRooms();
    const int other = 1 - player;
    const int od = directions[other] & 3;
    sight.theirs = Ride{fineOf(cycles[other].z), fineOf(cycles[other].x), od, cycles[other].x,
                        cycles[other].z};
    sight.mustTurn = mustTurn;
    return sight;
}

RoomsSeen lookAtRooms(const TurnOption (&options)[3], const PlannerSight& sight) {
    RoomsSeen seen{roomBeyond(sight.theirs), {}, 0, false};
    for (int i = 0; i < 3; ++i) {
        RoomLook& look = seen.looks[i];
        look = options[i].safe ? roomBeyond(sight.rides[i]) : RoomLook{-1, 0};
        // A room the opponent rides in too is only half its own: a room of its own, walled
        // off from the opponent, is worth more than a larger one it has to share.
        if (look.id >= 0 && look.id == seen.theirs.id) {
            look.size /= 2;
            seen.sharesRoom = true;
        }
        seen.widest = std::max(seen.widest, look.size);
    }
    return seen;
}

// The rooms the moves lead into, on the map with the walls widened, or with them widened less
// where that shows more.
RoomsSeen seeRooms(const TurnOption (&options)[3], const PlannerSight& sight, SharedLook shared) {
    RoomsSeen seen = lookAtRooms(options, sight);
    // Among lanes too close to turn between, as in the narrow ends of a round, no move leads
    // into any room once the walls are widened, and the tie went to the nearer wall, often a
    // blind corridor: the rooms are looked at again with the walls widened less, where which
    // way has the most left still shows.
    if (seen.widest == 0 && (options[0].safe || options[1].safe || options[2].safe)) {
        labelFineRooms(narrowWidening);
        return lookAtRooms(options, sight);
    }
    if (shared != SharedLook::nearerWall) {
        // Hard looks through narrower doors as well: a strip between two lanes, too narrow for a
        // room once the walls are widened, still lets a rider through to the ground beyond it,
        // and a quarter of the arena behind such a door stayed empty all round while the two
        // riders spiralled in beside it. Where the rooms seen with the walls widened less are
        // far larger, Hard weighs its moves on those.
        labelFineRooms(narrowWidening);
        const RoomsSeen narrow = lookAtRooms(options, sight);
        if (static_cast<float>(narrow.widest) >= roomBehindDoor * static_cast<float>(seen.widest) &&
            narrow.widest >= seen.widest + doorRoomLeast) {
            return narrow;
        }
    }
    return seen;
}

// Each safe move scores 0 when its room is about the largest, and below that by how much
// smaller; false when no move is safe.
bool scoreByRoom(TurnOption (&options)[3], const RoomsSeen& seen) {
    // Rooms a few cells apart are the same room seen past different rides.
    const int slack = 24 + seen.widest / 32;
    bool anySafe = false;
    for (int i = 0; i < 3; ++i) {
        TurnOption& o = options[i];
        if (!o.safe) {
            o.score = -1e9f;
            continue;
        }
        anySafe = true;
        o.score = seen.looks[i].size >= seen.widest - slack
                      ? 0.0f
                      : roomTooSmall + static_cast<float>(seen.looks[i].size);
    }
    return anySafe;
}

// Hard's broad look: moves into the shared room that lead into a strip of it, seen with the walls
// widened further, score below every move that keeps to broad ground.
void keepFromStrips(TurnOption (&options)[3], const RoomsSeen& seen, const PlannerSight& sight) {
    int32_t broad[3] = {-1, -1, -1};
    int32_t broadest = 0;
    bool labelled = false;
    for (int i = 0; i < 3; ++i) {
        if (options[i].safe && options[i].score == 0.0f && seen.looks[i].id == seen.theirs.id) {
            if (!labelled) {
                labelBroadRooms();
                labelled = true;
            }
            broad[i] = broadRoomBeyond(sight.rides[i]).size;
            broadest = std::max(broadest, broad[i]);
        }
    }
    if (broadest < broadRoomLeast) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (broad[i] >= 0 &&
            static_cast<float>(broad[i]) < stripShare * static_cast<float>(broadest)) {
            // Below every move that keeps to broad ground, above every move into a smaller
            // room.
            options[i].score = roomTooSmall / 2.0f + static_cast<float>(broad[i]);
        }
    }
}

// Weighed only where it decides: between two or more moves alike into the shared room, and not
// while straight on is one of them and need not turn, since straight on is then taken.
void keepToTerritory(TurnOption (&options)[3], const RoomsSeen& seen, const PlannerSight& sight) {
    const bool mustTurn = sight.mustTurn;
    bool weighed[3];
    int alike = 0;
    for (int i = 0; i < 3; ++i) {
        weighed[i] = (i > 0 || !mustTurn) && options[i].safe && options[i].score == 0.0f &&
                     seen.looks[i].id == seen.theirs.id;
        alike += weighed[i] ? 1 : 0;
    }
    if (alike < 2 || (!mustTurn && options[0].score == 0.0f)) {
        return;
    }
    beginTerritory(sight.theirs);
    int32_t territory[3] = {0, 0, 0};
    int32_t most = 0;
    for (int i = 0; i < 3; ++i) {
        if (weighed[i]) {
            territory[i] = territoryBeyond(sight.rides[i]);
            most = std::max(most, territory[i]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (weighed[i] && territory[i] < most - territoryWorth) {
            options[i].score = lessTerritory;
        }
    }
}

// Alone in its room, a lane ridden to its wall is followed by one back beside it, a hairpin apart:
// a room filled in close lanes lasts longer than one filled in rings as far apart as the wall
// ahead makes it turn. The turn back, a hairpin after the turn that ended a lane, when it is safe
// and keeps to the largest room; none otherwise.
const TurnOption* hairpinBack(int player, const TurnOption (&options)[3], float px, float pz,
                              float hairpin) {
    const Trail& t = trails[player];
    const int n = t.openIndex;
    if (n < 1 || n >= trailCapacity) {
        return nullptr;
    }
    const float leg = std::abs(px - t.startX[n]) + std::abs(pz - t.startZ[n]);
    const float lx = t.startX[n] - t.startX[n - 1];
    const float lz = t.startZ[n] - t.startZ[n - 1];
    const float lane = std::abs(lx) + std::abs(lz);
    if (leg < hairpin || leg >= 2.0f * hairpin || lane <= 4.0f * hairpin) {
        return nullptr;
    }
    const int d = options[0].direction;
    const int laneDir = std::abs(lx) > std::abs(lz) ? (lx > 0 ? 1 : 3) : (lz > 0 ? 2 : 0);
    if (d != rightOf(laneDir) && d != leftOf(laneDir)) {
        return nullptr;
    }
    // The same way round as the turn that ended the lane: back along it.
    const TurnOption& back = options[d == rightOf(laneDir) ? 2 : 1];
    return back.safe && back.score == 0.0f ? &back : nullptr;
}

// Between two sides with room alike, the nearer wall: a room filled from its edge inwards is
// filled whole. Hard in its opening or near the opponent takes the way furthest from it.
ComputerTurn nearerWall(TurnOption (&options)[3], const RoomsSeen& seen, const PlannerSight& sight,
                        SharedLook shared, float awaySpread, uint64_t& random) {
    TurnOption* best = nullptr;
    for (int i = sight.mustTurn ? 1 : 0; i < 3; ++i) {
        TurnOption& o = options[i];
        if (!o.safe) {
            continue;
        }
        float tieBreak = -0.001f * std::min(o.run, 4000.0f) + 0.0001f * randomUnit(random);
        if (shared == SharedLook::awayFromOpponent && seen.looks[i].id == seen.theirs.id) {
            const float rows = static_cast<float>(sight.rides[i].row - sight.theirs.row);
            const float cols = static_cast<float>(sight.rides[i].col - sight.theirs.col);
            // Moves that end about as far off are alike: the seed picks among them.
            tieBreak =
                0.01f * (std::sqrt(rows * rows + cols * cols) + awaySpread * randomUnit(random));
        }
        o.score += tieBreak;
        if (best == nullptr || o.score > best->score) {
            best = &o;
        }
    }
    if (best == nullptr) {
        return options[0].safe ? ComputerTurn::straight : pickSafest(options);
    }
    return best->turn;
}

} // namespace

ComputerTurn choosePlanner(int player, TurnOption (&options)[3], float x, float z, float px,
                           float pz, float margin, const PlannerWay& way, uint64_t& random,
                           bool& apartInLarger) {
    const TurnOption& straight = options[0];
    const bool mustTurn = !straight.safe || straight.run < margin + way.wallRoom;
    const PlannerSight sight = lookDownMoves(player, options, x, z, px, pz, mustTurn, way.ride);
    const RoomsSeen seen = seeRooms(options, sight, way.shared);
    apartInLarger = !seen.sharesRoom && seen.theirs.id >= 0 && seen.widest > seen.theirs.size;
    const bool anySafe = scoreByRoom(options, seen);
    if (way.shared == SharedLook::broad) {
        keepFromStrips(options, seen, sight);
    }
    if (!anySafe) {
        return pickSafest(options);
    }
    if (way.shared == SharedLook::broad) {
        keepToTerritory(options, seen, sight);
    }
    if (!mustTurn && straight.score == 0.0f) {
        if (way.hairpin > 0.0f && seen.looks[0].id != seen.theirs.id) {
            const TurnOption* back = hairpinBack(player, options, px, pz, way.hairpin);
            if (back != nullptr) {
                return back->turn;
            }
        }
        return ComputerTurn::straight;
    }
    return nearerWall(options, seen, sight, way.shared, way.awaySpread, random);
}
