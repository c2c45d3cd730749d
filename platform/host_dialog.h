// The host's dialog over the game: the join code in large type, the line to pass on with a
// button that copies it, and how the game can be reached; drawn in the menu bar's Dear ImGui
// frame. The line is too long for the bar at the window's first size.
#pragma once

namespace platform {

// The texts are copied; reach says in a line or two how a joiner gets here.
void openHostDialog(const char* code, const char* line, const char* reach);
bool hostDialogOpen();
void closeHostDialog(); // ESC, as the menu bar hears it, or the game began
// Drawn over the views while open, inside the menu bar's frame.
void drawHostDialog();

} // namespace platform
