// What the system queues for a quick press and release, both before the game's next read.
#pragma once
#include <SDL.h>

void tapMouseButton(Uint8 button); // SDL_BUTTON_LEFT, ...
void tapKey(SDL_Scancode scancode);
