// The window's handles and the pause toggle's cursor state: what the window procedure, the menu
// commands and the recorder share. Its own header, so that none of them includes another.
#pragma once
#include <cstdint>

#include "platform/gl.h"
#include "platform/menu.h"
#include "platform/window.h"

struct AppContext {
    platform::Window* window;
    platform::Menu* menu;
    platform::DeviceContext* deviceContext;
    platform::RenderContext* renderContext; // null after destroy: no frame runs
    platform::Palette* palette;             // never needed on true-colour surfaces
    int32_t cursorReleased;                 // 1 paused (cursor shown, free), 0 playing
    int32_t fpsFrameCount;                  // frames since the last title update
    int64_t fpsLastCount;                   // counter at creation and at every title update
};

// Program start; the window fields are filled at creation.
extern AppContext appContext;
