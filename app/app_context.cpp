/*
 * Defines the one shared context: no window, menu or drawing surface yet, and the cursor free as
 * when paused.
 */
#include "app/app_context.h"

AppContext appContext{.window = nullptr,
                      .menu = nullptr,
                      .deviceContext = nullptr,
                      .renderContext = nullptr,
                      .palette = nullptr,
                      .cursorReleased = 1,
                      .fpsFrameCount = 0,
                      .fpsLastCount = 0};
