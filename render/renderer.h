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

// Window creation; die with the rendering context.
extern TextureSet textureSet;
// Program start (zero); every resize.
extern ViewportLayout viewportLayout;

extern const float lightZeroPosition[4]; // world position of the one light, given in every view

bool initRenderer();                        // once, with the new context current; false if none is
void resizeViewport(int width, int height); // client size in pixels
