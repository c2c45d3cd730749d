// A network game as the window shows and plays it: while it connects the local game stays on
// screen, paused, and the menu bar says where things are; once both are in, this machine's
// player fills the whole window. The game itself, its start and its end, is net/network_game.
#pragma once

#include "net/network_game.h"

// One pass of the loop while a network game is on, in place of runFrame; localReady: this
// machine's player is not pausing (ESC).
void runNetworkFrame(bool localReady);
// The host's dialog with the code, the line to pass on and how a joiner gets here; it closes by
// itself once the game begins.
void showHostDialog();
