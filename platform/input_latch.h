// Presses seen between two reads of the SDL input devices, so that a tap shorter than a frame
// still reaches the next snapshot: the reads add what was pressed since the last read to what is
// held now. Only the SDL backend uses this; nothing outside platform/ includes it.
#pragma once
#include <SDL.h>

#include <cstdint>

namespace platform {

void startLatchingPresses(); // from now on every key, mouse and joystick button press is noted
void stopLatchingPresses();  // and no longer; the notes are dropped

bool keyPressedSinceRead(SDL_Scancode scancode); // noted since the last clearKeyPresses
void clearKeyPresses();                          // at the end of each keyboard read
// These return the presses noted since their last call and forget them.
uint32_t joysticksPluggedIn(); // joysticks SDL has reported plugged in while latching
uint32_t takeMousePresses();   // SDL_BUTTON(n) bits
uint32_t takeJoystickPresses(SDL_JoystickID joystick);   // bit n for raw button n
uint32_t takeControllerPresses(SDL_JoystickID joystick); // bit n for SDL_GameControllerButton n

} // namespace platform
