// The 3D part of each view: fog by darkness, a floor lit near the viewer and black far away in
// darkness, viewports, light walls with their gradient and highlight, finished walls that follow
// turns, new rounds and sinking, crashed cycles and their explosions, the crash steps at their
// places in the frame, a missing floor image and a window without rows.
#include "render/world_view.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/frame.h"
#include "game/camera.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "image/bmp.h"
#include "platform/gl.h"
#include "platform/gl_control.h"
#include "render/cycle_model.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "tests/support/program_start.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The two players share the window, one above the other, so each view is 640 by 240.
constexpr int width = 640;
constexpr int height = 480;

using Rgb = std::array<uint8_t, 3>;

// One corner of a captured polygon. Alpha also tells the kinds of polygon apart: light walls have
// corners at 0.8 or 0.85, explosions have 0.
struct Vertex {
    float x, y, z;    // world units, recovered from the window
    float r, g, b, a; // as the vertex was coloured
};
using Polygon = std::vector<Vertex>;

// Serves both as the camera rotation that turns nothing and as the modelview matrix expected after
// a view is drawn.
constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Draws a fixed scene into an offscreen context and looks at it in two ways: capturePolygons gets
// the geometry sent by one view, in world units, while countPixels and pixelAt read the colours
// that reached the window. Match, trails, cameras and textures are globals, so placeScene sets
// them anew for each test. Player numbers are 1 and 2 in the helpers, but the arrays are indexed
// from 0.
class WorldView : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test draws
        // without a context.
        ASSERT_TRUE(gl.ok());
        folder = freshTestFolder("world_view");
        // Black floor and walls, so that only the cycles, light walls and explosions show.
        // The plaques and digits stay black too: black is fully transparent over the scene.
        for (const char* file : {"grid.bmp", "characters.bmp", "zero.bmp", "one.bmp", "two.bmp",
                                 "three.bmp", "four.bmp", "five.bmp", "six.bmp", "seven.bmp",
                                 "eight.bmp", "nine.bmp", "paused.bmp", "winner.bmp"}) {
            writeSolidImage(folder / file, 8, {0, 0, 0});
        }
        // Pure green, so that isGreen finds explosions and nothing else in the scene.
        writeSolidImage(folder / "crash.bmp", 8, {0, 255, 0});
        writeSolidImage(folder / "crash2.bmp", 8, {0, 255, 0});
        home = fs::current_path();
        startRenderer();
        placeScene();
    }
    void TearDown() override {
        fs::current_path(home);
        fs::remove_all(folder);
    }

    void startRenderer() {
        // Cleared first so that an image missing from the folder leaves its texture at 0 and not
        // at the name from an earlier start.
        textureSet = TextureSet{};
        // The images are opened by relative name, so the test folder must be the current one while
        // initRenderer runs. The old folder comes back at once.
        fs::current_path(folder);
        initRenderer();
        fs::current_path(home);
        buildCycleModels();
        resizeViewport(width, height);
    }

    // Player 1's cycle at (-20, 900) heading to -z, seen from behind by its own camera and
    // from ahead by player 2's; player 2's cycle in a corner behind player 1's camera.
    static void placeScene() {
        // Comes first, since everything below replaces values that it sets. It also clears timers
        // and crashes left by an earlier scene.
        resetToProgramStart();
        matchState.resetRequested = 0;
        matchState.paused = 0;
        matchState.wallHeight[0] = 13.0f;
        matchState.wallHeight[1] = 13.0f;
        // With distance 0 and, below, no rotation, the eye position alone fixes the view.
        // capturePolygons relies on this when it rebuilds the camera.
        gameOptions.cameraDistance[0] = 0.0f;
        gameOptions.cameraDistance[1] = 0.0f;
        // The step by which the timers are expected to advance, such as the 0.01 on a crash timer
        // after one view.
        frameClock.stepMatch = 0.01f;

        // Height 10 is the base for other heights: walls and explosions start 20 below it, at -10.
        cycles[0] = CycleState{-20, 10, 900, 0};
        directions[0] = 0;
        // The open segment starts and ends at the cycle, so it has no length. Tests make it longer
        // by moving its start to a larger z, behind the head.
        trails[0].openIndex = 0;
        trails[0].startX[0] = -20;
        trails[0].startZ[0] = 900;
        trails[0].endX[0] = -20;
        trails[0].endZ[0] = 900;

        cycles[1] = CycleState{1500, 10, 1800, 180};
        directions[1] = 2;
        trails[1].openIndex = 0;
        trails[1].startX[0] = 1500;
        trails[1].startZ[0] = 1700;
        trails[1].endX[0] = 1500;
        trails[1].endZ[0] = 1800;

        for (CameraState& camera : cameras) {
            camera = cameraAtStart;
            std::copy(std::begin(identity), std::end(identity), camera.rotation);
        }
        // 150 units behind the cycle at z 900, looking along -z; player 2's eye is 200 units ahead
        // of it.
        placeEye(0, -20, 10, 1050);
        placeEye(1, -20, 10, 700); // the half turn makes it look toward +z
    }

    static void placeEye(int i, float x, float y, float z) {
        cameras[i].eyeX = x;
        cameras[i].eyeY = y;
        cameras[i].eyeZ = z;
    }

    // Draws one whole frame. This also advances the crash steps once, so an explosion of half
    // width 40 is 45 afterwards unless the match is paused.
    static void drawFrame() {
        beginFrameDrawing();
        drawBothViews();
        glFinish();
    }

    // The polygons player p's view sends, in order, with their vertices taken back to world
    // coordinates through the camera of that view (distance 0, no rotation).
    static std::vector<Polygon> capturePolygons(int p) {
        // Room for 1048576 floats. A triangle takes 2 + 3 * 7 = 23 of them, so some 45000
        // triangles fit.
        std::vector<float> buffer(1 << 20);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        // The buffer has to be given before this switch. In feedback mode nothing reaches the
        // window: polygons come back after clipping, whatever depth they have, so a wall must lie
        // whole inside the view to keep its own corners.
        glRenderMode(GL_FEEDBACK);
        drawWorldView(p);
        // Returning to normal drawing yields the number of floats written, or a negative number on
        // overflow, in which case the loop below reads nothing.
        const int count = glRenderMode(GL_RENDER);
        EXPECT_GT(count, 0) << "feedback buffer overflowed";

        const CameraState& c = cameras[p - 1];
        double model[16], projection[16];
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        if (p == 2) {
            glRotatef(180, 0, 1, 0);
        }
        // Issued after the half turn, so a point is first moved relative to the eye and then
        // turned.
        glTranslatef(-c.eyeX, -c.eyeY, -c.eyeZ);
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Has to match the projection used by the renderer, here with an aspect of 640 / 240, or
        // the recovered positions would be wrong. It stays loaded afterwards, while the modelview
        // matrix is restored.
        gluPerspective(c.fieldOfView, static_cast<float>(width) / (height / 2), 1.0, 100000.0);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glMatrixMode(GL_MODELVIEW);
        // Window rows count from the bottom, so player 1's upper half starts at row 240 and player
        // 2's at 0.
        const GLint viewport[4] = {0, p == 1 ? height / 2 : 0, width, height / 2};

        std::vector<Polygon> polygons;
        // Each record is a token, a vertex count n and then n groups of seven floats: window x, y,
        // z and the colour. k steps over them as they are read.
        for (int k = 0; k < count;) {
            const int token = static_cast<int>(buffer[k++]);
            EXPECT_EQ(token, GL_POLYGON_TOKEN);
            // Other tokens have other lengths, so after one of them the start of the next record
            // would be unknown.
            if (token != GL_POLYGON_TOKEN) {
                break;
            }
            const int n = static_cast<int>(buffer[k++]);
            Polygon polygon;
            for (int v = 0; v < n; ++v, k += 7) {
                double x, y, z;
                gluUnProject(buffer[k], buffer[k + 1], buffer[k + 2], model, projection, viewport,
                             &x, &y, &z);
                polygon.push_back(Vertex{float(x), float(y), float(z), buffer[k + 3], buffer[k + 4],
                                         buffer[k + 5], buffer[k + 6]});
            }
            polygons.push_back(polygon);
        }
        return polygons;
    }

    // Count of pixels in player p's half for which the test holds.
    static int countPixels(int p, const std::function<bool(const uint8_t*)>& test) {
        std::vector<uint8_t> pixels(width * height * 3);
        // Rows without padding, as the index (row * width + column) * 3 expects.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        const int firstRow = p == 1 ? height / 2 : 0;
        int count = 0;
        for (int row = firstRow; row < firstRow + height / 2; ++row) {
            for (int column = 0; column < width; ++column) {
                count += test(&pixels[(row * width + column) * 3]) ? 1 : 0;
            }
        }
        return count;
    }

    // The row counts from the bottom of the window.
    static Rgb pixelAt(int column, int row) {
        Rgb rgb{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(column, row, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // Built before SetUp runs and destroyed after TearDown, so the context exists for as long as
    // textures and models are in use.
    platform::OffscreenGl gl{width, height};
    fs::path folder, home;
};

// The upper limits on the other two channels keep out white and pale mixtures, which also have a
// high red value.
bool isRed(const uint8_t* c) {
    return c[0] > 100 && c[1] < 60 && c[2] < 60;
}
bool isGreen(const uint8_t* c) {
    return c[1] > 100 && c[0] < 60 && c[2] < 60;
}

// Polygons of light walls: the only ones with translucent vertices.
std::vector<Polygon> lightWallQuads(const std::vector<Polygon>& polygons) {
    // A quad reaches the feedback as two triangles; together they hold its four corners.
    std::vector<Polygon> triangles;
    for (const Polygon& polygon : polygons) {
        for (const Vertex& v : polygon) {
            // Fits the wall colours, 0.8 and 0.85, and leaves out opaque polygons and the
            // explosions. The highlight has two corners at 1.0, but its other two are at 0.85, and
            // any three of the four include one of those.
            if (v.a > 0.5f && v.a < 0.99f) {
                triangles.push_back(polygon);
                break;
            }
        }
    }
    // Colour counts as well as position. In a wall of no length the corners at the start and at
    // the head coincide and differ only in colour; by position alone, four corners would shrink to
    // two.
    auto same = [](const Vertex& a, const Vertex& b) {
        return std::fabs(a.x - b.x) < 0.05f && std::fabs(a.y - b.y) < 0.05f &&
               std::fabs(a.z - b.z) < 0.05f && std::fabs(a.r - b.r) < 0.01f &&
               std::fabs(a.g - b.g) < 0.01f && std::fabs(a.b - b.b) < 0.01f &&
               std::fabs(a.a - b.a) < 0.01f;
    };
    std::vector<Polygon> quads;
    // Relies on the two triangles of a quad following each other. The corners on their shared
    // diagonal appear twice and are kept once.
    for (size_t t = 0; t + 1 < triangles.size(); t += 2) {
        Polygon quad;
        for (size_t half = 0; half < 2; ++half) {
            for (const Vertex& v : triangles[t + half]) {
                bool known = false;
                for (const Vertex& q : quad) {
                    known = known || same(q, v);
                }
                if (!known) {
                    quad.push_back(v);
                }
            }
        }
        quads.push_back(quad);
    }
    // An odd count means that a triangle was clipped away or cut into pieces, so the pairs above
    // may be mismatched.
    EXPECT_EQ(triangles.size() % 2, 0u);
    return quads;
}

// Compares corners in any order, so it does not check winding or which corner was sent first.
void expectQuad(const Polygon& actual, const Polygon& expected) {
    ASSERT_EQ(actual.size(), 4u);
    for (const Vertex& e : expected) {
        bool found = false;
        for (const Vertex& a : actual) {
            found = found || (std::fabs(a.x - e.x) < 0.05f && std::fabs(a.y - e.y) < 0.05f &&
                              std::fabs(a.z - e.z) < 0.05f && std::fabs(a.r - e.r) < 0.01f &&
                              std::fabs(a.g - e.g) < 0.01f && std::fabs(a.b - e.b) < 0.01f &&
                              std::fabs(a.a - e.a) < 0.01f);
        }
        EXPECT_TRUE(found) << "(" << e.x << ", " << e.y << ", " << e.z << ") in colour (" << e.r
                           << ", " << e.g << ", " << e.b << ", " << e.a << ")";
    }
}

TEST_F(WorldView, BeginFrameClearsAndSwitchesFogByDarkness) {
    // Going back to 1 shows that the fog is also switched on again after a frame without it.
    for (uint8_t darkness : {1, 0, 1}) {
        SCOPED_TRACE(int(darkness));
        gameOptions.darkness = darkness;
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The window is white at this point, so the pixel is black below only if beginFrameDrawing
        // really clears.
        glClearColor(0, 0, 0, 1);
        beginFrameDrawing();
        EXPECT_EQ(glIsEnabled(GL_FOG) == GL_TRUE, darkness == 1);
        EXPECT_EQ(pixelAt(5, 5), (Rgb{0, 0, 0}));
    }
}

TEST_F(WorldView, EachPlayerDrawsIntoItsOwnHalf) {
    // With an odd height the halves round down: 453 gives two views of 226 rows, the upper one
    // from row 226, and row 452 belongs to neither.
    for (int clientHeight : {480, 453}) {
        SCOPED_TRACE(clientHeight);
        resizeViewport(width, clientHeight);
        const int rows = clientHeight / 2;
        const std::array<GLint, 4> expected[2] = {{0, rows, width, rows}, {0, 0, width, rows}};
        for (int p = 1; p <= 2; ++p) {
            drawWorldView(p);
            std::array<GLint, 4> viewport{};
            glGetIntegerv(GL_VIEWPORT, viewport.data());
            EXPECT_EQ(viewport, expected[p - 1]) << "player " << p;
            // The overlay stage follows in a known state.
            GLint mode = 0;
            glGetIntegerv(GL_MATRIX_MODE, &mode);
            EXPECT_EQ(mode, GL_MODELVIEW);
            float model[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, model);
            EXPECT_TRUE(std::equal(model, model + 16, identity));
            EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
            EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
            EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
            GLint face = 0;
            glGetIntegerv(GL_FRONT_FACE, &face);
            EXPECT_EQ(face, GL_CW);
        }
    }
}

TEST_F(WorldView, LightWallsFadeToWhiteAtTheHeadWithAHighlightAhead) {
    // Player 1 alive, 100 units into its first segment.
    trails[0].startZ[0] = 1000;
    // Player 2 crashed after one turn, 25 units into its second segment, its walls sinking.
    matchState.crashed[1] = 1;
    matchState.explosionHalfWidth[1] = 150; // burnt out
    // Lower than player 1's 13, so each wall is seen to use its own player's height.
    matchState.wallHeight[1] = 5;
    directions[1] = 1;
    trails[1].openIndex = 1;
    trails[1].startX[0] = 20;
    trails[1].startZ[0] = 1000;
    trails[1].endX[0] = 20;
    trails[1].endZ[0] = 950;
    trails[1].startX[1] = 20;
    trails[1].startZ[1] = 950;
    trails[1].endX[1] = 45;
    trails[1].endZ[1] = 950;
    // Behind both starts at z 1000 and between the two trails, so that no quad is clipped.
    placeEye(0, 0, 0, 1100);

    const float red[4] = {1, 0, 0, 0.8f}, blue[4] = {0, 0, 1, 0.8f};
    const float head[4] = {1, 1, 1, 0.85f}, tip[4] = {1, 1, 1, 1};
    auto v = [](float x, float y, float z, const float* c) {
        return Vertex{x, y, z, c[0], c[1], c[2], c[3]};
    };
    // Player 1's segment runs from z 1000 to 900, so the gradient starts at 950. The highlight
    // goes 10 units past the head, to 890, while its top drops by 5, from 13 to 8. Player 2's
    // second segment is 25 units long, under 50, so its gradient covers all of it.
    const std::vector<Polygon> expected = {
        // Player 1: the highlight, the 50 units before the head, the rest of the segment.
        {v(-20, -10, 900, head), v(-20, 13, 900, head), v(-20, 8, 890, tip), v(-20, -10, 890, tip)},
        {v(-20, -10, 950, red), v(-20, 13, 950, red), v(-20, 13, 900, head),
         v(-20, -10, 900, head)},
        {v(-20, -10, 1000, red), v(-20, 13, 1000, red), v(-20, 13, 950, red),
         v(-20, -10, 950, red)},
        // Player 2: the finished segment, then one gradient quad and no highlight.
        {v(20, -10, 1000, blue), v(20, 5, 1000, blue), v(20, 5, 950, blue), v(20, -10, 950, blue)},
        {v(20, -10, 950, blue), v(20, 5, 950, blue), v(45, 5, 950, head), v(45, -10, 950, head)},
    };

    // The order is checked too: quads come back in the order in which they were sent.
    const std::vector<Polygon> quads = lightWallQuads(capturePolygons(1));
    ASSERT_EQ(quads.size(), expected.size());
    for (size_t q = 0; q < quads.size(); ++q) {
        SCOPED_TRACE("quad " + std::to_string(q));
        expectQuad(quads[q], expected[q]);
    }
}

TEST_F(WorldView, FinishedWallsFollowTurnsNewRoundsAndSinkingWalls) {
    // A list of n + 1 corners describes n finished segments and an open one that begins at the
    // last corner.
    struct Step {
        const char* what;
        std::vector<std::array<float, 2>> corners; // start, then where each turn was made
        float height;
    };
    // The steps run on the same trail with no reset between them, so walls remembered from an
    // earlier step would show. The new round has as many turns as the step before it, so the count
    // alone does not reveal the change; the sinking step changes nothing but the height; the last
    // step has fewer segments than before.
    const Step steps[] = {
        {"two turns", {{-20, 1000}, {-20, 980}, {-40, 980}}, 13},
        {"a third turn", {{-20, 1000}, {-20, 980}, {-40, 980}, {-40, 960}}, 13},
        {"a new round just as far on", {{-20, 1000}, {-20, 990}, {-30, 990}, {-30, 970}}, 13},
        {"the walls sinking", {{-20, 1000}, {-20, 990}, {-30, 990}, {-30, 970}}, 5},
        {"a new round, one turn", {{-20, 1000}, {-20, 995}}, 13},
    };
    placeEye(0, -20, 10, 1100);
    const float red[4] = {1, 0, 0, 0.8f};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Trail& t = trails[0];
        const int n = static_cast<int>(step.corners.size()) - 1;
        for (int k = 0; k <= n; ++k) {
            const auto& s = step.corners[static_cast<size_t>(k)];
            // The last segment ends where it starts. For the two turns, n is 2: segment 0 runs
            // from z 1000 to 980, segment 1 from x -20 to -40, and segment 2 stays at (-40, 980).
            const auto& e = step.corners[static_cast<size_t>(std::min(k + 1, n))];
            t.startX[k] = s[0];
            t.startZ[k] = s[1];
            t.endX[k] = e[0];
            t.endZ[k] = e[1];
        }
        t.openIndex = n;
        cycles[0].x = step.corners.back()[0];
        cycles[0].z = step.corners.back()[1];
        matchState.wallHeight[0] = step.height;

        const std::vector<Polygon> quads = lightWallQuads(capturePolygons(1));
        // The finished segments come first, in trail order. The quads of the open segment follow
        // and are not checked here.
        ASSERT_GE(quads.size(), static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            SCOPED_TRACE("segment " + std::to_string(k));
            const float h = step.height;
            const float sx = t.startX[k], sz = t.startZ[k], ex = t.endX[k], ez = t.endZ[k];
            // All four corners have the plain colour: only the open segment fades to white.
            expectQuad(quads[static_cast<size_t>(k)],
                       {{sx, -10, sz, red[0], red[1], red[2], red[3]},
                        {sx, h, sz, red[0], red[1], red[2], red[3]},
                        {ex, h, ez, red[0], red[1], red[2], red[3]},
                        {ex, -10, ez, red[0], red[1], red[2], red[3]}});
        }
    }
}

TEST_F(WorldView, DarknessLightsTheFloorNearTheViewerAndFadesItToBlackFarAway) {
    // A white floor; everything else stays black. Player 1 looks level along -z from 20 above
    // the floor: the lowest rows of its view see the floor some 45 units ahead, the rows just
    // under the middle see it from 550 units on. The middle columns, where the cycle stands,
    // are left out.
    writeSolidImage(folder / "grid.bmp", 8, {255, 255, 255});
    // The floor image is read when the renderer starts, so the new one has no effect before this.
    startRenderer();
    auto litPixels = [](int firstRow, int rows) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * rows * 3));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, firstRow, width, rows, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        int lit = 0;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < width; ++column) {
                const uint8_t* c = &pixels[static_cast<size_t>((row * width + column) * 3)];
                const bool middle = column > 200 && column < width - 200;
                // Leaves out columns 201 to 439, so 401 of 640 count in each row. Values up to 8
                // pass as black, which allows for a trace of colour.
                lit += !middle && (c[0] > 8 || c[1] > 8 || c[2] > 8) ? 1 : 0;
            }
        }
        return lit;
    };
    const int nearRows = height / 2;                  // the bottom row of player 1's view
    const int farRows = height / 2 + height / 4 - 10; // ten rows under its middle
    struct Case {
        int8_t darkness;
        bool farLit;
    };
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.darkness == 1 ? "darkness on" : "darkness off");
        gameOptions.darkness = c.darkness;
        drawFrame();
        // Nine tenths of 20 rows of about 400 columns, so 7200 pixels must be lit. This holds with
        // darkness on as well, which shows that the fog does not simply blacken the whole floor.
        EXPECT_GT(litPixels(nearRows, 20), 20 * 400 * 9 / 10) << "the floor near the viewer";
        const int far = litPixels(farRows, 8);
        if (c.farLit) {
            EXPECT_GT(far, 8 * 400 * 9 / 10) << "the floor far away";
        } else {
            EXPECT_EQ(far, 0) << "the floor far away";
        }
    }
}

