// A small dialog over the game for the host's address and join code (either can be pasted, the
// host's whole line into the first), drawn in the menu bar's Dear ImGui frame.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace platform {

// Join posts answerCommand to the window.
void openJoinDialog(uint32_t answerCommand);
bool joinDialogOpen();
void closeJoinDialog(); // ESC, as the menu bar hears it
// The two texts, once Join was pressed; false otherwise or once taken.
bool takeJoinDialogAnswer(char (&address)[128], char (&code)[64]);
// Drawn over the views while open, inside the menu bar's frame.
void drawJoinDialog(Window* window);

} // namespace platform
