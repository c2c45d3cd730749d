// The flat overlay stage of each view: pause and winner plaques, the player's score.
#pragma once
#include <cstdint>

void drawViewOverlay(int player); // into the viewport drawWorldView(player) just set
void drawHudQuad(uint32_t texture); // one digit-sized quad at the current place