TEST_F(WorldView, OpenSegmentOfFiftyUnitsIsOneGradientQuad) {
    struct Case {
        float length;
        size_t quads; // the highlight included
    };
    // At 50 units the gradient takes up the whole segment; at 50.5 the remaining half unit becomes
    // a third quad. A segment of no length still sends its gradient quad.
    for (const Case c : {Case{50.0f, 2}, Case{50.5f, 3}, Case{0.0f, 2}}) {
        SCOPED_TRACE(c.length);
        // The head stays at z 900 and the start moves back from it.
        trails[0].startZ[0] = 900 + c.length;
        placeEye(0, 0, 0, 1100);
        const std::vector<Polygon> quads = lightWallQuads(capturePolygons(1));
        ASSERT_EQ(quads.size(), c.quads);
        if (c.quads == 2) {
            const float red[4] = {1, 0, 0, 0.8f}, head[4] = {1, 1, 1, 0.85f};
            expectQuad(quads[1], {{-20, -10, 900 + c.length, red[0], red[1], red[2], red[3]},
                                  {-20, 13, 900 + c.length, red[0], red[1], red[2], red[3]},
                                  {-20, 13, 900, head[0], head[1], head[2], head[3]},
                                  {-20, -10, 900, head[0], head[1], head[2], head[3]}});
        }
    }
}

