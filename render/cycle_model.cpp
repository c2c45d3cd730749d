#include "render/cycle_model.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

// Start-up; the lists die with the rendering context.
CycleModel cycleModel{nullptr, {0, 0}};

namespace {

constexpr float redBody[3] = {1.0f, 0.0f, 0.0f};
constexpr float redDark[3] = {0.3f, 0.0f, 0.0f};
constexpr float blueBody[3] = {0.0f, 0.0f, 1.0f};
constexpr float blueDark[3] = {0.0f, 0.0f, 0.3f};
constexpr float hubGrey[3] = {0.8f, 0.8f, 0.8f};

constexpr int rimPointCount = 9;
constexpr float canopyRadius = 34.0f;
// The rim runs over the lower third of a circle. The step is a hair under 15 degrees, so the
// single-precision sum stops at nine points, the last just short of 240 degrees.
constexpr float rimStart = 2.0943952f;
constexpr float rimStep = 0.26179168f;
constexpr double rimEnd = 4.1887902047863905;

struct CanopyRim {
    float x[rimPointCount];
    float y[rimPointCount];
    int count;
};

// One canopy side: a sector standing on its apex, facing +z in its own frame.
CanopyRim drawCanopyFan() {
    CanopyRim rim{};
    float a = rimStart;
    while (a < rimEnd && rim.count < rimPointCount) {
        rim.x[rim.count] = canopyRadius * std::sin(a);
        rim.y[rim.count] = canopyRadius * std::cos(a);
        ++rim.count;
        a += rimStep;
    }
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glVertex3f(0.0f, 0.0f, 0.0f);
    for (int k = 0; k < rim.count; ++k) {
        glVertex3f(rim.x[k], rim.y[k], 0.0f);
    }
    glEnd();
    return rim;
}

// The curved roof joining the left side to the right one, ten units across.
void drawRoofStrip(const CanopyRim& rim) {
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(0.0f, -1.0f, 0.0f);
    for (int k = 0; k < rim.count; ++k) {
        glVertex3f(rim.x[k], rim.y[k], 0.0f);
        glVertex3f(rim.x[k], rim.y[k], -10.0f);
    }
    glEnd();
}

} // namespace

