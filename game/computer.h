// The computer driver: steers a player for someone who plays alone (or for nobody, as a demo).
// It reads the world, decides left, right or straight, and presses that player's own turn inputs,
// so every turn goes through the same latches, cues, snaps and rules as a person's.
#pragma once
#include <cstdint>

#include "game/computer_skill.h"
#include "game/players.h"

struct ComputerOptions {
    uint8_t drives[2];         // 1: the computer drives that player
    ComputerSkill skill[2];    // per player
    ComputerSkill chosenSkill; // the menu's and the command line's choice, for both players
    uint64_t seed;             // fixed per match: every random choice comes from it
};

constexpr ComputerOptions computerOptionsAtStart{
    {0, 0}, {ComputerSkill::normal, ComputerSkill::normal}, ComputerSkill::normal, 1};

// Program start; written by the command line and the menu, never by a round or a game.
extern ComputerOptions computerOptions;

void setComputerDrives(int player, bool on); // player 0 or 1; switching on starts a fresh driver
// Each frame after the devices were read: the turn inputs of every driven player become the
// driver's; the player's own turn buttons and keys are dropped.
void driveComputerPlayers();
// The replay of a recording that wrote the drivers' presses down: from now on the inputs read
// already hold them, so driveComputerPlayers leaves every input as it is and no driver decides.
// The driven players still count as driven. Off at program start; the game never sets it.
void replayComputerPresses(bool on);
// A network game's tick for player 0 or 1, driven: the driver looks at the state the rules
// hold now and gives the turn inputs it would press, ready. The inputs it wrote are released.
TickInput computerTickInput(int player);
// Both drivers as the program starts them.
void resetComputerDrivers();
// The decision on the current world for player 0 or 1, as if its cycle had already travelled
// lead seconds further straight on.
ComputerTurn chooseComputerTurn(int player, ComputerSkill skill, float lead, uint64_t& random);
