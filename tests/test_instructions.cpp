// Help > Instructions names the keys in force: the game's own text with the game's own keys, and
// the bound key in the row of its action after a change.
#include "app/instructions.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu.h"
#include "platform/controls.h"
#include "tests/support/program_start.h"

namespace {

using platform::Action;

const std::string indent(60, ' ');

// The rows of the help's controls table, up to its first separator, as the menu shows them.
std::vector<std::string> controlRows() {
    std::vector<std::string> rows;
    bool inside = false;
    for (int i = 0; i < menuResourceCount; ++i) {
        const platform::MenuItem& row = menuResource[i];
        if (row.kind == platform::MenuItemKind::popup) {
            inside = std::string(row.caption) == "Instuctions";
        } else if (inside && row.kind == platform::MenuItemKind::item) {
            rows.push_back(row.caption);
        } else if (inside) {
            break;
        }
    }
    return rows;
}

// The game's own text, as it has always read.
const std::vector<std::string> ownRows = {
    "    ",
    "PLAYER 1 CONTROLS                      PLAYER 2 CONTROLS",
    "Camera:      Mouse move                    Camera:       Pad/Analog Stick",
    "Turn Left:   Mouse Button 1                Turn Left:     Joystick Button A (1)",
    "Turn Right: Mouse Button 2                Turn Right:  Joystick Button B (2)",
    "Zoom In:     NumPad +                        Zoom In:      Joystick Button D (4)",
    std::string(74, ' ') + "OR  (if no joystick)",
    indent + "Camera up: W    Camera down: S",
    indent + "Camera left: A     Camera right:  D ",
    indent + "Turn Left:    < or  ,",
    indent + "Turn Right:  > or  .",
    indent + "Zoom In:     Space bar",
    " ",
};

class InstructionsTest : public ::testing::Test {
  protected:
    void SetUp() override { resetToProgramStart(); }
    void TearDown() override { resetToProgramStart(); }
};

TEST_F(InstructionsTest, TheGamesOwnKeysKeepTheGamesOwnText) {
    EXPECT_EQ(controlRows(), ownRows);
    // Bound elsewhere and back again: the same text, byte for byte.
    platform::controls.scancode[static_cast<int>(Action::twoLookUp)] = SDL_SCANCODE_UP;
    updateInstructionKeys();
    EXPECT_NE(controlRows(), ownRows);
    platform::controls = platform::defaultControls();
    updateInstructionKeys();
    EXPECT_EQ(controlRows(), ownRows);
}

// One action bound elsewhere changes its own row only.
TEST_F(InstructionsTest, ABoundKeyShowsInItsActionsRow) {
    struct Case {
        Action action;
        SDL_Scancode scancode;
        size_t row;
        std::string shown;
    };
    const Case cases[] = {
        {Action::oneTurnLeft, SDL_SCANCODE_J, 3,
         "Turn Left:   Mouse Button 1 or J                Turn Left:     Joystick Button A (1)"},
        {Action::oneTurnRight, SDL_SCANCODE_RSHIFT, 4,
         "Turn Right: Mouse Button 2 or Right Shift                Turn Right:  Joystick Button B "
         "(2)"},
        {Action::oneZoom, SDL_SCANCODE_UNKNOWN, 5,
         "Zoom In:     no key                        Zoom In:      Joystick Button D (4)"},
        {Action::twoLookDown, SDL_SCANCODE_DOWN, 7, indent + "Camera up: W    Camera down: Down"},
        {Action::twoLookLeft, SDL_SCANCODE_LEFT, 8,
         indent + "Camera left: Left     Camera right:  D "},
        // A caption's single '&' would mark a mnemonic: the key's own is doubled.
        {Action::twoTurnLeft, SDL_SCANCODE_KP_AMPERSAND, 9, indent + "Turn Left:    Keypad &&"},
        {Action::twoTurnRight, SDL_SCANCODE_UNKNOWN, 10, indent + "Turn Right:  no key"},
        {Action::twoZoom, SDL_SCANCODE_RETURN, 11, indent + "Zoom In:     Return"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        resetToProgramStart();
        platform::controls.scancode[static_cast<int>(c.action)] = c.scancode;
        updateInstructionKeys();
        std::vector<std::string> expected = ownRows;
        expected[c.row] = c.shown;
        EXPECT_EQ(controlRows(), expected);
    }
}

} // namespace
