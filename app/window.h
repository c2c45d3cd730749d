// The program's entry, its window and the frame loop.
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

int winMain(); // the whole program: start-up, loop, shutdown; its exit code
intptr_t windowProc(platform::Window* window, platform::MessageId message, uintptr_t wParam,
                    intptr_t lParam);
void setupPixelFormat(platform::DeviceContext* deviceContext);
platform::Palette* createPalette(platform::DeviceContext* deviceContext);
int initGame();
int shutdownGame();
void togglePause(platform::Window* window);
void updateFrameRateTitle();
