#include "game/computer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/collision.h"
#include "game/computer_maps.h"
#include "game/computer_search.h"
#include "game/computer_variety.h"
#include "game/cycle.h"
#include "game/match.h"
#include "input/devices.h"
#include "platform/random.h"

// Program start; written by the command line and the menu.
ComputerOptions computerOptions = computerOptionsAtStart;

namespace {

using platform::nextRandom;

float randomUnit(uint64_t& state) { // 0 to 1
    return static_cast<float>(nextRandom(state) >> 40) * (1.0f / 16777216.0f);
}
uint64_t streamFor(uint64_t seed, int player, int32_t match) {
    uint64_t s = seed ^ (0xA0761D6478BD642Full * static_cast<uint64_t>(player + 1)) ^
                 (0xE7037ED1A0B428DBull * static_cast<uint64_t>(match));
    nextRandom(s);
    return s;
}

// What one driver remembers between frames.
struct ComputerDriver {
    double clock;         // game seconds this driver has seen pass
    double lastTurnAt;    // clock at its last press
    double pendingAt;     // clock at which the pending turn is pressed
    ComputerTurn pending; // decided, waiting for the reaction delay
    uint8_t holding;      // a button was pressed last frame: released before the next press
    uint8_t counting;     // the frame before ran the game, so its step counts
    uint8_t roundLive;    // 0 until a round without a crash is seen
    int32_t plannedIndex; // the open segment the pending turn was decided on
    int32_t matchNumber;  // games begun while driving, for the seed
    uint64_t random;      // seeded random stream
    float ride;           // Hard's look down each move this round; 0 until it draws one
    double roundBegan;    // clock as this round began
    float lastStep;       // the step of the frame before
    uint16_t unevenFor;   // frames to go before the frames count as even again
};

// Program start; each is wiped when it is switched on.
ComputerDriver computerDrivers[2];

struct Option {
    ComputerTurn turn;
    int direction;
    float run; // exact free run after taking it, world units
    bool safe;
    float score;
};

// The frame's step, as the driver plans with it: a 60 Hz frame before the first is measured.
float frameStep() {
    const float step = frameClock.stepPlayerOne;
    return step > 0.0f ? std::min(step, 0.1f) : 1.0f / 60.0f;
}

// The lowest step a frame may take: one frame late must still be safe.
float frameMargin() {
    return 2.0f * cycleSpeed * frameStep() + 5.0f;
}

// A leg shorter than this is looked down for a way out before it is taken: the maps are coarser
// than the walls, and a narrow lane is invisible on them.
constexpr float shortLeg = 1200.0f;

// Whether, at one of looks points along the option's leg (from x, z, after skipping lead; the
// far end first), a turn to either side leaves room to turn again; long legs always have.
bool hasWayOut(int player, const Option& o, float x, float z, float lead, float reach,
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

ComputerTurn pickSafest(const Option (&options)[3]) {
    int best = 0;
    for (int i = 1; i < 3; ++i) {
        if (options[i].run > options[best].run) {
            best = i;
        }
    }
    return options[best].turn;
}

// Easy: a short look, a late and sometimes wrong judgement of which side is better.
ComputerTurn chooseEasy(Option (&options)[3], float margin, uint64_t& random) {
    const float mustTurn = margin + 30.0f + 90.0f * randomUnit(random);
    Option& straight = options[0];
    const bool turnAnyway = straight.run > 400.0f && randomUnit(random) < 0.004f;
    if (straight.safe && straight.run > mustTurn && !turnAnyway) {
        return ComputerTurn::straight;
    }
    Option* sides[2] = {&options[1], &options[2]};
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

// How far the planner looks down each move: a little way, about 94 units. Ridden to their ends,
// the legs cut the room into parts that a fill of short lanes would have joined, and a room was
// filled worse.
constexpr float shortRide = 6.0f * fineCell;
// Hard draws its look for each round from this range, about 70 to 117 units: where the room
// ahead looks too small, and so where it turns, moves with it. Two computers at the same
// starts then play a different game from every seed; each length fills a room as well.
constexpr float shortestRide = 4.5f * fineCell;
constexpr float rideSpread = 3.0f * fineCell;
// The planner's score of a move into a smaller room than another move leaves, plus that room's
// size: below any move that keeps to the largest room, and the larger room still the better.
constexpr float roomTooSmall = -1e6f;

// Hard's broad look at a room it shares with the opponent: a move whose room, seen with the walls
// widened, is less than this share of another's rides into a strip. A strip along the opponent's
// wall leads to open ground only at its far end, which the opponent closes; Hard's own lanes close
// one as well, and a ring ridden into it shuts Hard out of the room it has just walled in.
constexpr float stripShare = 0.5f;
// Below this many cells of the widened map no move's room is broad: nothing to keep to.
constexpr int32_t broadRoomLeast = 500;
// For its first seconds of a round Hard lays its lanes to the arena's edge, strips or not: an
// opponent riding laps along the edge at a fixed distance, which closes its first lap exactly onto
// its own wall (a rider along a wall is never stopped by it), would otherwise ride them for ever.
// One of Hard's first lanes across that lap breaks it.
constexpr double hardOpening = 25.0;
// Nor within this distance of the opponent: every room between the two is a strip of lanes there,
// and the contest between them is the search's to weigh.
constexpr float broadLookNear = 400.0f;

// How the planner weighs moves into the room it shares with the opponent, besides counting it
// as half its own.
enum class SharedLook : uint8_t {
    nearerWall, // between moves alike, the nearer wall, as in a room of its own (Normal)
    // Hard in its opening or near the opponent: between moves alike, the one whose look ends
    // furthest from the opponent. Taking the nearer wall at their first walls, Hard and Normal
    // walled each other into one quadrant, three quarters of the arena left to nobody; away from
    // the opponent is ground Hard reaches first.
    awayFromOpponent,
    broad, // Hard otherwise: the nearer wall, and moves into strips kept from
};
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

// Alone in its room, a lane ridden to its wall is followed by one back beside it, a hairpin apart:
// a room filled in close lanes lasts longer than one filled in rings as far apart as the wall
// ahead makes it turn. The turn back, a hairpin after the turn that ended a lane, when it is safe
// and keeps to the largest room; none otherwise.
const Option* hairpinBack(int player, const Option (&options)[3], float px, float pz,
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
    const Option& back = options[d == rightOf(laneDir) ? 2 : 1];
    return back.safe && back.score == 0.0f ? &back : nullptr;
}

// Hard's look at the contest for the room it shares with the opponent: a door too narrow for the
// planner's rooms still lets a rider through, and the ground behind it goes to whoever is nearer.
// A move into the shared room that leaves Hard this many cells fewer of the ground it reaches
// first than another such move does (a fiftieth of the arena) is kept from: below every move
// that keeps them, above every move into a strip or a smaller room.
constexpr int32_t territoryWorth = 300;
constexpr float lessTerritory = -10.0f; // below any tie-break between moves alike

// Weighed only where it decides: between two or more moves alike into the shared room, and not
// while straight on is one of them and need not turn, since straight on is then taken.
void keepToTerritory(Option (&options)[3], const RoomLook (&looks)[3], const Ride (&rides)[3],
                     int32_t theirRoom, const Ride& theirRide, bool mustTurn) {
    bool weighed[3];
    int alike = 0;
    for (int i = 0; i < 3; ++i) {
        weighed[i] = (i > 0 || !mustTurn) && options[i].safe && options[i].score == 0.0f &&
                     looks[i].id == theirRoom;
        alike += weighed[i] ? 1 : 0;
    }
    if (alike < 2 || (!mustTurn && options[0].score == 0.0f)) {
        return;
    }
    beginTerritory(theirRide);
    int32_t territory[3] = {0, 0, 0};
    int32_t most = 0;
    for (int i = 0; i < 3; ++i) {
        if (weighed[i]) {
            territory[i] = territoryBeyond(rides[i]);
            most = std::max(most, territory[i]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (weighed[i] && territory[i] < most - territoryWorth) {
            options[i].score = lessTerritory;
        }
    }
}

// Hard weighs its moves on the rooms seen through narrower doors where the largest of them is this
// many times the largest seen with the walls widened fully, and this many cells larger: a room
// joined through a door, not the same room seen a little larger. At twice, Hard lost more rounds
// to the territory player; at three times, more to the wall avoider.
constexpr float roomBehindDoor = 2.5f;
constexpr int doorRoomLeast = 2000;

// The planner (Normal, and Hard's way to fill a room): keeps to the largest room it can reach,
// measured on the fine map after each move, and runs straight on as far as it safely goes, so that
// it fills a room from its edge inwards; with a hairpin width, in lanes back and forth where the
// room is its own. Each move is looked down for ride units at most. apartInLarger is set when no
// move leads into the opponent's room and the largest room one leads into is larger than its.
ComputerTurn choosePlanner(int player, Option (&options)[3], float x, float z, float px, float pz,
                           float margin, float wallRoom, float hairpin, float ride,
                           SharedLook shared, float awaySpread, uint64_t& random,
                           bool& apartInLarger) {
    Option& straight = options[0];
    const bool mustTurn = !straight.safe || straight.run < margin + wallRoom;
    // Each move is looked at as ridden a little way: through a narrow gap that way the cell
    // beyond lies in another room. A turn forced by the wall ahead leaves the gap in front
    // of the wall closed, as it soon will be.
    auto rideLength = [&](int i) {
        const Option& o = options[i];
        if (i == 0 && mustTurn) {
            return std::max(o.run, 0.0f) + lookAhead;
        }
        return std::clamp(o.run, 0.0f, ride);
    };
    beginFineLook(x, z, px, pz);
    Ride rides[3];
    for (int i = 0; i < 3; ++i) {
        rides[i] = drawRide(px, pz, options[i].direction, rideLength(i));
    }
    labelFineRooms();
    // The opponent's room: whatever lies ahead of or beside its head.
    const int other = 1 - player;
    const int od = directions[other] & 3;
    const Ride theirRide{fineOf(cycles[other].z), fineOf(cycles[other].x), od, cycles[other].x,
                         cycles[other].z};
    // What the rooms on the map labelled last say of each move, and of the opponent's.
    struct RoomsSeen {
        RoomLook theirs;
        RoomLook looks[3];
        int widest;
        bool sharesRoom;
    };
    auto lookAtRooms = [&]() {
        RoomsSeen seen{roomBeyond(theirRide), {}, 0, false};
        for (int i = 0; i < 3; ++i) {
            RoomLook& look = seen.looks[i];
            look = options[i].safe ? roomBeyond(rides[i]) : RoomLook{-1, 0};
            // A room the opponent rides in too is only half its own: a room of its own, walled
            // off from the opponent, is worth more than a larger one it has to share.
            if (look.id >= 0 && look.id == seen.theirs.id) {
                look.size /= 2;
                seen.sharesRoom = true;
            }
            seen.widest = std::max(seen.widest, look.size);
        }
        return seen;
    };
    RoomsSeen seen = lookAtRooms();
    // Among lanes too close to turn between, as in the narrow ends of a round, no move leads
    // into any room once the walls are widened, and the tie went to the nearer wall, often a
    // blind corridor: the rooms are looked at again with the walls widened less, where which
    // way has the most left still shows.
    if (seen.widest == 0 && (options[0].safe || options[1].safe || options[2].safe)) {
        labelFineRooms(narrowWidening);
        seen = lookAtRooms();
    } else if (shared != SharedLook::nearerWall) {
        // Hard looks through narrower doors as well: a strip between two lanes, too narrow for a
        // room once the walls are widened, still lets a rider through to the ground beyond it,
        // and a quarter of the arena behind such a door stayed empty all round while the two
        // riders spiralled in beside it. Where the rooms seen with the walls widened less are
        // far larger, Hard weighs its moves on those.
        labelFineRooms(narrowWidening);
        const RoomsSeen narrow = lookAtRooms();
        if (static_cast<float>(narrow.widest) >= roomBehindDoor * static_cast<float>(seen.widest) &&
            narrow.widest >= seen.widest + doorRoomLeast) {
            seen = narrow;
        }
    }
    const RoomLook& theirs = seen.theirs;
    RoomLook(&looks)[3] = seen.looks;
    const int widest = seen.widest;
    const bool sharesRoom = seen.sharesRoom;
    apartInLarger = !sharesRoom && theirs.id >= 0 && widest > theirs.size;
    // Rooms a few cells apart are the same room seen past different rides.
    const int slack = 24 + widest / 32;
    bool anySafe = false;
    for (int i = 0; i < 3; ++i) {
        Option& o = options[i];
        if (!o.safe) {
            o.score = -1e9f;
            continue;
        }
        anySafe = true;
        o.score = looks[i].size >= widest - slack
                      ? 0.0f
                      : roomTooSmall + static_cast<float>(looks[i].size);
    }
    if (shared == SharedLook::broad) {
        int32_t broad[3] = {-1, -1, -1};
        int32_t broadest = 0;
        bool labelled = false;
        for (int i = 0; i < 3; ++i) {
            if (options[i].safe && options[i].score == 0.0f && looks[i].id == theirs.id) {
                if (!labelled) {
                    labelBroadRooms();
                    labelled = true;
                }
                broad[i] = broadRoomBeyond(rides[i]).size;
                broadest = std::max(broadest, broad[i]);
            }
        }
        if (broadest >= broadRoomLeast) {
            for (int i = 0; i < 3; ++i) {
                if (broad[i] >= 0 &&
                    static_cast<float>(broad[i]) < stripShare * static_cast<float>(broadest)) {
                    // Below every move that keeps to broad ground, above every move into a
                    // smaller room.
                    options[i].score = roomTooSmall / 2.0f + static_cast<float>(broad[i]);
                }
            }
        }
    }
    if (!anySafe) {
        return pickSafest(options);
    }
    if (shared == SharedLook::broad) {
        keepToTerritory(options, looks, rides, theirs.id, theirRide, mustTurn);
    }
    if (!mustTurn && straight.score == 0.0f) {
        if (hairpin > 0.0f && looks[0].id != theirs.id) {
            const Option* back = hairpinBack(player, options, px, pz, hairpin);
            if (back != nullptr) {
                return back->turn;
            }
        }
        return ComputerTurn::straight;
    }
    // Between two sides with room alike, the nearer wall: a room filled from its edge inwards
    // is filled whole.
    Option* best = nullptr;
    for (int i = mustTurn ? 1 : 0; i < 3; ++i) {
        Option& o = options[i];
        if (!o.safe) {
            continue;
        }
        float tieBreak = -0.001f * std::min(o.run, 4000.0f) + 0.0001f * randomUnit(random);
        if (shared == SharedLook::awayFromOpponent && looks[i].id == theirs.id) {
            const float rows = static_cast<float>(rides[i].row - fineOf(cycles[other].z));
            const float cols = static_cast<float>(rides[i].col - fineOf(cycles[other].x));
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
        return straight.safe ? ComputerTurn::straight : pickSafest(options);
    }
    return best->turn;
}

void releaseTurnInputs(int player) {
    if (player == 0) {
        inputState.mouse.rgbButtons[0] = 0;
        inputState.mouse.rgbButtons[1] = 0;
    } else {
        inputState.keys[keyComma] = 0;
        inputState.keys[keyPeriod] = 0;
        inputState.joystick.rgbButtons[0] = 0;
        inputState.joystick.rgbButtons[1] = 0;
    }
}

void pressTurn(int player, ComputerTurn turn) {
    const int left = turn == ComputerTurn::left ? 1 : 0;
    if (player == 0) {
        inputState.mouse.rgbButtons[left ? 0 : 1] = 0x80;
    } else {
        inputState.keys[left ? keyComma : keyPeriod] = 0x80;
    }
}

ComputerDriver freshDriver(int player) {
    ComputerDriver d{};
    d.lastTurnAt = -1e9;
    d.pending = ComputerTurn::straight;
    d.plannedIndex = -1;
    d.random = streamFor(computerOptions.seed, player, 0);
    return d;
}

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

const Option* cutAcross(int player, const Option (&options)[3], float px, float pz, float ox,
                        float oz) {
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
        const Option& o = options[i];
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
ComputerTurn chooseHard(int player, Option (&options)[3], float x, float z, float px, float pz,
                        float lead, float margin, float ride, float wallRoom, float hairpin,
                        SharedLook shared, bool opening, uint64_t& random) {
    bool apartInLarger = false;
    const ComputerTurn planned =
        choosePlanner(player, options, x, z, px, pz, margin, wallRoom, hairpin, ride, shared,
                      opening ? awayAlike : 0.0f, random, apartInLarger);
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
    const Option* cut = cutAcross(player, options, px, pz, ox, oz);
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
    const Option& straight = options[0];
    const bool mustTurn = !straight.safe || straight.run < margin + wallRoom;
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
    const bool rightFirst = (nextRandom(random) & 1) != 0;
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

ComputerSkillTraits computerSkillTraits(ComputerSkill skill) {
    switch (skill) {
    case ComputerSkill::easy:
        return {0.25, 0.25};
    case ComputerSkill::hard:
        return {0.05, 0.08};
    case ComputerSkill::normal:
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
    for (ComputerSkill s : {ComputerSkill::easy, ComputerSkill::normal, ComputerSkill::hard}) {
        if (std::strcmp(text, computerSkillName(s)) == 0) {
            skill = s;
            return true;
        }
    }
    return false;
}

void setComputerDrives(int player, bool on) {
    computerOptions.drives[player] = on ? 1 : 0;
    if (on) {
        computerDrivers[player] = freshDriver(player);
    }
}

ComputerTurn chooseComputerTurn(int player, ComputerSkill skill, float lead, uint64_t& random) {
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

    Option options[3] = {{ComputerTurn::straight, d, 0, false, 0},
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
    const bool uneven = computerDrivers[player].unevenFor > 0;
    const float earlyBy = uneven ? std::min(lateBy, leadDistance) : 0.0f;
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
    for (Option& o : options) {
        const bool straight = o.turn == ComputerTurn::straight;
        if (looks > 0 && o.safe &&
            !hasWayOut(player, o, straight ? c.x : px, straight ? c.z : pz,
                       straight ? leadDistance : 0.0f, reach, turnRoom, looks)) {
            o.safe = false;
            o.run = std::min(o.run, turnRoom); // the last resort, if all are dead ends
        }
    }
    // A decision with no round begun (as the benchmark's) is past any opening.
    const ComputerDriver& driver = computerDrivers[player];
    const bool opening = driver.roundLive == 1 && driver.clock - driver.roundBegan < hardOpening;
    const int other = 1 - player;
    const bool near = std::hypot(cycles[other].x - px, cycles[other].z - pz) <= broadLookNear;
    const SharedLook shared = opening || near ? SharedLook::awayFromOpponent : SharedLook::broad;
    switch (skill) {
    case ComputerSkill::easy:
        return chooseEasy(options, margin, random);
    case ComputerSkill::normal:
        // Normal searches the contest as Hard does, with its slower reaction and without Hard's
        // lanes back and forth and its looks at the room it shares: the opening cut across its
        // nose is a line a beginner's computer must see too. Turned away from the opponent in its
        // opening as Hard is, it lost more rounds to the wall avoider (seeds 1001 to 1030: 4 won,
        // 16 lost, against 11 won and 19 lost).
        return chooseHard(player, options, c.x, c.z, px, pz, lead, margin, shortRide, hardWallRoom,
                          0.0f, SharedLook::nearerWall, opening, random);
    case ComputerSkill::hard:
    default:
        return chooseHard(player, options, c.x, c.z, px, pz, lead, margin,
                          driver.ride > 0.0f ? driver.ride : shortRide, hardWallRoom, hardHairpin,
                          shared, opening, random);
    }
}

namespace {

// The frames' steps are floats, so five steps of 0.0099999998 s fall 2 ns short of 0.05 s: a
// press counts as due once the clock is this close to its time, far less than any frame.
constexpr double clockTolerance = 1e-5;

bool reached(double clock, double at) {
    return clock + clockTolerance >= at;
}

// The time from now to the frame in which a press due at pressAt is made, if the frames go on
// as the last one went: the decision plans for where the cycle is then, not a frame short of it.
double leadToFrame(double clock, double pressAt) {
    const double step = frameClock.stepPlayerOne;
    const double wait = pressAt - clock;
    if (!(step > 0.0) || wait <= clockTolerance) {
        return std::max(wait, 0.0);
    }
    return std::ceil((wait - clockTolerance) / step) * step;
}

// Frames whose steps differ by more than this are uneven; after such a frame, this many frames
// must pass before they count as even again.
constexpr float unevenStep = 1e-6f;
constexpr uint16_t unevenFrames = 120;

// One frame of player p's driver: its turn inputs become the driver's.
void drivePlayer(int p) {
    ComputerDriver& driver = computerDrivers[p];
    releaseTurnInputs(p);
    // The step measured in the frame before is the game time that has passed since.
    if (driver.counting == 1) {
        driver.clock += frameClock.stepPlayerOne;
        // Frames that differ can bring a press a frame early: for the next two seconds or so a
        // turn is looked at a frame early as well.
        const float step = frameClock.stepPlayerOne;
        if (driver.lastStep > 0.0f && std::abs(step - driver.lastStep) > unevenStep) {
            driver.unevenFor = unevenFrames;
        } else if (driver.unevenFor > 0) {
            driver.unevenFor--;
        }
        driver.lastStep = step;
    }
    driver.counting = matchState.paused == 0 ? 1 : 0;
    if (matchState.paused != 0) {
        driver.holding = 0;
        return;
    }
    if (matchState.crashed[0] == 1 || matchState.crashed[1] == 1) {
        driver.pending = ComputerTurn::straight;
        driver.holding = 0;
        driver.roundLive = 0;
        return;
    }
    if (driver.roundLive == 0) {
        driver.roundLive = 1;
        driver.lastTurnAt = -1e9;
        driver.pending = ComputerTurn::straight;
        // A new game: its own random stream, the same each time the match is replayed.
        if (matchState.score[0] == 0 && matchState.score[1] == 0) {
            driver.matchNumber++;
            driver.random = streamFor(computerOptions.seed, p, driver.matchNumber);
        }
        driver.roundBegan = driver.clock;
        if (computerOptions.skill[p] == ComputerSkill::hard) {
            driver.ride = shortestRide + rideSpread * randomUnit(driver.random);
        }
    }
    // A held button must come up before it can turn again.
    if (driver.holding == 1) {
        driver.holding = 0;
        return;
    }
    const ComputerSkill skill = computerOptions.skill[p];
    const ComputerSkillTraits traits = computerSkillTraits(skill);
    if (driver.pending != ComputerTurn::straight) {
        if (trails[p].openIndex != driver.plannedIndex) {
            driver.pending = ComputerTurn::straight; // the round was reset under it
        } else if (reached(driver.clock, driver.pendingAt) &&
                   reached(driver.clock - driver.lastTurnAt, traits.minTurnGap)) {
            pressTurn(p, driver.pending);
            driver.holding = 1;
            driver.lastTurnAt = driver.clock;
            driver.pending = ComputerTurn::straight;
            return;
        } else {
            return;
        }
    }
    const double pressAt =
        std::max(driver.clock + traits.reactionDelay, driver.lastTurnAt + traits.minTurnGap);
    const ComputerTurn turn = chooseComputerTurn(
        p, skill, static_cast<float>(leadToFrame(driver.clock, pressAt)), driver.random);
    if (turn != ComputerTurn::straight) {
        driver.pending = turn;
        driver.pendingAt = pressAt;
        driver.plannedIndex = trails[p].openIndex;
    }
}

} // namespace

void driveComputerPlayers() {
    for (int p = 0; p < 2; ++p) {
        if (computerOptions.drives[p] == 1) {
            drivePlayer(p);
        }
    }
}

TickInput computerTickInput(int player) {
    const int p = player == 1 ? 1 : 0;
    drivePlayer(p);
    const bool left = p == 0 ? inputState.mouse.rgbButtons[0] != 0 : inputState.keys[keyComma] != 0;
    const bool right =
        p == 0 ? inputState.mouse.rgbButtons[1] != 0 : inputState.keys[keyPeriod] != 0;
    releaseTurnInputs(p);
    return TickInput{.left = left ? uint8_t{1} : uint8_t{0},
                     .right = right ? uint8_t{1} : uint8_t{0},
                     .ready = 1};
}

void resetComputerDrivers() {
    computerDrivers[0] = ComputerDriver{};
    computerDrivers[1] = ComputerDriver{};
}
