#include "platform/cursor.h"

#include <SDL.h>

#include "platform/window_internal.h"

namespace platform {

namespace {
// Program start: a count of 0 means shown, as with no mouse call made yet.
struct CursorState {
    int displayCount = 0;
    bool clipped = false;
    Rect clip{};
    Rect windowAtClip{}; // the window's rectangle when the clip was set
};
CursorState cursorState;

// Confinement to the clip rectangle (screen pixels), in the window's own coordinates: it keeps
// the pointer off the menu bar, where a turning click would otherwise open a menu.
void applyClipRectangle() {
    SDL_Window* window = mainSdlWindow();
    if (window == nullptr) {
        return;
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    const Rect& r = cursorState.clip;
    const SDL_Rect inWindow{r.left - x, r.top - y, r.right - r.left, r.bottom - r.top};
    bool confine = cursorState.clipped && inWindow.w > 0 && inWindow.h > 0;
    SDL_SetWindowMouseRect(window, confine ? &inWindow : nullptr);
}

// Hidden and confined is how the game plays: relative mode so aiming never stops at an edge.
void applyCursorState() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return;
    }
    SDL_ShowCursor(cursorState.displayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    bool captured = cursorState.clipped && cursorState.displayCount < 0;
    SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
    applyClipRectangle();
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
        SDL_Window* window = mainSdlWindow();
        cursorState.windowAtClip = window != nullptr ? windowRect(window) : Rect{};
    }
    applyCursorState();
}

// The clip keeps its margins to the window's edges, so going fullscreen and back (or a move by
// the desktop) leaves the pointer held in the same part of the window.
void followWindowWithClip() {
    SDL_Window* window = mainSdlWindow();
    if (!cursorState.clipped || window == nullptr) {
        return;
    }
    Rect now = windowRect(window);
    const Rect& was = cursorState.windowAtClip;
    Rect& clip = cursorState.clip;
    clip = {clip.left + now.left - was.left, clip.top + now.top - was.top,
            clip.right + now.right - was.right, clip.bottom + now.bottom - was.bottom};
    cursorState.windowAtClip = now;
    applyClipRectangle();
}

int cursorDisplayCount() {
    return cursorState.displayCount;
}

bool cursorClipped() {
    return cursorState.clipped;
}

Rect cursorClipRect() {
    return cursorState.clip;
}

} // namespace platform
