// The OpenGL state that lasts the whole run, the sixteen textures and the split-screen layout.
#pragma once
#include <cstdint>

struct TextureSet {
    uint32_t floor;
    uint32_t arenaWall;
    uint32_t digit[10];
    uint32_t pausedOverlay;
    uint32_t winnerOverlay;
    uint32_t explosion[2];
}; // a name is 0 when its image failed to load

struct ViewportLayout {
    int32_t viewWidth;  // pixels: the client width
    int32_t halfHeight; // pixels: half the client height, truncated
};

// Where the views go: the local game's two halves, or a network game's one view in the whole
// client area.
struct ViewPlacement {
    uint8_t wholeWindow;  // 1: the one view drawn fills the client area
    int32_t clientHeight; // pixels, set with the layout
};

struct ViewRect {
    int32_t x, y, width, height; // pixels, from the client area's lower left corner
};

// Window creation; die with the rendering context.
extern TextureSet textureSet;
// Program start (zero); every resize.
extern ViewportLayout viewportLayout;
// Program start: both halves; a network game sets the whole window while it runs.
extern ViewPlacement viewPlacement;

extern const float lightZeroPosition[4]; // world position of the one light, given in every view

bool initRenderer();                        // once, with the new context current; false if none is
void resizeViewport(int width, int height); // client size in pixels
ViewRect viewRect(int player);              // player 1 or 2: where that view is drawn
