#include "render/world_view.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include "game/arena.h"
#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "render/cycle_model.h"
#include "render/renderer.h"

namespace {

constexpr double nearDistance = 1.0;
constexpr double farDistance = 100000.0;

constexpr float wallColour[2][4] = {{1.0f, 0.0f, 0.0f, 0.8f}, {0.0f, 0.0f, 1.0f, 0.8f}};
// The last stretch before the head fades from the player's colour into this.
constexpr float headColour[4] = {1.0f, 1.0f, 1.0f, 0.85f};
constexpr float tipColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr float gradientLength = 50.0f;
constexpr float highlightReach = 10.0f;

constexpr float explosionAhead = 40.0f;

struct Point {
    float x, z;
};

// One point `distance` units from p along travel direction d (negative: behind).
Point along(Point p, Direction d, float distance) {
    switch (d) {
    case 0:
        return {p.x, p.z - distance};
    case 1:
        return {p.x + distance, p.z};
    case 2:
        return {p.x, p.z + distance};
    case 3:
        return {p.x - distance, p.z};
    default:
        return p;
    }
}

// Length of the open segment from s to its head e, measured along travel direction d.
float openLength(Point s, Point e, Direction d) {
    switch (d) {
    case 0:
        return s.z - e.z;
    case 1:
        return e.x - s.x;
    case 2:
        return e.z - s.z;
    case 3:
        return s.x - e.x;
    default:
        return 0.0f;
    }
}

void wallVertex(Point p, float y) {
    glVertex3f(p.x, y, p.z);
}

// The finished segments of one trail as vertex arrays, four corners a segment in the order
// they are drawn. Finished segments never change within a round, so a turn writes only its one
// new segment; a new round (a segment that no longer matches) and sinking walls (a new height)
// write them again.
struct FinishedWalls {
    float corner[trailCapacity * 4][3];
    int count; // segments written
    float top; // the height their tops were written at
};
// Program start (empty); brought up to date with the trails before each view draws them.
FinishedWalls finishedWalls[2];

bool holdsSegment(const FinishedWalls& walls, const Trail& trail, int k) {
    const float* s = walls.corner[4 * k];
    const float* e = walls.corner[4 * k + 2];
    return s[0] == trail.startX[k] && s[2] == trail.startZ[k] && e[0] == trail.endX[k] &&
           e[2] == trail.endZ[k];
}

void updateFinishedWalls(int i) {
    const Trail& trail = trails[i];
    FinishedWalls& walls = finishedWalls[i];
    const float top = matchState.wallHeight[i];
    const int n = trail.openIndex;
    if (top != walls.top) {
        walls.count = 0;
        walls.top = top;
    }
    walls.count = std::min(walls.count, n);
    int k = 0;
    while (k < walls.count && holdsSegment(walls, trail, k)) {
        ++k;
    }
    for (; k < n; ++k) {
        const Point s{trail.startX[k], trail.startZ[k]};
        const Point e{trail.endX[k], trail.endZ[k]};
        const float corners[4][3] = {
            {s.x, floorHeight, s.z}, {s.x, top, s.z}, {e.x, top, e.z}, {e.x, floorHeight, e.z}};
        std::memcpy(walls.corner[4 * k], corners, sizeof corners);
    }
    walls.count = n;
}

// The four boundary walls, each facing into the arena; the image repeats five times per wall.
void drawArenaWalls() {
    struct WallQuad {
        int corner[4][3]; // at texture (0, 0), (0, 1), (5, 1), (5, 0)
    };
    constexpr int e = static_cast<int>(arenaHalfSize);
    constexpr int bottom = static_cast<int>(arenaWallBottom);
    constexpr int top = static_cast<int>(arenaWallTop);
    constexpr WallQuad walls[4] = {
        {{{-e, bottom, -e}, {-e, top, -e}, {e, top, -e}, {e, bottom, -e}}},
        {{{e, bottom, -e}, {e, top, -e}, {e, top, e}, {e, bottom, e}}},
        {{{-e, bottom, e}, {-e, top, e}, {-e, top, -e}, {-e, bottom, -e}}},
        {{{e, bottom, e}, {e, top, e}, {-e, top, e}, {-e, bottom, e}}},
    };
    constexpr int texCoord[4][2] = {{0, 0}, {0, 1}, {5, 1}, {5, 0}};
    glBegin(GL_QUADS);
    for (const WallQuad& wall : walls) {
        for (int k = 0; k < 4; ++k) {
            glTexCoord2i(texCoord[k][0], texCoord[k][1]);
            glVertex3i(wall.corner[k][0], wall.corner[k][1], wall.corner[k][2]);
        }
    }
    glEnd();
}

// The grid floor, one square every 20 units.
constexpr int floorSquares = 2 * static_cast<int>(arenaHalfSize) / 20;

void drawFloor() {
    constexpr int e = static_cast<int>(arenaHalfSize);
    constexpr int y = static_cast<int>(floorHeight);
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);
    glVertex3i(-e, y, e);
    glTexCoord2i(0, floorSquares);
    glVertex3i(-e, y, -e);
    glTexCoord2i(floorSquares, floorSquares);
    glVertex3i(e, y, -e);
    glTexCoord2i(floorSquares, 0);
    glVertex3i(e, y, e);
    glEnd();
}

