// The menu bar across the top of the window, built from the game's menu table and drawn with
// Dear ImGui after both views. A click posts the item's command to the window.
#pragma once
#include <cstdint>

namespace platform {

enum class MenuItemKind : uint8_t { popup, item, separator, end };

// One row of a menu resource, in order; a popup's rows follow it up to its matching end row.
struct MenuItem {
    MenuItemKind kind;
    const char* caption; // '&' marks the mnemonic letter
    uint32_t identifier; // 0 for popups, separators and ends
    bool checked;        // initial check mark
};

struct Menu; // opaque

Menu* loadMenu(const MenuItem* items, int count); // the rows are referenced, not copied
void checkMenuItem(Menu* menu, uint32_t identifier, bool checked);
bool menuItemChecked(const Menu* menu, uint32_t identifier);
// By row of the table loaded; false outside it.
bool menuRowChecked(const Menu* menu, int row);
int menuBarHeight(); // pixels taken from the top of the window
// A small dialog over the game for the host's address and join code (either can be pasted, the
// host's whole line into the first); Join posts answerCommand to the window.
void openJoinDialog(uint32_t answerCommand);
bool joinDialogOpen();
// The two texts, once Join was pressed; false otherwise or once taken.
bool takeJoinDialogAnswer(char (&address)[128], char (&code)[64]);
// The controls dialog over the game: each action of each player with its key; a click on a key
// and then a key pressed binds it, kept in the player's controls file (platform/controls.h).
void openControlsDialog();
bool controlsDialogOpen();
// A short line, dimmed, at the right end of the bar (a network game's state); empty for none.
void setMenuBarNote(const char* text);
const char* menuBarNote();
// A hint shown there while there is no note: text, and more after it when the bar has room for
// both or else in turn with it; null or empty for none.
void setMenuBarHint(const char* text, const char* more);
const char* menuBarHint(int part); // 0: the text, 1: the more

} // namespace platform
