#include "render/renderer.h"

#include <GL/gl.h>

#include "image/texture.h"

// Window creation; die with the rendering context.
TextureSet textureSet{};
// Program start (zero); every resize.
ViewportLayout viewportLayout{0, 0};
ViewPlacement viewPlacement{0, 0};

const float lightZeroPosition[4] = {500.0f, 2000.0f, 0.0f, 1.0f};

namespace {

// Darkness fades the far arena into black.
constexpr float fogColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr float lightZeroAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr float lightZeroDiffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};

} // namespace

bool initRenderer() {
    // Without a current context every call below would be dropped and no frame ever drawn.
    if (glGetString(GL_VERSION) == nullptr) {
        return false;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);

    // Blending is on between the views; each view turns it off for its opaque passes and picks
    // the function of each translucent one.
    glEnable(GL_BLEND);

    // Only the parameters: the darkness option switches fog at the start of every frame.
    glFogfv(GL_FOG_COLOR, fogColour);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, 0.005f);

    glFrontFace(GL_CW);

    // The floor and arena walls repeat and are mipmapped; digits and plaques are single-level
    // and clamped; the explosions are mipmapped and clamped. A missing image leaves its name 0,
    // and what it would cover is drawn in its plain colour.
    textureSet.floor = loadTexture("grid.bmp", 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    textureSet.arenaWall =
        loadTexture("characters.bmp", 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    constexpr const char* digitFiles[10] = {"zero.bmp",  "one.bmp",  "two.bmp", "three.bmp",
                                            "four.bmp",  "five.bmp", "six.bmp", "seven.bmp",
                                            "eight.bmp", "nine.bmp"};
    for (int d = 0; d < 10; ++d) {
        textureSet.digit[d] = loadTexture(digitFiles[d], 1, GL_LINEAR, GL_LINEAR, GL_CLAMP);
    }
    textureSet.pausedOverlay = loadTexture("paused.bmp", 1, GL_LINEAR, GL_LINEAR, GL_CLAMP);
    textureSet.winnerOverlay = loadTexture("winner.bmp", 1, GL_LINEAR, GL_LINEAR, GL_CLAMP);
    textureSet.explosion[0] =
        loadTexture("crash.bmp", 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP);
    textureSet.explosion[1] =
        loadTexture("crash2.bmp", 1, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP);

    glEnable(GL_LIGHTING);
    glLightfv(GL_LIGHT0, GL_AMBIENT, lightZeroAmbient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, lightZeroDiffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, lightZeroPosition);

    // The current colour drives the front material, so the cycles are lit in their own colour.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);

    glEnable(GL_LIGHT0);
    glShadeModel(GL_SMOOTH);
    return true;
}

void resizeViewport(int width, int height) {
    // A minimised window reports no rows; the views then have zero height.
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    viewportLayout.viewWidth = width;
    viewportLayout.halfHeight = height / 2;
    viewPlacement.clientHeight = height;
}

ViewRect viewRect(int p) {
    const ViewportLayout& layout = viewportLayout;
    if (viewPlacement.wholeWindow == 1) {
        return {0, 0, layout.viewWidth, viewPlacement.clientHeight};
    }
    return {0, p == 1 ? layout.halfHeight : 0, layout.viewWidth, layout.halfHeight};
}
