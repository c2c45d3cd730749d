// The 3D part of each player's view, in the pieces between which the frame runs the crash and
// explosion steps.
#pragma once

void beginFrameDrawing();        // clears the window and switches fog by the darkness option
void drawWorldScene(int player); // viewport, camera, arena, cycles and light walls; player 1 above
void drawExplosion(int player);  // that player's explosion, into the current view
void endWorldView();             // the modelview back to the identity
