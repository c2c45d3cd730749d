// The cycle model's two display lists: the same shape in red and in blue, the canopy rim of
// nine points with the roof strip over them, and the state a replay leaves behind.
#include "render/cycle_model.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "platform/gl.h"
#include "platform/gl_control.h"

namespace {

constexpr int side = 256;
constexpr float redBody[3] = {1, 0, 0};
constexpr float redDark[3] = {0.3f, 0, 0};

struct Vertex {
    float x, y, z;    // model units, before the model's scale and half turn
    float r, g, b, a; // lit colour
};
using Triangle = std::vector<Vertex>;

class CycleModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok());
        // The lasting state the game replays the lists under.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glShadeModel(GL_SMOOTH);
        glViewport(0, 0, side, side);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-100, 100, -100, 100, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        buildCycleModels();
    }

    // The triangles the model sends when seen after the turn (angle about axis), in model
    // units. Drawn straight from its commands: this Mesa's feedback drops a strip that follows
    // a fan within one display list, though it draws the list in full.
    static std::vector<Triangle> capture(float angle, float ax, float ay, float az) {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(angle, ax, ay, az);
        double model[16], projection[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        const GLint viewport[4] = {0, 0, side, side};

        std::vector<float> buffer(1 << 18);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        drawCycleModelGeometry(redBody, redDark);
        const int count = glRenderMode(GL_RENDER);
        EXPECT_GT(count, 0);
        glLoadIdentity();

        std::vector<Triangle> triangles;
        for (int k = 0; k < count;) {
            EXPECT_EQ(static_cast<int>(buffer[k]), GL_POLYGON_TOKEN);
            const int n = static_cast<int>(buffer[k + 1]);
            k += 2;
            Triangle t;
            for (int v = 0; v < n; ++v, k += 7) {
                double x, y, z;
                gluUnProject(buffer[k], buffer[k + 1], buffer[k + 2], model, projection, viewport,
                             &x, &y, &z);
                // Undo the list's own placement: 20 down, a half turn about y, scale 0.35.
                t.push_back(Vertex{float(-x / 0.35), float((y + 20) / 0.35), float(-z / 0.35),
                                   buffer[k + 3], buffer[k + 4], buffer[k + 5], buffer[k + 6]});
            }
            triangles.push_back(t);
        }
        return triangles;
    }

    platform::OffscreenGl gl{side, side};
};

bool near(float a, float b) {
    return std::fabs(a - b) < 0.01f;
}