void drawCycleModelGeometry(const float (&body)[3], const float (&dark)[3]) {
    GLUquadric* q = cycleModel.quadric;
    // Without a quadric the lists stay empty and the cycles invisible.
    if (q == nullptr) {
        return;
    }

    // The model's origin is the trail head; the wheels stand 20 below the cycle height.
    glPushMatrix();
    glTranslatef(0.0f, -20.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glPushMatrix();
    glScalef(0.35f, 0.35f, 0.35f);

    // Front wheel: the axle runs along the frame's z, the tread 24 wide.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -150.0f);
    glTranslatef(0.0f, 22.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, -12.0f);
    glColor3fv(body);
    gluCylinder(q, 22.0, 22.0, 24.0, 15, 1);
    glTranslatef(0.0f, 0.0f, 24.0f);
    glColor3fv(body);
    gluCylinder(q, 22.0, 14.0, 9.0, 15, 1);
    glTranslatef(0.0f, 0.0f, 1.0f);
    glColor3fv(hubGrey);
    gluCylinder(q, 5.0, 3.0, 5.0, 10, 1);
    glTranslatef(0.0f, 0.0f, 5.0f);
    gluDisk(q, 0.0, 3.0, 10, 1);
    glTranslatef(0.0f, 0.0f, 1.0f);
    // The dark disks are unlit and one-sided: from each side only the one facing it shows.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -30.0f);
    glDisable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glColor3fv(dark);
    glFrontFace(GL_CW);
    gluDisk(q, 0.0, 14.0, 10, 1);
    glFrontFace(GL_CCW);
    glPopMatrix();
    glTranslatef(0.0f, 0.0f, -38.0f);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 30.0f);
    glColor3fv(dark);
    gluDisk(q, 0.0, 14.0, 10, 1);
    glPopMatrix();
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -2.0f);
    glColor3fv(body);
    gluCylinder(q, 14.0, 22.0, 9.0, 15, 1);
    glPopMatrix();
    glTranslatef(0.0f, 0.0f, 1.0f);
    glColor3fv(hubGrey);
    gluCylinder(q, 3.0, 5.0, 5.0, 10, 1);
    gluDisk(q, 0.0, 3.0, 10, 1);
    glPopMatrix();

    // Rear wheel: a narrow tread 4 wide.
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -49.0f);
    glTranslatef(0.0f, 22.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glTranslatef(0.0f, 0.0f, -2.0f);
    glColor3fv(body);
    gluCylinder(q, 22.0, 22.0, 4.0, 15, 1);
    glTranslatef(0.0f, 0.0f, 4.0f);
    glColor3fv(body);
    gluCylinder(q, 22.0, 16.0, 4.0, 15, 1);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 3.0f);
    glColor3fv(hubGrey);
    gluCylinder(q, 5.0, 3.0, 4.0, 10, 1);
    glTranslatef(0.0f, 0.0f, 4.0f);
    gluDisk(q, 0.0, 3.0, 10, 1);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -3.0f);
    glColor3fv(dark);
    glFrontFace(GL_CW);
    gluDisk(q, 0.0, 16.0, 15, 1);
    glFrontFace(GL_CCW);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glColor3fv(dark);
    gluDisk(q, 0.0, 16.0, 15, 1);
    glPopMatrix();
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -8.0f);
    glColor3fv(body);
    gluCylinder(q, 16.0, 22.0, 4.0, 15, 1);
    glPopMatrix();
    glTranslatef(0.0f, 0.0f, -11.0f);
    glColor3fv(hubGrey);
    gluCylinder(q, 3.0, 5.0, 4.0, 10, 1);
    gluDisk(q, 0.0, 3.0, 10, 1);
    glPopMatrix();

    // The canopy sides are seen from outside only, the roof from above only.
    glEnable(GL_CULL_FACE);

    glPushMatrix();
    glTranslatef(0.0f, 32.0f, -100.0f);
    glTranslatef(5.0f, 0.0f, 0.0f);
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
    glScalef(2.0f, 0.9f, 1.0f);
    glColor3fv(body);
    glFrontFace(GL_CW);
    drawCanopyFan();
    glPopMatrix();

    glPushMatrix();
    glTranslatef(0.0f, 32.0f, -100.0f);
    glTranslatef(-5.0f, 0.0f, 0.0f);
    glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(270.0f, 0.0f, 1.0f, 0.0f);
    glScalef(2.0f, 0.9f, 1.0f);
    const CanopyRim leftRim = drawCanopyFan();
    drawRoofStrip(leftRim);
    glFrontFace(GL_CCW);
    glColor3fv(body);
    glPopMatrix();

    glDisable(GL_CULL_FACE);

    // The body panel shows from both sides and keeps the roof's normal.
    glPushMatrix();
    glTranslatef(0.0f, 14.0f, -140.0f);
    glBegin(GL_QUADS);
    glVertex3i(0, 0, 0);
    glVertex3i(0, 40, 0);
    glVertex3i(0, 40, 79);
    glVertex3i(0, 0, 79);
    glEnd();
    glPopMatrix();

    glPopMatrix();
    glPopMatrix();
}

void buildCycleModels() {
    // The quadric holds no GL objects, so a context made later (as tests do) reuses it.
    if (cycleModel.quadric == nullptr) {
        cycleModel.quadric = gluNewQuadric();
    }
    if (cycleModel.quadric != nullptr) {
        gluQuadricDrawStyle(cycleModel.quadric, GLU_FILL);
        gluQuadricNormals(cycleModel.quadric, GLU_SMOOTH);
    }

    const GLuint base = glGenLists(2);
    cycleModel.lists[0] = base;
    cycleModel.lists[1] = base + 1;

    glNewList(base, GL_COMPILE);
    drawCycleModelGeometry(redBody, redDark);
    glEndList();

    glNewList(base + 1, GL_COMPILE);
    drawCycleModelGeometry(blueBody, blueDark);
    glEndList();
}
