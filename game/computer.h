// The computer driver: steers a player for someone who plays alone (or for nobody, as a demo).
// It reads the world, decides left, right or straight, and presses that player's own turn inputs,
// so every turn goes through the same latches, cues, snaps and rules as a person's.
#pragma once
#include <cstdint>

enum class ComputerSkill : uint8_t { easy, normal, hard };
enum class ComputerTurn : uint8_t { straight, left, right };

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

// What one driver remembers between frames; wiped when it is switched on and at program start.
struct ComputerDriver {
    double clock;         // game seconds this driver has seen pass
    double lastTurnAt;    // clock at its last press
    double pendingAt;     // clock at which the pending turn is pressed
    ComputerTurn pending; // decided, waiting for the reaction delay
    uint8_t holding;      // a button was pressed last frame: released before the next press
    uint8_t counting;     // the frame before ran the game, so its step counts
    uint8_t roundLive;    // 0 until a round without a crash is seen
    int32_t plannedIndex; // the open segment the pending turn was decided on
    int32_t matchNumber;  // games begun while driving, for the seed
    uint64_t random;      // seeded random stream
};

// Program start; reset when a driver is switched on.
extern ComputerDriver computerDrivers[2];

struct ComputerSkillTraits {
    double reactionDelay; // seconds between seeing and pressing
    double minTurnGap;    // seconds between two of its own turns, at least
};
ComputerSkillTraits computerSkillTraits(ComputerSkill skill);

const char* computerSkillName(ComputerSkill skill);              // "easy", "normal", "hard"
bool parseComputerSkill(const char* text, ComputerSkill& skill); // false for an unknown name
void setComputerDrives(int player, bool on); // player 0 or 1; switching on starts a fresh driver
// Each frame after the devices were read: the turn inputs of every driven player become the
// driver's; the player's own turn buttons and keys are dropped.
void driveComputerPlayers();
// The decision on the current world for player 0 or 1, as if its cycle had already travelled
// lead seconds further straight on.
ComputerTurn chooseComputerTurn(int player, ComputerSkill skill, float lead, uint64_t& random);
// Distance in world units the head can travel from (x, z) along direction before it crashes,
// against both trails (the other player's open wall stretched by otherReach) and the boundary.
float computerFreeRun(int player, float x, float z, int direction, float otherReach);
