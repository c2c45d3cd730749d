// The menu bar's items and what each command does.
#pragma once
#include <cstdint>

#include "platform/menu.h"

extern const platform::MenuItem menuResource[]; // menu 101, in order
extern const int menuResourceCount;

// The computer's items, after the Players popup's own: identifiers clear of the game's 40002 to
// 40073, so no trace or check mark of those moves.
constexpr uint32_t idComputerDrivesPlayerOne = 41001;
constexpr uint32_t idComputerDrivesPlayerTwo = 41002;
constexpr uint32_t idComputerEasy = 41011;
constexpr uint32_t idComputerNormal = 41012;
constexpr uint32_t idComputerHard = 41013;

// The network menu, last in the bar, clear of the game's identifiers and the computer's.
constexpr uint32_t idHostGame = 41021;
constexpr uint32_t idJoinGame = 41022;
constexpr uint32_t idLeaveNetworkGame = 41023;
constexpr uint32_t idJoinAnswered = 41024; // the join dialog's Join; not a row of the menu

// The controls dialog, last in the Game popup, clear of every identifier above.
constexpr uint32_t idControls = 41031;

// The line of the Credits popup after the game's own that says the game's licence; a text line,
// like theirs, that does nothing when chosen.
constexpr uint32_t idLicenceNote = 41074;

void handleMenuCommand(uintptr_t identifier); // every command, known or not
bool isNetworkMenuItem(uint32_t identifier);  // one of the network items above
bool isComputerMenuItem(uint32_t identifier); // one of the computer's items above
void checkComputerItems(); // the computer's check marks from its options, after the menu loads
// While paused, the bar's right end says how to start and quit, how to play against the
// computer until a computer has driven or player 2 has turned, and how to play over the network
// outside a network game; nothing while playing.
void updateMenuBarHint();
void resetMenuBarHint(); // as the program starts
