// The controls dialog over the game: each action of each player with its key; a click on a key
// and then a key pressed binds it, kept in the player's controls file (platform/controls.h).
// Drawn in the menu bar's Dear ImGui frame.
#pragma once
#include <cstdint>

namespace platform {

void openControlsDialog();
bool controlsDialogOpen();
void closeControlsDialog(); // ESC, as the menu bar hears it
// A key pressed or released, before anything else hears it: true when it is the dialog's alone
// (the key asked for), and nothing else must act on it.
bool controlsDialogTakesKey(bool pressed, int32_t scancode, bool repeat);
// A click on the action's key: the next key pressed binds it (by its index, as in controls.h).
void askControlsDialogKey(int action);
// Drawn over the views while open, inside the menu bar's frame.
void drawControlsDialog();

} // namespace platform
