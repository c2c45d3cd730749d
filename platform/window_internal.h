// What the SDL side of the platform layer shares between its files; nothing outside platform/
// includes this.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace platform {

SDL_Window* sdlWindow(Window* window);
SDL_Window* mainSdlWindow(); // the game's one window, or null before it is made and after it goes
Rect windowRect(SDL_Window* window); // getWindowRect's answer: frame included, screen pixels
void drawMenuBar(Window* window, SDL_GLContext context); // Dear ImGui, after both views
void shutdownMenuBar();                                  // before the context goes
bool feedMenuBarEvent(const SDL_Event& event);           // true when an open menu took the event
// gl.cpp: false once contexts draw nothing. Windows are then made without GL, and the menu bar
// is given a null context: it draws nothing, and runs its frame only where it reads the clock.
bool windowsUseGl();
// A menu item was chosen: its command is queued at the start of the next pass, with the events.
void postMenuCommand(Window* window, uint32_t identifier);
void followWindowWithClip(); // after a move or resize: the confinement moves with the window

} // namespace platform
