#include "platform/cursor.h"

#include <SDL.h>

namespace platform {

namespace {
// Program start: a count of 0 means shown, as with no mouse call made yet.
struct CursorState {
    int displayCount = 0;
    bool clipped = false;
    Rect clip{};
};
CursorState cursorState;

// Hidden and confined is how the game plays: relative mode so aiming never stops at an edge.
void applyCursorState() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_ShowCursor(cursorState.displayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    bool captured = cursorState.clipped && cursorState.displayCount < 0;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}
} // namespace

int showCursor(bool show) {
    cursorState.displayCount += show ? 1 : -1;
    applyCursorState();
    return cursorState.displayCount;
}

void clipCursor(const Rect* r) {
    cursorState.clipped = r != nullptr;
    if (r != nullptr) {
        cursorState.clip = *r;
    }
    applyCursorState();
}

int cursorDisplayCount() {
    return cursorState.displayCount;
}

bool cursorClipped() {
    return cursorState.clipped;
}

} // namespace platform
