// What the SDL side of the platform layer shares between its files; nothing outside platform/
// includes this.
#pragma once
#include <SDL.h>

#include "platform/window.h"

namespace platform {

SDL_Window* sdlWindow(Window* window);
void drawMenuBar(Window* window, SDL_GLContext context); // Dear ImGui, after both views
void shutdownMenuBar();                                  // before the context goes
void feedMenuBarEvent(const SDL_Event& event);

} // namespace platform
