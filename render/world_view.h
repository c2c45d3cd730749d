// The 3D part of each player's view.
#pragma once

void beginFrameDrawing();     // clears the window and switches fog by the darkness option
void drawWorldView(int player); // player 1 upper half, player 2 lower half
