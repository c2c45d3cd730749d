// What the SDL side of the platform layer shares between its files; nothing outside platform/
// includes this.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace platform {

SDL_Window* sdlWindow(Window* window);
SDL_Window* mainSdlWindow(); // the game's one window, or null before it is made and after it goes
Rect windowRect(SDL_Window* window); // getWindowRect's answer: frame included, screen pixels
// Dear ImGui, after both views; with a null context nothing is drawn, and the bar's frame runs
// only where it reads the clock as the drawn one does (a hint of two parts).
void drawMenuBar(Window* window, SDL_GLContext context);
void shutdownMenuBar(); // before the context goes
bool windowsUseGl();    // gl.cpp: false once contexts draw nothing; windows are made without GL
bool feedMenuBarEvent(const SDL_Event& event); // true when an open menu took the event
// A menu item was chosen: its command is queued at the start of the next pass, with the events.
void postMenuCommand(Window* window, uint32_t identifier);
void followWindowWithClip(); // after a move or resize: the confinement moves with the window

} // namespace platform
