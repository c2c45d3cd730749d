// Every record of the game's state as the program starts it, for fixtures that want a clean
// slate: one place, so that a record added to the game is reset by every test at once.
#pragma once

// The match, the frame clock, the options, the computer's options and drivers, the cycles, their
// directions and trails, the cameras, the turn latches and the input snapshot. The sound bank's
// voices, the textures and the viewport layout are what start-up loaded, not state, and stay.
void resetToProgramStart();
