// The program's entry, its window and the frame loop.
#pragma once
#include <cstdint>

#include "app/app_context.h"
#include "platform/window.h"

int winMain(); // the whole program: start-up, loop, shutdown; its exit code
intptr_t windowProc(platform::Window* window, platform::MessageId message, uintptr_t wParam,
                    intptr_t lParam);
void setupPixelFormat(platform::DeviceContext* deviceContext);
platform::Palette* createPalette(platform::DeviceContext* deviceContext);
int initGame();
int shutdownGame();
void togglePause(platform::Window* window);
void updateFrameRateTitle();