// Angle of a canopy rim point, degrees in [0, 360): the rim is the circle of radius 34 scaled by
// 2 along z and 0.9 along y, turned up, about the apex (x, 32, -100); the left side's quarter
// turns run the other way along z (mirror -1).
double rimAngle(const Vertex& v, double mirror) {
    const double sine = mirror * (v.z + 100.0) / 68.0;
    const double cosine = (32.0 - v.y) / 30.6;
    double degrees = std::atan2(sine, cosine) * 180.0 / 3.14159265358979323846;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

TEST_F(CycleModelTest, TwoConsecutiveListsAreCompiled) {
    EXPECT_NE(cycleModel.quadric, nullptr);
    EXPECT_NE(cycleModel.lists[0], 0u);
    EXPECT_EQ(cycleModel.lists[1], cycleModel.lists[0] + 1);
    EXPECT_TRUE(glIsList(cycleModel.lists[0]));
    EXPECT_TRUE(glIsList(cycleModel.lists[1]));
}

TEST_F(CycleModelTest, BothListsDrawTheSameShapeOnlyRedAndBlueSwapped) {
    struct View {
        float angle, ax, ay, az;
    };
    auto render = [](int i, const View& v) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glLoadIdentity();
        glRotatef(v.angle, v.ax, v.ay, v.az);
        glCallList(cycleModel.lists[i]);
        glFinish();
        std::vector<uint8_t> pixels(side * side * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    // Different sides show, and hide, different one-sided parts.
    for (const View v : {View{30, 1, 1, 0}, View{200, 0.3f, 1, 0.2f}, View{90, 0, 1, 0}}) {
        SCOPED_TRACE(v.angle);
        const std::vector<uint8_t> red = render(0, v);
        const std::vector<uint8_t> blue = render(1, v);
        int lit = 0, grey = 0, mismatched = 0;
        for (size_t k = 0; k < red.size(); k += 3) {
            // Light and material act channel by channel, so swapping the red and blue of the
            // body and dark colours swaps them in every pixel; the hub grey stays.
            mismatched += std::abs(red[k] - blue[k + 2]) > 1 ||
                          std::abs(red[k + 1] - blue[k + 1]) > 1 ||
                          std::abs(red[k + 2] - blue[k]) > 1;
            lit += red[k] > 0;
            grey += red[k + 1] > 20 && std::abs(red[k] - red[k + 1]) <= 1;
        }
        EXPECT_EQ(mismatched, 0);
        EXPECT_GT(lit, 300);
        EXPECT_GT(grey, 0) << "the hubs";
    }
}

TEST_F(CycleModelTest, EachCanopySideIsAFanOfNineRimPointsSeenFromOutside) {
    struct Side {
        float x;       // the side's plane, model units
        float angle;   // the turn about y that shows that side to the viewer
        double mirror; // of its rim along z
    };
    // Model +x is the list's -x after its half turn.
    for (const Side s : {Side{5, 90, 1}, Side{-5, -90, -1}}) {
        SCOPED_TRACE(s.x);
        std::vector<Triangle> fan;
        for (const Triangle& t : capture(s.angle, 0, 1, 0)) {
            const bool inPlane = std::all_of(
                t.begin(), t.end(), [&](const Vertex& v) { return near(v.x, s.x) && v.y > 31.9f; });
            if (inPlane) {
                fan.push_back(t);
            }
        }
        ASSERT_EQ(fan.size(), 8u);
        std::vector<double> angles;
        for (const Triangle& t : fan) {
            for (const Vertex& v : t) {
                const bool apex = near(v.y, 32) && near(v.z, -100);
                const double a = rimAngle(v, s.mirror);
                const bool known = std::any_of(angles.begin(), angles.end(),
                                               [&](double b) { return std::fabs(a - b) < 1e-3; });
                if (!apex && !known) {
                    angles.push_back(a);
                }
            }
        }
        std::sort(angles.begin(), angles.end());
        ASSERT_EQ(angles.size(), 9u);
        EXPECT_NEAR(angles.front(), 120.0, 1e-3);
        // A hair under 15 degrees a step: the ninth stops just short of 240.
        EXPECT_LT(angles.back(), 240.0 - 1e-3);
        EXPECT_GT(angles.back(), 239.99);
        for (size_t k = 1; k < angles.size(); ++k) {
            EXPECT_NEAR(angles[k] - angles[k - 1], 15.0, 1e-3);
        }
    }
}

TEST_F(CycleModelTest, RoofStripJoinsBothSidesOverAllNineRimPointsSeenFromAbove) {
    // The list's +y turned toward the viewer.
    std::vector<Triangle> roof;
    for (const Triangle& t : capture(90, 1, 0, 0)) {
        const bool left =
            std::any_of(t.begin(), t.end(), [](const Vertex& v) { return near(v.x, -5); });
        const bool right =
            std::any_of(t.begin(), t.end(), [](const Vertex& v) { return near(v.x, 5); });
        if (left && right && t[0].y > 40) {
            roof.push_back(t);
        }
    }
    EXPECT_EQ(roof.size(), 16u); // eighteen strip vertices
    std::set<std::pair<int, int>> corners;
    for (const Triangle& t : roof) {
        for (const Vertex& v : t) {
            corners.insert({static_cast<int>(std::lround(v.x)),
                            static_cast<int>(std::lround(rimAngle(v, -1) * 1000))});
        }
    }
    EXPECT_EQ(corners.size(), 18u);
}

TEST_F(CycleModelTest, ReplayLeavesLightingOnCullingOffAndTheBodyColour) {
    const float body[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        glEnable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glFrontFace(GL_CW);
        glLoadIdentity();
        glTranslatef(1, 2, 3);
        float before[16], after[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, before);

        glCallList(cycleModel.lists[i]);

        glGetFloatv(GL_MODELVIEW_MATRIX, after);
        EXPECT_TRUE(std::equal(before, before + 16, after));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        GLint face = 0;
        glGetIntegerv(GL_FRONT_FACE, &face);
        EXPECT_EQ(face, GL_CCW);
        float colour[4], normal[3];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_TRUE(std::equal(colour, colour + 4, body[i]));
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[1], -1.0f);
        EXPECT_EQ(normal[2], 0.0f);
    }
}

} // namespace
