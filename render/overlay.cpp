#include "render/overlay.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "game/match.h"
#include "render/renderer.h"

namespace {

constexpr float playerColour[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// The plaques and digits lie on a plane 0.1 in front of the viewer. The near plane sits a
// little nearer than that, so that rounding never clips them; the near distance changes only
// depth, so their size and place on screen stay those of a 50 degree view.
constexpr float overlayPlaneDistance = 0.1f;
constexpr double overlayNearDistance = 0.09;
constexpr double farDistance = 100000.0;

// One textured quad centred on the current place of the overlay plane.
void drawCentredQuad(uint32_t texture, float halfWidth, float halfHeight) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-halfWidth, -halfHeight, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-halfWidth, halfHeight, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(halfWidth, halfHeight, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(halfWidth, -halfHeight, 0.0f);
    glEnd();
}

constexpr float plaqueHalfWidth = 0.08f;
constexpr float plaqueHalfHeight = 0.03f;

// A view without rows gets no overlay: the projection keeps what the world view left.
bool viewHasRows(int p) {
    const ViewRect view = viewRect(p);
    return view.height > 0 && view.width > 0;
}

// The plaques are made for a half of the window, twice as wide as it is high and more. The one
// view of a network game is nearer square: there they shrink to fit its width.
float plaqueScale(int p) {
    if (viewPlacement.wholeWindow != 1) {
        return 1.0f;
    }
    const ViewRect view = viewRect(p);
    const double halfHeight = overlayPlaneDistance * std::tan(25.0 * 3.14159265358979 / 180.0);
    const double halfWidth = halfHeight * view.width / view.height;
    return static_cast<float>(std::min(1.0, 0.95 * halfWidth / plaqueHalfWidth));
}

// The pause and winner plaques, centred in view p.
void drawPlaque(int p, uint32_t texture) {
    const float scale = plaqueScale(p);
    drawCentredQuad(texture, plaqueHalfWidth * scale, plaqueHalfHeight * scale);
}

// A score's two digits, the tens at the current place and the units a little right of it.
void drawScoreDigits(int32_t score) {
    drawHudQuad(textureSet.digit[score == 10 ? 1 : 0]);

    glTranslatef(0.005f, 0.0f, 0.0f);

    // Scores run 0 to 10; any other value shows its tens place only.
    if (score == 0 || score == 10) {
        drawHudQuad(textureSet.digit[0]);
    } else if (score >= 1 && score <= 9) {
        drawHudQuad(textureSet.digit[score]);
    }
}

} // namespace

void drawHudQuad(uint32_t texture) {
    drawCentredQuad(texture, 0.003f, 0.003f);
}

void drawPausePlaque(int p) {
    if (!viewHasRows(p)) {
        return;
    }
    const ViewRect view = viewRect(p);
    const float* k = playerColour[p - 1];

    // A fixed 50 degree view, whatever the player's zoom; every move below stays in the
    // projection, and the modelview left by the world view is the identity.
    const float aspect = static_cast<float>(static_cast<double>(view.width) / view.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, aspect, overlayNearDistance, farDistance);

    // The image's brightness is its coverage: the tinted image is laid over the scene.
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    glTranslatef(0.0f, 0.0f, -overlayPlaneDistance);

    if (matchState.paused == 1) {
        glColor4f(k[0], k[1], k[2], 1.0f);
        drawPlaque(p, textureSet.pausedOverlay);
    }
}

void drawWinnerPlaqueAndScore(int p) {
    const int i = p - 1;
    const MatchState& m = matchState;
    if (!viewHasRows(p)) {
        return;
    }
    const float* k = playerColour[i];

    // Never together with the pause plaque: the winner plaque needs the game running.
    if (m.won[i] == 1 && m.paused == 0 && m.winnerBlink == 1) {
        glColor4f(k[0], k[1], k[2], 1.0f);
        drawPlaque(p, textureSet.winnerOverlay);
    }

    glTranslatef(0.0f, 0.04f, 0.0f);
    glColor3f(k[0], k[1], k[2]);

    drawScoreDigits(m.score[i]);
}

void drawOtherScore(int p) {
    if (!viewHasRows(p)) {
        return;
    }
    const int other = 2 - p; // the other player's index
    const float* k = playerColour[other];
    glTranslatef(0.012f, 0.0f, 0.0f);
    glColor3f(k[0], k[1], k[2]);
    drawScoreDigits(matchState.score[other]);
}
