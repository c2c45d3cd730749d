// The menu bar across the top of the window, built from the game's menu table and drawn with
// Dear ImGui after both views. A click posts the item's command to the window.
#pragma once
#include <cstdint>

// The bar's two dialogs, which its menus open and its frame draws.
#include "platform/controls_dialog.h"
#include "platform/host_dialog.h"
#include "platform/join_dialog.h"
#include "platform/menu_item.h"

namespace platform {

struct Menu; // opaque

Menu* loadMenu(const MenuItem* items, int count); // the rows are referenced, not copied
void checkMenuItem(Menu* menu, uint32_t identifier, bool checked);
bool menuItemChecked(const Menu* menu, uint32_t identifier);
// By row of the table loaded; false outside it.
bool menuRowChecked(const Menu* menu, int row);
int menuBarHeight(); // pixels taken from the top of the window
// A row's caption was written again (the help's keys): its columns are laid out anew.
void menuCaptionsChanged();
// A short line, dimmed, at the right end of the bar (a network game's state); empty for none.
void setMenuBarNote(const char* text);
const char* menuBarNote();
// A hint shown there while there is no note: text, and up to two parts more after it, side by
// side when the bar has room for them or else in turn with it; null or empty for none.
constexpr int menuBarHintParts = 3;
void setMenuBarHint(const char* text, const char* more, const char* evenMore);
const char* menuBarHint(int part); // 0: the text, 1 and 2: the more

} // namespace platform