TEST_F(WorldView, ExplosionStandsFortyUnitsAheadOfTheHeadAsTwoCrossedQuads) {
    struct Case {
        Direction direction;
        float centreX, centreZ;
    };
    // The head is at (-20, 900), and each centre lies 40 units from it: direction 0 goes to -z, 1
    // to +x, 2 to +z and 3 to -x.
    const Case cases[] = {{0, -20, 860}, {1, 20, 900}, {2, -20, 940}, {3, -60, 900}};
    matchState.paused = 1; // holds the explosion at the size given
    matchState.crashed[0] = 1;
    matchState.explosionHalfWidth[0] = 45;
    matchState.explosionTop[0] = 65;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        directions[0] = c.direction;
        // To the side and well back, so that neither of the crossed quads is seen edge on and both
        // stay whole in the view.
        placeEye(0, c.centreX + 100, 40, c.centreZ + 300);
        std::vector<Polygon> burst;
        for (const Polygon& polygon : capturePolygons(1)) {
            // Explosion corners have alpha 0, which the light walls and the cycles do not use, so
            // one vertex is enough to decide.
            if (polygon[0].a == 0.0f) {
                burst.push_back(polygon);
            }
        }
        ASSERT_EQ(burst.size(), 4u); // two quads, two triangles each
        // The limits start beyond any real coordinate, so the first vertex replaces them.
        // Triangles 0 and 1 belong to the first quad, 2 and 3 to the second, hence t / 2.
        float low[2][3] = {{1e9f, 1e9f, 1e9f}, {1e9f, 1e9f, 1e9f}};
        float high[2][3] = {{-1e9f, -1e9f, -1e9f}, {-1e9f, -1e9f, -1e9f}};
        for (size_t t = 0; t < 4; ++t) {
            for (const Vertex& v : burst[t]) {
                const float xyz[3] = {v.x, v.y, v.z};
                for (int axis = 0; axis < 3; ++axis) {
                    low[t / 2][axis] = std::min(low[t / 2][axis], xyz[axis]);
                    high[t / 2][axis] = std::max(high[t / 2][axis], xyz[axis]);
                }
            }
        }
        // Both quads run from 20 below the cycle height to the top, crossing at the centre.
        for (int q = 0; q < 2; ++q) {
            SCOPED_TRACE(q);
            EXPECT_NEAR(low[q][1], -10, 0.05);
            // The top is measured from the cycle's height: 10 + 65 = 75.
            EXPECT_NEAR(high[q][1], 75, 0.05);
            // The first quad spreads along x at a single z, the second along z at a single x.
            const int along = q == 0 ? 0 : 2, flat = q == 0 ? 2 : 0;
            const float centre[3] = {c.centreX, 0, c.centreZ};
            EXPECT_NEAR(low[q][along], centre[along] - 45, 0.05);
            EXPECT_NEAR(high[q][along], centre[along] + 45, 0.05);
            EXPECT_NEAR(low[q][flat], centre[flat], 0.05);
            EXPECT_NEAR(high[q][flat], centre[flat], 0.05);
        }
    }
}