// With darkness on, the floor and the arena walls are cut into squares and strips this many
// units across: a driver that works out the fog at the corners of a polygon then lights the
// floor near a cycle and lets it fade into black with distance, instead of painting the whole
// arena black from corners 2000 units away. The same positions, texture coordinates and colour.
// The fog fades out over some 400 units, which 200 still follows; 100 looks much the same and
// costs the drawing thread twice as much again. Without darkness the one big quad is drawn.
constexpr int darkCell = 200;
constexpr int cellsPerSide = 2 * static_cast<int>(arenaHalfSize) / darkCell;
constexpr int floorCorners = cellsPerSide * cellsPerSide * 4;
constexpr int wallCorners = 4 * cellsPerSide * 4;

struct DarkArena {
    float position[wallCorners + floorCorners][3]; // the arena walls first, then the floor
    float texCoord[wallCorners + floorCorners][2];
    bool built;
};
// Built at the first view in darkness; fixed after.
DarkArena darkArena;

void buildDarkArena() {
    DarkArena& a = darkArena;
    int v = 0;
    auto corner = [&](float x, float y, float z, float s, float t) {
        a.position[v][0] = x;
        a.position[v][1] = y;
        a.position[v][2] = z;
        a.texCoord[v][0] = s;
        a.texCoord[v][1] = t;
        ++v;
    };
    // Each wall runs from its corner at s = 0 to the next at s = 5, as drawArenaWalls has them.
    constexpr float e = arenaHalfSize;
    constexpr float wallStart[4][2] = {{-e, -e}, {e, -e}, {-e, e}, {e, e}};
    constexpr float wallEnd[4][2] = {{e, -e}, {e, e}, {-e, -e}, {-e, e}};
    for (int w = 0; w < 4; ++w) {
        const float dx = (wallEnd[w][0] - wallStart[w][0]) / cellsPerSide;
        const float dz = (wallEnd[w][1] - wallStart[w][1]) / cellsPerSide;
        for (int k = 0; k < cellsPerSide; ++k) {
            const float x0 = wallStart[w][0] + dx * k, z0 = wallStart[w][1] + dz * k;
            const float x1 = x0 + dx, z1 = z0 + dz;
            const float s0 = 5.0f * k / cellsPerSide, s1 = 5.0f * (k + 1) / cellsPerSide;
            corner(x0, arenaWallBottom, z0, s0, 0);
            corner(x0, arenaWallTop, z0, s0, 1);
            corner(x1, arenaWallTop, z1, s1, 1);
            corner(x1, arenaWallBottom, z1, s1, 0);
        }
    }
    // Squares wound as the whole floor is: clockwise seen from above.
    const float texturePerCell = static_cast<float>(floorSquares) / cellsPerSide;
    for (int i = 0; i < cellsPerSide; ++i) {
        for (int j = 0; j < cellsPerSide; ++j) {
            const float x0 = -arenaHalfSize + darkCell * i, x1 = x0 + darkCell;
            const float z1 = arenaHalfSize - darkCell * j, z0 = z1 - darkCell;
            const float s0 = texturePerCell * i, s1 = s0 + texturePerCell;
            const float t0 = texturePerCell * j, t1 = t0 + texturePerCell;
            corner(x0, floorHeight, z1, s0, t0);
            corner(x0, floorHeight, z0, s0, t1);
            corner(x1, floorHeight, z0, s1, t1);
            corner(x1, floorHeight, z1, s1, t0);
        }
    }
    a.built = true;
}

// Player i's cycle stands at its trail head, turned to its heading.
void drawCycle(int i) {
    const Trail& trail = trails[i];
    const int n = trail.openIndex;
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(trail.endX[n], cycles[i].y, trail.endZ[n]);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef(-cycles[i].heading, 0.0f, 1.0f, 0.0f);
    glCallList(cycleModel.lists[i]);
    glPopMatrix();
}

