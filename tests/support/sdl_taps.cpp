/*
 * Pushes a press and then its release onto SDL's event queue, with the fields not set here left at
 * zero.
 */
#include "tests/support/sdl_taps.h"

#include <initializer_list>

void tapMouseButton(Uint8 button) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

void tapKey(SDL_Scancode scancode) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        // The key code in keysym.sym stays zero, so only code that reads scancodes sees which key
        // it was.
        e.key.keysym.scancode = scancode;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}