TEST_F(WorldView, CrashedCycleLeavesBothViewsAndItsExplosionShows) {
    // Shows that the cycle is visible in both views to begin with, so that the zero counts after
    // the crash prove its removal.
    drawFrame();
    for (int p = 1; p <= 2; ++p) {
        EXPECT_GT(countPixels(p, isRed), 100) << "player 1's cycle in view " << p;
        EXPECT_EQ(countPixels(p, isGreen), 0) << "view " << p;
    }

    matchState.crashed[0] = 1;
    matchState.explosionHalfWidth[0] = 40;
    matchState.explosionTop[0] = 40;
    drawFrame();
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(countPixels(p, isRed), 0) << "view " << p;
        EXPECT_GT(countPixels(p, isGreen), 100) << "view " << p;
    }

    // Burnt out: gone from both views, though the crash stands.
    matchState.explosionHalfWidth[0] = 150;
    drawFrame();
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(countPixels(p, isGreen), 0) << "view " << p;
    }
}

TEST_F(WorldView, CrashStepsAdvanceOnlyInTheirOwnPlayersView) {
    struct Case {
        float halfWidth; // both players'
        bool grows;
    };
    // Growth depends on the width before the step: 149.5 is under 150, so it still takes a full
    // step, to 154.5, while 150 stays as it is.
    for (const Case c : {Case{4, true}, Case{149.5f, true}, Case{150, false}}) {
        SCOPED_TRACE(c.halfWidth);
        // Sets the crash timers back to zero, so each case can expect the result of a single step.
        placeScene();
        matchState.crashed[0] = 1;
        matchState.crashed[1] = 1;
        for (int i = 0; i < 2; ++i) {
            matchState.explosionHalfWidth[i] = c.halfWidth;
            matchState.explosionTop[i] = -20;
        }
        const float grown = c.grows ? c.halfWidth + 5 : c.halfWidth;
        // The top rises by 5 along with the width, from -20 to -15, and stops when the width does.
        const float top = c.grows ? -15.0f : -20.0f;

        drawWorldView(1);
        EXPECT_FLOAT_EQ(matchState.crashTimer[0], 0.01f);
        EXPECT_FLOAT_EQ(matchState.explosionHalfWidth[0], grown);
        EXPECT_FLOAT_EQ(matchState.explosionTop[0], top);
        // Compared exactly, since the view of player 1 must not touch these values at all.
        EXPECT_EQ(matchState.crashTimer[1], 0.0f);
        EXPECT_EQ(matchState.explosionHalfWidth[1], c.halfWidth);

        drawWorldView(2);
        // Still one step: drawing the view of player 2 adds nothing to the timer of player 1.
        EXPECT_FLOAT_EQ(matchState.crashTimer[0], 0.01f);
        EXPECT_FLOAT_EQ(matchState.explosionHalfWidth[0], grown);
        // Player 2's clock runs double while its explosion grows.
        EXPECT_FLOAT_EQ(matchState.crashTimer[1], c.grows ? 0.02f : 0.01f);
        EXPECT_FLOAT_EQ(matchState.explosionHalfWidth[1], grown);
        EXPECT_FLOAT_EQ(matchState.explosionTop[1], top);
    }
}

