// The mouse cursor's display count and confinement, as the pause toggle drives them.
#pragma once
#include "platform/window.h"

namespace platform {

int showCursor(bool show);      // raises or lowers the display count; returns the new count
void clipCursor(const Rect* r); // confine to r (screen pixels), or free it with null
int cursorDisplayCount();
bool cursorClipped();
Rect cursorClipRect(); // the rectangle last given to clipCursor, screen pixels

} // namespace platform
