/*
 * Decides crashes between segments that run along x or z, so each test comes down to comparing a
 * few coordinates. A mover is its trail's open segment stretched past the head, held against
 * finished walls, the other open segment or the arena edge. The functions keep no state and only
 * ever set a crashed flag, so they can run in any order and a flag set earlier stays set.
 */
#include "game/collision.h"

namespace {

bool travelsAlongX(Direction direction) {
    return direction == 1 || direction == 3;
}

bool strictlyBetween(float low, float value, float high) {
    return low < value && value < high;
}

} // namespace

void testWallHits(const Trail& mover, Direction moverDirection, const Trail& wall,
                  uint8_t& crashed) {
    // openIndex is used unchecked, so it must name a slot inside the trail's arrays.
    const int32_t n = mover.openIndex;
    const float sx = mover.startX[n];
    const float sz = mover.startZ[n];
    const float hx = mover.endX[n];
    const float hz = mover.endZ[n];
    const int32_t m = wall.openIndex;
    // Even segments run along z and odd ones along x, so only every second segment can stand
    // across the mover's path. The open segment of the wall trail is never a wall here.
    if (travelsAlongX(moverDirection)) {
        for (int32_t i = 0; i < m; i += 2) {
            const float z0 = wall.startZ[i];
            const float z1 = wall.endZ[i];
            // A wall may have been laid in either direction, hence both orders. Passing exactly
            // through its end is no hit, nor is a wall of no length.
            const bool inPath = (z0 > z1 && strictlyBetween(z1, sz, z0)) ||
                                (z0 < z1 && strictlyBetween(z0, sz, z1));
            if (!inPath) {
                continue;
            }
            const float wallX = wall.startX[i];
            // With sx = 0 and hx = 100 a wall at x = 139 is hit, but one at 0 or 140 is not. While
            // sx equals hx neither branch matches.
            if ((sx < hx && strictlyBetween(sx, wallX, hx + lookAhead)) ||
                (sx > hx && strictlyBetween(hx - lookAhead, wallX, sx))) {
                crashed = 1;
            }
        }
    } else {
        for (int32_t i = 1; i < m; i += 2) {
            const float x0 = wall.startX[i];
            const float x1 = wall.endX[i];
            const bool inPath = (x0 < x1 && strictlyBetween(x0, sx, x1)) ||
                                (x0 > x1 && strictlyBetween(x1, sx, x0));
            if (!inPath) {
                continue;
            }
            const float wallZ = wall.startZ[i];
            if ((sz > hz && strictlyBetween(hz - lookAhead, wallZ, sz)) ||
                (sz < hz && strictlyBetween(sz, wallZ, hz + lookAhead))) {
                crashed = 1;
            }
        }
    }
}

void testHeadOn(const Trail (&bothTrails)[2], const Direction (&bothDirections)[2],
                uint8_t (&crashed)[2]) {
    const bool firstAlongX = travelsAlongX(bothDirections[0]);
    if (firstAlongX == travelsAlongX(bothDirections[1])) {
        return; // parallel open walls never cross
    }
    const int zPlayer = firstAlongX ? 1 : 0;
    const int xPlayer = 1 - zPlayer;
    const Trail& zTrail = bothTrails[zPlayer];
    const Trail& xTrail = bothTrails[xPlayer];
    const int32_t nz = zTrail.openIndex;
    const int32_t nx = xTrail.openIndex;
    const float sxz = zTrail.startX[nz];
    const float szz = zTrail.startZ[nz];
    const float ezz = zTrail.endZ[nz];
    const float sxx = xTrail.startX[nx];
    const float szx = xTrail.startZ[nx];
    const float exx = xTrail.endX[nx];
    const float ezx = xTrail.endZ[nx];

    const bool zTowardMinusZ = bothDirections[zPlayer] == 0;
    const bool xTowardPlusX = bothDirections[xPlayer] == 1;
    const float hz = zTowardMinusZ ? ezz - lookAhead : ezz + lookAhead;
    const float hx = xTowardPlusX ? exx + lookAhead : exx - lookAhead;

    const bool zCrossesX =
        zTowardMinusZ ? strictlyBetween(hz, szx, szz) : strictlyBetween(szz, szx, hz);
    const bool xCrossesZ =
        xTowardPlusX ? strictlyBetween(sxx, sxz, hx) : strictlyBetween(hx, sxz, sxx);
    // Both stretched segments must pass the other's line; if only one does, they do not cross.
    if (!zCrossesX || !xCrossesZ) {
        return;
    }
    // Whoever's look-ahead has gone further past the other's line was there first.
    const float depthZ = zTowardMinusZ ? ezx - hz : hz - ezx;
    // A z player 10 units short of the other's line has depth 40 - 10 = 30, an x player 5 short
    // has 35: the x player was there first, so the z player crashes.
    const float depthX = xTowardPlusX ? hx - sxz : sxz - hx;
    if (depthZ > depthX) {
        crashed[xPlayer] = 1;
    } else if (depthZ < depthX) {
        crashed[zPlayer] = 1;
    }
}

void testBoundary(const Trail& mover, Direction moverDirection, uint8_t& crashed) {
    const int32_t n = mover.openIndex;
    const float hx = mover.endX[n];
    const float hz = mover.endZ[n];
    bool out = false;
    // Only the wall ahead is tested, not those beside the mover. Heading 1, a head at x = 1960
    // still passes, since 1960 + 40 is not above 2000; at 1961 it crashes.
    switch (moverDirection) {
    case 0:
        out = hz - lookAhead < -arenaHalfSize;
        break;
    case 1:
        out = hx + lookAhead > arenaHalfSize;
        break;
    case 2:
        out = hz + lookAhead > arenaHalfSize;
        break;
    case 3:
        out = hx - lookAhead < -arenaHalfSize;
        break;
    default:
        break;
    }
    if (out) {
        crashed = 1;
    }
}
