// The order of one frame, in one place: the round's rules, input, both players, then both views
// with the crash, explosion and winner steps at their fixed points inside each view.
#pragma once

#include "game/players.h"

void runFrame(); // one frame: volumes, round rules, input, both players, both views
// The same frame without a GL context: every step runFrame runs, in its order, with the same
// results for the rules' state, and nothing drawn.
void runFrameWithoutDrawing();
void drawBothViews(); // player 1's view and overlay, then player 2's, after beginFrameDrawing
void drawWorldView(int player);   // the 3D view with the crash and explosion steps
void drawViewOverlay(int player); // the view's overlay with the winner step