TEST_F(WorldView, MissingFloorImageLeavesTheFloorPlainWhite) {
    // Near the bottom of player 1's view the floor lies just in front of the eye.
    drawFrame();
    // With the image in place the floor is black here, so the white found later comes from its
    // absence. The point is three rows above the bottom of player 1's half.
    EXPECT_EQ(pixelAt(width / 2, height / 2 + 3), (Rgb{0, 0, 0}));

    fs::remove(folder / "grid.bmp");
    startRenderer();
    // Checks the premise of the test: the floor really has no texture after this start.
    ASSERT_EQ(textureSet.floor, 0u);
    matchState.crashed[0] = 1;
    matchState.explosionHalfWidth[0] = 40;
    matchState.explosionTop[0] = 40;
    drawFrame();
    EXPECT_EQ(pixelAt(width / 2, height / 2 + 3), (Rgb{255, 255, 255}));
    // Everything else still draws: the explosion's own image shows.
    EXPECT_GT(countPixels(2, isGreen), 100);
}

TEST_F(WorldView, WindowWithoutRowsKeepsTheRoundsTimingAndDrawsAgainAfter) {
    matchState.crashed[0] = 1;
    matchState.explosionHalfWidth[0] = 40;
    matchState.explosionTop[0] = 40;
    matchState.won[1] = 1;
    // Player 2's win runs the winner timer, which gains three steps of 0.01 in the one frame
    // below.
    matchState.winCueArmed = 0;

    // A view without rows would divide by zero in its aspect ratio.
    resizeViewport(width, 0);
    drawFrame();
    EXPECT_FLOAT_EQ(matchState.crashTimer[0], 0.01f);
    // The same growth of 5 as in a visible window: the crash steps go on even when nothing can be
    // shown.
    EXPECT_FLOAT_EQ(matchState.explosionHalfWidth[0], 45.0f);
    EXPECT_FLOAT_EQ(matchState.winnerTimer, 0.03f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    resizeViewport(width, height);
    drawFrame();
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // An infinite or undefined aspect from the frame without rows would show up here if it had
    // stayed in the matrix.
    for (float value : projection) {
        EXPECT_TRUE(std::isfinite(value));
    }
    // The second frame brings the half width to 50, well below the 150 at which an explosion is no
    // longer drawn.
    EXPECT_GT(countPixels(1, isGreen), 100);
    EXPECT_GT(countPixels(2, isGreen), 100);
}

} // namespace