// Player i's light wall: the finished segments in the player's colour, the open one fading to
// white at the head, and while the cycle lives a white tab just ahead of it.
void drawLightWall(int i) {
    const Trail& trail = trails[i];
    const float* colour = wallColour[i];
    const float top = matchState.wallHeight[i];
    const int n = trail.openIndex;
    const Direction d = directions[i];

    glColor4fv(colour);
    glVertexPointer(3, GL_FLOAT, 0, finishedWalls[i].corner);
    glDrawArrays(GL_QUADS, 0, 4 * finishedWalls[i].count);

    glBegin(GL_QUADS);
    const Point s{trail.startX[n], trail.startZ[n]};
    const Point e{trail.endX[n], trail.endZ[n]};

    if (matchState.crashed[i] == 0) {
        const Point a = along(e, d, highlightReach);
        glColor4fv(headColour);
        wallVertex(e, floorHeight);
        wallVertex(e, top);
        glColor4fv(tipColour);
        wallVertex(a, top - 5.0f);
        wallVertex(a, floorHeight);
    }

    if (openLength(s, e, d) <= gradientLength) {
        glColor4fv(colour);
        wallVertex(s, floorHeight);
        wallVertex(s, top);
        glColor4fv(headColour);
        wallVertex(e, top);
        wallVertex(e, floorHeight);
    } else {
        const Point b = along(e, d, -gradientLength);
        glColor4fv(colour);
        wallVertex(b, floorHeight);
        wallVertex(b, top);
        glColor4fv(headColour);
        wallVertex(e, top);
        wallVertex(e, floorHeight);
        glColor4fv(colour);
        wallVertex(s, floorHeight);
        wallVertex(s, top);
        wallVertex(b, top);
        wallVertex(b, floorHeight);
    }
    glEnd();
}

} // namespace

void beginFrameDrawing() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (gameOptions.darkness == 1) {
        glEnable(GL_FOG);
    } else if (gameOptions.darkness == 0) {
        glDisable(GL_FOG);
    }
}

void drawWorldScene(int p) {
    const int i = p - 1;
    const ViewRect view = viewRect(p);
    const CameraState& camera = cameras[i];

    glDisable(GL_LIGHTING);

    glViewport(view.x, view.y, view.width, view.height);

    // A view without rows gets an infinite aspect ratio and shows nothing; the frame goes on.
    const float aspect = static_cast<float>(static_cast<double>(view.width) / view.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.fieldOfView, aspect, nearDistance, farDistance);

    // The camera pulls back along its view axis; player 2's view is turned by a half turn, so
    // its positive distances pull back just as player 1's negative ones do.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    if (p == 2) {
        glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    }
    glTranslatef(0.0f, 0.0f, gameOptions.cameraDistance[i]);
    glMultMatrixf(camera.rotation);
    glTranslatef(-camera.eyeX, -camera.eyeY, -camera.eyeZ);

    // Given again after the camera, so that the light stays put in the world.
    glLightfv(GL_LIGHT0, GL_POSITION, lightZeroPosition);

    // Walls, floor and cycles are opaque: blending them would read back every pixel they
    // cover for nothing.
    glDisable(GL_BLEND);

    // Walls and floor write no depth: what comes later is tested only against itself.
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureSet.arenaWall);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (glIsEnabled(GL_FOG) == GL_TRUE) {
        if (!darkArena.built) {
            buildDarkArena();
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, darkArena.position);
        glTexCoordPointer(2, GL_FLOAT, 0, darkArena.texCoord);
        glDrawArrays(GL_QUADS, 0, wallCorners);

        glDisable(GL_DEPTH_TEST);
        glBindTexture(GL_TEXTURE_2D, textureSet.floor);
        glDrawArrays(GL_QUADS, wallCorners, floorCorners);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    } else {
        drawArenaWalls();

        glDisable(GL_DEPTH_TEST);
        glBindTexture(GL_TEXTURE_2D, textureSet.floor);
        drawFloor();
    }

    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glEnable(GL_LIGHTING);

    // A crashed cycle is gone from both views at once.
    for (int q = 0; q < 2; ++q) {
        if (matchState.crashed[q] == 0) {
            drawCycle(q);
        }
    }

    // Both faces of a light wall show; the walls still write depth. From here to the end of the
    // overlays everything is translucent.
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glFrontFace(GL_CW);

    updateFinishedWalls(0);
    updateFinishedWalls(1);
    glEnableClientState(GL_VERTEX_ARRAY);
    drawLightWall(0);
    drawLightWall(1);
    glDisableClientState(GL_VERTEX_ARRAY);

    glDisable(GL_DEPTH_TEST);
}

void drawExplosion(int p) {
    const int i = p - 1;
    const Trail& trail = trails[i];
    const int n = trail.openIndex;
    const float w = matchState.explosionHalfWidth[i];
    const float t = matchState.explosionTop[i];

    glPushMatrix();
    glTranslatef(trail.endX[n], cycles[i].y, trail.endZ[n]);
    const Point ahead = along(Point{0.0f, 0.0f}, directions[i], explosionAhead);
    glTranslatef(ahead.x, 0.0f, ahead.z);
    glEnable(GL_TEXTURE_2D);
    // Alpha 0 makes the blend purely additive: the image's black leaves the scene as it was.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, textureSet.explosion[i]);
    glColor4f(1.0f, 1.0f, 1.0f, 0.0f);
    for (int quad = 0; quad < 2; ++quad) {
        if (quad == 1) {
            glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
        }
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-w, -20.0f, 0.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-w, t, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(w, t, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(w, -20.0f, 0.0f);
        glEnd();
    }
    glPopMatrix();
}

void endWorldView() {
    glPopMatrix();
}
