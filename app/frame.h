// The order of one frame, in one place: the round's rules, input, both players, then both views
// with the crash, explosion and winner steps at their fixed points inside each view.
#pragma once

#include "game/players.h"

void runFrame(); // one frame: volumes, round rules, input, both players, both views
// The same frame without a GL context: every step runFrame runs, in its order, with the same
// results for the rules' state, and nothing drawn.
void runFrameWithoutDrawing();
// One tick of a network game's rules, without drawing or camera: the tick's inputs turn the
// cycles and pause the game, the counter moves by one tick, and the frame's rules and timed
// steps run in runFrameWithoutDrawing's order.
void runRulesTick(const TickInput (&inputs)[2]);
void runRoundRules(); // the frame's scoring, winner, reset, pause and engine rules, in order
void drawBothViews(); // player 1's view and overlay, then player 2's, after beginFrameDrawing
void drawWorldView(int player);   // the 3D view with the crash and explosion steps
void drawViewOverlay(int player); // the view's overlay with the winner step
