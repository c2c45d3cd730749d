/*
 * Tests the menu from both ends: the rows of the table it is built from, and what each command
 * does once it goes through the window procedure. The fixture puts the global state back to the
 * program's start, loads a new menu from the table and empties the message queue. Tests then send
 * commands with choose and compare the globals, the queue and the check marks with what is
 * expected, the marks being worked out from the options by checksFor. The table tests walk the
 * rows, where a popup row opens a level and an end row closes it. The hint tests at the end send
 * no command: they set the globals and call updateMenuBarHint themselves.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/window.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "tests/support/program_start.h"

namespace {

using platform::MenuItem;
using platform::MenuItemKind;

// The check marks the options stand for: every other item is never checked.
std::map<uint32_t, bool> checksFor(const GameOptions& o) {
    // Marks of the game's own items come from the argument, but those of the computer's items come
    // from the global computerOptions as it stands at the call, whatever options are passed. Items
    // that exclude each other test one field against different values: pointsToWin 5 gives false
    // for 40043, true for 40044 and false for 40045.
    return {
        {40043, o.pointsToWin == 3},
        {40044, o.pointsToWin == 5},
        {40045, o.pointsToWin == 10},
        {40059, o.darkness == 1},
        {40060, o.darkness == 0},
        {40030, o.cameraDistance[0] == 0.0f},
        {40031, o.cameraDistance[0] == -100.0f},
        {40032, o.cameraDistance[0] == -500.0f},
        {40033, o.cameraDistance[1] == 0.0f},
        {40034, o.cameraDistance[1] == 100.0f},
        {40035, o.cameraDistance[1] == 500.0f},
        {40036, o.snapCamera[0] == 1},
        {40039, o.snapCamera[1] == 1},
        {idComputerDrivesPlayerOne, computerOptions.drives[0] == 1},
        {idComputerDrivesPlayerTwo, computerOptions.drives[1] == 1},
        {idComputerEasy, computerOptions.chosenSkill == ComputerSkill::easy},
        {idComputerNormal, computerOptions.chosenSkill == ComputerSkill::normal},
        {idComputerHard, computerOptions.chosenSkill == ComputerSkill::hard},
    };
}

// Walks the table and not the map, so items without an option behind them are looked at too and a
// stray mark on a text line is caught.
void expectChecksMatchOptions(const std::string& when) {
    const std::map<uint32_t, bool> expected = checksFor(gameOptions);
    for (int i = 0; i < menuResourceCount; ++i) {
        const MenuItem& row = menuResource[i];
        if (row.kind != MenuItemKind::item) {
            continue;
        }
        // An identifier missing from the map has to be unchecked: 40002 has no entry, so want is
        // false.
        auto it = expected.find(row.identifier);
        bool want = it != expected.end() && it->second;
        EXPECT_EQ(platform::menuItemChecked(appContext.menu, row.identifier), want)
            << "item " << row.identifier << " after " << when;
    }
}

// Compares field by field, so a field added to GameOptions goes unnoticed by these tests until it
// is added here. Exact float comparison works because the distances are whole values such as -500
// that a float holds exactly.
bool sameOptions(const GameOptions& a, const GameOptions& b) {
    return a.cameraDistance[0] == b.cameraDistance[0] &&
           a.cameraDistance[1] == b.cameraDistance[1] && a.snapCamera[0] == b.snapCamera[0] &&
           a.snapCamera[1] == b.snapCamera[1] && a.darkness == b.darkness &&
           a.pointsToWin == b.pointsToWin;
}

// The rows of the popup whose caption is given, between it and its matching end.
std::vector<MenuItem> popupRows(const char* caption) {
    // The rows of nested popups are included together with their own popup and end rows; the end
    // that closes the asked popup is not. A missing popup records a failure without stopping the
    // caller, which is why callers assert the size before they index the result.
    std::vector<MenuItem> rows;
    for (int i = 0; i < menuResourceCount; ++i) {
        const MenuItem& row = menuResource[i];
        if (row.kind != MenuItemKind::popup || std::strcmp(row.caption, caption) != 0) {
            continue;
        }
        int depth = 0;
        for (int j = i + 1; j < menuResourceCount; ++j) {
            const MenuItem& inner = menuResource[j];
            // The depth goes down only at end rows, since && skips the decrement for the others.
            // With one popup nested inside, its popup row makes depth 1; its end compares 1 with
            // 0, leaves depth at 0 and is kept as a row; the next end finds 0 and finishes.
            if (inner.kind == MenuItemKind::end && depth-- == 0) {
                return rows;
            }
            if (inner.kind == MenuItemKind::popup) {
                ++depth;
            }
            rows.push_back(inner);
        }
    }
    ADD_FAILURE() << "no popup " << caption;
    return rows;
}

// Never dereferenced: the queue only carries it back.
platform::Window* const gameWindow = reinterpret_cast<platform::Window*>(0x1000);

// A command as the menu bar delivers it: through the window procedure, which answers 0.
void choose(uintptr_t identifier) {
    EXPECT_EQ(windowProc(gameWindow, platform::MessageId::command, identifier, 0), 0)
        << "command " << identifier;
}

// Some tests call SetUp again inside their loops, so that each case or row starts afresh and not
// from what the one before left behind.
class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetToProgramStart();
        // A newly loaded menu drops the marks that earlier commands moved. Menu and window are set
        // after the reset, so they hold whatever the reset does to appContext.
        appContext.menu = platform::loadMenu(menuResource, menuResourceCount);
        appContext.window = gameWindow;
        platform::Message m{};
        // Peeking takes the message out of the queue, so this loop ends with the queue empty.
        // Without it, the destroy message that Exit posts in one row would be counted as posted by
        // the next.
        while (platform::peekMessage(m)) {
        }
    }
};

TEST_F(MenuTest, RowsNestAndTopLevelPopupsComeInOrder) {
    std::vector<std::string> topLevel;
    int depth = 0;
    for (int i = 0; i < menuResourceCount; ++i) {
        const MenuItem& row = menuResource[i];
        switch (row.kind) {
        case MenuItemKind::popup:
            // Looked at before depth goes up, so only popups that open at depth 0 are collected
            // and nested ones such as Computer Skill stay out of the list.
            if (depth == 0) {
                topLevel.push_back(row.caption);
            }
            ++depth;
            EXPECT_EQ(row.identifier, 0u);
            break;
        case MenuItemKind::end:
            --depth;
            // Fatal, because after an unmatched end the depth of every later row would be wrong
            // and its checks would mean nothing.
            ASSERT_GE(depth, 0) << "unmatched end at row " << i;
            break;
        case MenuItemKind::item:
            ASSERT_NE(row.caption, nullptr) << "row " << i;
            // The break leaves the switch and not the loop. These rows skip the range check and
            // also the check that they lie inside a popup.
            if (isComputerMenuItem(row.identifier) || isNetworkMenuItem(row.identifier) ||
                row.identifier == idControls || row.identifier == idLicenceNote) {
                break; // outside the game's own range on purpose
            }
            EXPECT_GE(row.identifier, 40002u) << "row " << i;
            EXPECT_LE(row.identifier, 40073u) << "row " << i;
            EXPECT_GT(depth, 0) << "item outside a popup at row " << i;
            break;
        case MenuItemKind::separator:
            EXPECT_GT(depth, 0) << "separator outside a popup at row " << i;
            break;
        }
    }
    // Above zero here means that a popup was never closed by its end row.
    EXPECT_EQ(depth, 0);
    // The game's own five, then the network menu at the end of the bar.
    EXPECT_EQ(topLevel, (std::vector<std::string>{"&File", "Game", "Players", "Help", "Credits...",
                                                  "Network"}));
}

TEST_F(MenuTest, ItemIdentifiersComeInOrder) {
    // A list and not a set, because several lines share an identifier and their repeats and order
    // count: 40022 stands here four times and 40024 three times.
    const std::vector<uint32_t> expected = {
        40002, 40003, 40042, 40043, 40044, 40045, 40059, 40060,        // file, game
        40030, 40031, 40032, 40036, 40037, 40038,                      // player 1 camera
        40033, 40034, 40035, 40039, 40040, 40041,                      // player 2 camera
        40016, 40016, 40017, 40018, 40019, 40021, 40021, 40022, 40022, // instructions
        40022, 40023, 40024, 40024, 40022,                             // ... and the heading
        40046, 40047, 40048, 40024, 40050, 40051, 40052, 40053, 40054, // rules
        40055, 40056, 40057, 40058,                                    //
        40062, 40063, 40064, 40065, 40066, 40067, 40068, 40069, 40070, // credits
        40071, 40072, 40073,                                           //
    };
    std::vector<uint32_t> actual;
    for (int i = 0; i < menuResourceCount; ++i) {
        // The computer's items come on top of these and are checked on their own below.
        if (menuResource[i].kind == MenuItemKind::item &&
            !isComputerMenuItem(menuResource[i].identifier) &&
            !isNetworkMenuItem(menuResource[i].identifier) &&
            menuResource[i].identifier != idControls &&
            menuResource[i].identifier != idLicenceNote) {
            actual.push_back(menuResource[i].identifier);
        }
    }
    EXPECT_EQ(actual, expected);
}

// Appended to Game after a separator, clear of every identifier the game had; choosing it
// opens the dialog and changes nothing of the game.
TEST_F(MenuTest, ControlsItemClosesTheGamePopup) {
    const std::vector<MenuItem> rows = popupRows("Game");
    // Fatal, since size() - 2 is unsigned and would wrap to a huge index with fewer than two rows.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2].kind, MenuItemKind::separator);
    EXPECT_EQ(std::string(rows.back().caption), "Controls...");
    EXPECT_EQ(rows.back().identifier, idControls);
    EXPECT_TRUE(idControls < 40002 || idControls > 40073);
    choose(idControls);
    EXPECT_TRUE(platform::controlsDialogOpen());
    EXPECT_TRUE(sameOptions(gameOptions, gameOptionsAtStart));
    platform::Message m{};
    EXPECT_FALSE(platform::peekMessage(m)) << "Controls... posts nothing";
}

// Appended to Players after a separator, clear of every identifier the game had: the popup's
// own rows come first, unchanged.
TEST_F(MenuTest, ComputerItemsCloseThePlayersPopup) {
    const std::vector<MenuItem> rows = popupRows("Players");
    ASSERT_GE(rows.size(), 8u);
    // The eight are the separator, two driver items, the Computer Skill popup, its three items and
    // its end row. The end row of Players itself is not in the list, so the nested end comes last.
    const size_t first = rows.size() - 8;
    EXPECT_EQ(rows[first].kind, MenuItemKind::separator);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Computer Drives Player 1", idComputerDrivesPlayerOne},
        {"Computer Drives Player 2", idComputerDrivesPlayerTwo},
        {"Computer Skill", 0},
        {"Easy", idComputerEasy},
        {"Normal", idComputerNormal},
        {"Hard", idComputerHard},
    };
    for (size_t k = 0; k < expected.size(); ++k) {
        const MenuItem& row = rows[first + 1 + k];
        EXPECT_EQ(std::string(row.caption), expected[k].first);
        EXPECT_EQ(row.identifier, expected[k].second);
        // Only the Computer Skill row has identifier 0, as popups do, so the range check is for
        // real items.
        if (row.identifier != 0) {
            EXPECT_TRUE(row.identifier < 40002 || row.identifier > 40073) << row.identifier;
        }
    }
    EXPECT_EQ(rows.back().kind, MenuItemKind::end);
    for (const MenuItem& row : popupRows("Computer Skill")) {
        EXPECT_TRUE(isComputerMenuItem(row.identifier));
    }
}

TEST_F(MenuTest, ComputerItemsSwitchTheDriversAndTheSkillIsARadioChoice) {
    struct Step {
        uint32_t command;
        uint8_t drivesOne, drivesTwo;
        ComputerSkill skill;
    };
    // The steps build on each other with no reset between them, and each row gives the whole state
    // expected after its command. A driver item flips its own player, so 0,1 becomes 1,1 and later
    // 1,0, while a skill item sets its value: Hard chosen twice stays hard.
    const Step steps[] = {
        {idComputerDrivesPlayerTwo, 0, 1, ComputerSkill::normal},
        {idComputerHard, 0, 1, ComputerSkill::hard},
        {idComputerDrivesPlayerOne, 1, 1, ComputerSkill::hard},
        {idComputerHard, 1, 1, ComputerSkill::hard},
        {idComputerEasy, 1, 1, ComputerSkill::easy},
        {idComputerDrivesPlayerTwo, 1, 0, ComputerSkill::easy},
        {idComputerDrivesPlayerOne, 0, 0, ComputerSkill::easy},
    };
    for (const Step& step : steps) {
        const std::string when = "command " + std::to_string(step.command);
        choose(step.command);
        EXPECT_EQ(computerOptions.drives[0], step.drivesOne) << when;
        EXPECT_EQ(computerOptions.drives[1], step.drivesTwo) << when;
        // One choice in the menu has to reach both players' skill. The marks are compared with
        // chosenSkill instead, so the check below covers that third field.
        EXPECT_EQ(computerOptions.skill[0], step.skill) << when;
        EXPECT_EQ(computerOptions.skill[1], step.skill) << when;
        expectChecksMatchOptions(when);
        EXPECT_TRUE(sameOptions(gameOptions, gameOptionsAtStart)) << when;
    }
}

TEST_F(MenuTest, TextsKeepTheirRunsOfBlanks) {
    struct Case {
        uint32_t identifier;
        // Counted from 0 in table order, so 40022 with occurrence 3 is the fourth row of that
        // identifier, the rules heading.
        int occurrence; // some identifiers name several lines
        std::string caption;
    };
    const Case cases[] = {
        {40002, 0, "E&xit"},
        {40042, 0, "Play Game to:"},
        {40038, 0, "     rotates your camera in the new direction. )"},
        {40041, 0, "    rotates your camera in the new direction. )"},
        {40016, 0, "    "},
        {40016, 1, "PLAYER 1 CONTROLS                      PLAYER 2 CONTROLS"},
        {40021, 1, std::string(74, ' ') + "OR  (if no joystick)"},
        {40022, 1, std::string(60, ' ') + "Camera left: A     Camera right:  D "},
        {40024, 1, " "},
        {40022, 3, std::string(43, ' ') + "RULES OF PLAY"},
    };
    for (const Case& c : cases) {
        int seen = 0;
        const char* found = nullptr;
        for (int i = 0; i < menuResourceCount && found == nullptr; ++i) {
            const MenuItem& row = menuResource[i];
            // The count goes up only on rows with the right identifier, because && stops before it
            // on the others. For occurrence 1 the first such row compares 0 with 1 and is passed
            // over, and the second matches.
            if (row.kind == MenuItemKind::item && row.identifier == c.identifier &&
                seen++ == c.occurrence) {
                found = row.caption;
            }
        }
        ASSERT_NE(found, nullptr) << c.identifier << " #" << c.occurrence;
        EXPECT_EQ(std::string(found), c.caption) << c.identifier << " #" << c.occurrence;
    }
    // The help popup keeps its spelling.
    EXPECT_FALSE(popupRows("Instuctions").empty());
}

TEST_F(MenuTest, HelpHoldsThirteenRulesLinesAndCreditsFifteenItems) {
    std::vector<MenuItem> help = popupRows("Instuctions");
    size_t heading = 0;
    // Rows without a caption are stepped over before the text is read, since building a string
    // from null is undefined. If the heading is not there, the index ends at size() and the
    // assertion below stops the test.
    while (heading < help.size() &&
           !(help[heading].caption != nullptr &&
             std::string(help[heading].caption).find("RULES OF PLAY") != std::string::npos)) {
        ++heading;
    }
    ASSERT_LT(heading + 1, help.size());
    EXPECT_EQ(help[heading - 1].kind, MenuItemKind::separator);
    EXPECT_EQ(help[heading + 1].kind, MenuItemKind::separator);
    size_t rules = 0;
    // Starts behind the heading and its separator and runs to the end of the popup, so a separator
    // or a nested popup among the rules would fail the kind check.
    for (size_t i = heading + 2; i < help.size(); ++i) {
        EXPECT_EQ(help[i].kind, MenuItemKind::item);
        // Tells a line of text from a blank filler line, such as the caption of a single space
        // that 40024 has elsewhere.
        EXPECT_GT(std::strlen(help[i].caption), 10u);
        ++rules;
    }
    EXPECT_EQ(rules, 13u);

    // The game's own fifteen, then the licence's separator and line (checked below).
    std::vector<MenuItem> credits = popupRows("Credits...");
    ASSERT_EQ(credits.size(), 15u + 2u);
    // Cuts off the licence's two rows so that its separator is not counted. What remains is twelve
    // items, 40062 to 40073, and three separators.
    credits.resize(15);
    int separators = 0;
    for (const MenuItem& row : credits) {
        separators += row.kind == MenuItemKind::separator ? 1 : 0;
        EXPECT_NE(row.kind, MenuItemKind::popup);
    }
    EXPECT_EQ(separators, 3);
}

// After the game's own rows, clear of every identifier in the bar, a line says the licence;
// choosing it changes nothing.
TEST_F(MenuTest, TheLicenceLineClosesTheCreditsPopup) {
    const std::vector<MenuItem> credits = popupRows("Credits...");
    ASSERT_EQ(credits.size(), 17u);
    // The game's own rows take indexes 0 to 14, so the last of them has to be 40073, with the
    // separator at 15 and the licence line at 16.
    EXPECT_EQ(credits[14].identifier, 40073u);
    EXPECT_EQ(credits[15].kind, MenuItemKind::separator);
    EXPECT_EQ(credits[16].kind, MenuItemKind::item);
    EXPECT_EQ(std::string(credits[16].caption), "Free software under the MIT licence; see LICENSE");
    EXPECT_EQ(credits[16].identifier, idLicenceNote);
    EXPECT_TRUE(idLicenceNote < 40002 || idLicenceNote > 40073);
    // Counted over the whole table and not just this popup, so a second row with the same
    // identifier anywhere in the bar fails.
    int uses = 0;
    for (int i = 0; i < menuResourceCount; ++i) {
        uses += menuResource[i].identifier == idLicenceNote ? 1 : 0;
    }
    EXPECT_EQ(uses, 1);
    EXPECT_FALSE(isComputerMenuItem(idLicenceNote) || isNetworkMenuItem(idLicenceNote));
    // Copies taken before the command, because the window procedure works on the globals
    // themselves.
    const GameOptions before = gameOptions;
    const MatchState match = matchState;
    choose(idLicenceNote);
    EXPECT_TRUE(sameOptions(before, gameOptions));
    EXPECT_EQ(match.score[0], matchState.score[0]);
    EXPECT_EQ(match.score[1], matchState.score[1]);
    EXPECT_EQ(match.resetRequested, matchState.resetRequested);
}

TEST_F(MenuTest, InitialCheckMarksEqualTheStartingOptions) {
    // No command has run yet, so these are the marks the menu was loaded with; they have to agree
    // with the options at the start without any call to set them.
    expectChecksMatchOptions("start");
}

// A target is taken only if both scores are below it; otherwise the old target and its mark stay.
// At 9:0 with target 10, choosing 5 is refused because 9 is not below 5, even though the other
// score is.
TEST_F(MenuTest, PointsToWinOnlyAboveBothScores) {
    struct Case {
        int32_t score0, score1, startPoints;
        uint32_t command;
        int32_t expectedPoints;
    };
    const Case cases[] = {
        {4, 2, 5, 40043, 5},  // 4 is not below 3: refused
        {4, 2, 5, 40045, 10}, // accepted, the check moves
        {0, 0, 5, 40043, 3},  // a new target before any point
        {2, 4, 5, 40043, 5},  // either score blocks it
        {3, 0, 5, 40043, 5},  // equal is not below
        {4, 4, 10, 40044, 5}, // lowering is fine while both are below
        {9, 0, 10, 40044, 10},
    };
    for (const Case& c : cases) {
        SetUp();
        GameOptions options = gameOptionsAtStart;
        options.pointsToWin = c.startPoints;
        gameOptions = options;
        // The target was written straight into the options, so the new menu still shows the
        // starting one. Moving the marks by hand makes them agree before the command: for 10, only
        // 40045 is checked. Without this a refused command would fail the mark comparison.
        for (uint32_t id : {40043u, 40044u, 40045u}) {
            platform::checkMenuItem(appContext.menu, id, checksFor(options)[id]);
        }
        matchState.score[0] = c.score0;
        matchState.score[1] = c.score1;
        choose(c.command);
        std::string when = std::to_string(c.command) + " at " + std::to_string(c.score0) + ":" +
                           std::to_string(c.score1);
        EXPECT_EQ(gameOptions.pointsToWin, c.expectedPoints) << when;
        expectChecksMatchOptions(when);
        EXPECT_EQ(matchState.score[0], c.score0) << when;
        EXPECT_EQ(matchState.score[1], c.score1) << when;
    }
}

TEST_F(MenuTest, CheckMarksFollowTheOptionsThroughAnySequence) {
    struct Step {
        uintptr_t command;
        float distance0, distance1;
        uint8_t snap0, snap1, darkness;
        int32_t points;
    };
    // Each row gives all options expected after its command, and the state runs on from row to
    // row, so a command that touches a neighbour's field shows up at once. Darkness on chosen
    // twice stays 1, while the snap item 40036 goes from 1 to 0 and back to 1.
    const Step steps[] = {
        {40032, -500, 100, 1, 1, 0, 5}, // player 1 sky camera
        {40033, -500, 0, 1, 1, 0, 5},   // player 2 first person
        {40033, -500, 0, 1, 1, 0, 5},   // chosen again: nothing else moves
        {40030, 0, 0, 1, 1, 0, 5},      //
        {40035, 0, 500, 1, 1, 0, 5},    //
        {40036, 0, 500, 0, 1, 0, 5},    // player 1's snap alone
        {40039, 0, 500, 0, 0, 0, 5},    // player 2's snap alone
        {40036, 0, 500, 1, 0, 0, 5},    //
        {40059, 0, 500, 1, 0, 1, 5},    // darkness on
        {40059, 0, 500, 1, 0, 1, 5},    // and on again
        {40060, 0, 500, 1, 0, 0, 5},    //
        {40045, 0, 500, 1, 0, 0, 10},   //
        {40043, 0, 500, 1, 0, 0, 3},    //
        {40031, -100, 500, 1, 0, 0, 3}, //
        {40034, -100, 100, 1, 0, 0, 3}, //
        {40042, -100, 100, 1, 0, 0, 3}, // text items and unknown identifiers do nothing
        {40037, -100, 100, 1, 0, 0, 3}, //
        {40022, -100, 100, 1, 0, 0, 3}, //
        {40073, -100, 100, 1, 0, 0, 3}, //
        {0, -100, 100, 1, 0, 0, 3},     //
        {99999, -100, 100, 1, 0, 0, 3}, //
        {40003, -100, 100, 1, 0, 0, 3}, // New Game changes no option
        {40039, -100, 100, 1, 1, 0, 3}, //
    };
    for (const Step& s : steps) {
        choose(s.command);
        const std::string when = "command " + std::to_string(s.command);
        // Filled by position, so the values have to follow the order of the fields in GameOptions:
        // distances, snaps, darkness, points.
        const GameOptions expected{
            {s.distance0, s.distance1}, {s.snap0, s.snap1}, s.darkness, s.points};
        EXPECT_TRUE(sameOptions(gameOptions, expected)) << when;
        expectChecksMatchOptions(when);
    }
}

// Every row of the real menu, chosen once from the start: the marks still show the options, and
// only the commands act. A row that is only text must change nothing and post nothing; a radio
// item already checked changes nothing either, while a switch always flips.
TEST_F(MenuTest, EachRowChosenFromTheStartActsOnlyIfItIsACommand) {
    const std::set<uint32_t> switches = {40036, 40039, idComputerDrivesPlayerOne,
                                         idComputerDrivesPlayerTwo};
    const std::set<uint32_t> actions = {40002, 40003}; // Exit posts destroy, New Game resets
    // Has to be taken before any command is sent, since the marks of the computer's items are read
    // from the live computerOptions, which at this point still holds its starting values.
    const std::map<uint32_t, bool> marksAtStart = checksFor(gameOptionsAtStart);
    for (int i = 0; i < menuResourceCount; ++i) {
        const MenuItem& row = menuResource[i];
        if (row.kind != MenuItemKind::item) {
            continue;
        }
        SetUp();
        // Cleared by hand after the reset, so that a value other than 0 below can only come from
        // the command.
        matchState.resetRequested = 0;
        choose(row.identifier);
        const std::string when =
            "row " + std::to_string(i) + " (command " + std::to_string(row.identifier) + ")";
        expectChecksMatchOptions(when);
        platform::Message m{};
        const bool posted = platform::peekMessage(m);
        const bool acted = posted || matchState.resetRequested != 0 ||
                           !sameOptions(gameOptions, gameOptionsAtStart) ||
                           computerOptions.drives[0] != computerOptionsAtStart.drives[0] ||
                           computerOptions.drives[1] != computerOptionsAtStart.drives[1] ||
                           computerOptions.chosenSkill != computerOptionsAtStart.chosenSkill;
        const auto mark = marksAtStart.find(row.identifier);
        const bool radio = mark != marksAtStart.end() && switches.count(row.identifier) == 0;
        const bool shouldAct = actions.count(row.identifier) != 0 ||
                               switches.count(row.identifier) != 0 || (radio && !mark->second);
        EXPECT_EQ(acted, shouldAct) << when;
        if (row.identifier == 40002) {
            // Exit also showed and freed the cursor: give it back to the next row.
            platform::showCursor(false);
        }
    }
}

TEST_F(MenuTest, NewGameClearsTheScoresAndRequestsAReset) {
    // Set to 0 first, so that the 1 expected below is the work of the command.
    matchState.resetRequested = 0;
    matchState.score[0] = 4;
    matchState.score[1] = 3;
    matchState.won[0] = 1;
    choose(40003);
    EXPECT_EQ(matchState.resetRequested, 1);
    EXPECT_EQ(matchState.score[0], 0);
    EXPECT_EQ(matchState.score[1], 0);
    EXPECT_TRUE(sameOptions(gameOptions, gameOptionsAtStart));
    expectChecksMatchOptions("New Game");
    platform::Message m{};
    EXPECT_FALSE(platform::peekMessage(m)) << "New Game posts nothing";
}

TEST_F(MenuTest, ExitShowsAndFreesTheCursorAndPostsDestroy) {
    // As while playing: hidden and confined.
    const platform::Rect playArea{10, 50, 630, 470};
    // Confined before the command, so that finding the cursor free afterwards shows that Exit did
    // it.
    platform::clipCursor(&playArea);
    // The display count is a running total of shows and hides, so the test compares it with its
    // value just before and not with a fixed number.
    const int hidden = platform::cursorDisplayCount();

    choose(40002);

    EXPECT_EQ(platform::cursorDisplayCount(), hidden + 1);
    EXPECT_FALSE(platform::cursorClipped());
    platform::Message m{};
    ASSERT_TRUE(platform::peekMessage(m));
    EXPECT_EQ(m.id, platform::MessageId::destroy);
    // The window passed to the window procedure and appContext.window are the same pointer here,
    // so this holds whichever of the two the command posts to.
    EXPECT_EQ(m.window, gameWindow);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 0);
    // The first peek took the message out, so a second one that finds nothing shows that no more
    // were posted.
    EXPECT_FALSE(platform::peekMessage(m)) << "exactly one message";
    EXPECT_TRUE(sameOptions(gameOptions, gameOptionsAtStart));
}

// The first screen is paused: the bar says how to start, and how to play alone until a
// computer has driven or player 2 has turned; once known, the second part never comes back.
TEST_F(MenuTest, PausedBarHintsHowToStartAndHowToPlayAlone) {
    // The two bytes are a middle dot in UTF-8. A hex escape takes in every hex digit that follows
    // it, and the blank after each one ends it.
    const std::string keys = "ESC play \xC2\xB7 F1 quit \xC2\xB7 F11 fullscreen";
    const std::string alone = "alone? Players > Computer Drives Player 2";
    updateMenuBarHint();
    EXPECT_EQ(platform::menuBarHint(0), keys);
    EXPECT_EQ(platform::menuBarHint(1), alone);

    matchState.paused = 0;
    updateMenuBarHint();
    // Compares the characters; EXPECT_EQ with a bare literal would compare two pointers. Where the
    // expected text is a std::string, EXPECT_EQ compares the text.
    EXPECT_STREQ(platform::menuBarHint(0), "") << "nothing while playing";
    EXPECT_STREQ(platform::menuBarHint(1), "");

    struct Case {
        const char* name;
        int drivenPlayer; // -1: none
        int playerTwoTurns;
    };
    for (const Case c : {Case{"computer drives player 1", 0, 0},
                         Case{"computer drives player 2", 1, 0}, Case{"player 2 turned", -1, 1}}) {
        SCOPED_TRACE(c.name);
        // Each case needs a start at which nothing is known yet, or the hint would already be gone
        // because of the case before. It also brings back the pause that was switched off above.
        resetToProgramStart();
        if (c.drivenPlayer >= 0) {
            computerOptions.drives[c.drivenPlayer] = 1;
        }
        // An index of 1 stands for a first turn by player 2; the two computer cases leave it at 0,
        // so each case has a single cause.
        trails[1].openIndex = c.playerTwoTurns;
        updateMenuBarHint();
        EXPECT_EQ(platform::menuBarHint(0), keys);
        EXPECT_STREQ(platform::menuBarHint(1), "");
        // Switched off again, or a new round: still known.
        computerOptions.drives[0] = computerOptions.drives[1] = 0;
        trails[1].openIndex = 0;
        // Drivers and turns are now as in the first call of this test, which did show the hint.
        // That it stays empty means the knowledge is kept apart from these values.
        updateMenuBarHint();
        EXPECT_STREQ(platform::menuBarHint(1), "");
    }
}

// Outside a network game, the paused bar also says where network play is, whatever else is
// known; the part is never shown while playing.
TEST_F(MenuTest, PausedBarHintsAtNetworkPlay) {
    const std::string network = "two computers? Network > Host a Game";
    updateMenuBarHint();
    EXPECT_EQ(platform::menuBarHint(2), network);
    // Makes the second part disappear, to show that the network part does not depend on it and
    // keeps its own place at index 2.
    computerOptions.drives[1] = 1;
    updateMenuBarHint();
    EXPECT_STREQ(platform::menuBarHint(1), "");
    EXPECT_EQ(platform::menuBarHint(2), network);
    matchState.paused = 0;
    updateMenuBarHint();
    EXPECT_STREQ(platform::menuBarHint(2), "");
}

} // namespace
