// The flat overlay stage of each view, in the two pieces between which the frame runs the winner
// step: the pause plaque, then the winner plaque and the player's score.
#pragma once
#include <cstdint>

void drawPausePlaque(int player);          // the overlay projection, and the plaque while paused
void drawWinnerPlaqueAndScore(int player); // the blinking winner plaque and the two digits
void drawHudQuad(uint32_t texture);        // one digit-sized quad at the current place
// The one view of a network game, after drawWinnerPlaqueAndScore: the other player's score in
// its own colour, right of this player's.
void drawOtherScore(int player);
