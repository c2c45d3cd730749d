/*
 * Holds the menu bar as one flat table and carries out the commands its items send. In the table a
 * popup opens a level and an end closes it, so the nesting lies in the order of the entries alone.
 * handleMenuCommand turns an identifier into a change of the game, match or computer options, or
 * into a call to the network and platform code; the helpers that change an option move its check
 * marks in the same step. Joining a network game takes two commands, one to open the dialog and
 * one that brings its answer.
 */
#include "app/menu.h"

#include <cstdlib>
#include <string>

#include "app/app_context.h"
#include "app/instructions.h"
#include "app/network.h"
#include "game/camera.h"
#include "game/computer.h"
#include "game/cycle.h"
#include "game/match.h"
#include "game/options.h"
#include "platform/cursor.h"
#include "platform/window.h"

namespace {

using platform::MenuItem;
using platform::MenuItemKind;

// Carries identifier 0, as a popup is no command; the entries up to its matching end are its
// contents.
constexpr MenuItem popup(const char* caption) {
    return {MenuItemKind::popup, caption, 0, false};
}
// The flag is the mark at program start only; later changes go through checkItem.
constexpr MenuItem item(const char* caption, uint32_t identifier, bool checked = false) {
    return {MenuItemKind::item, caption, identifier, checked};
}
constexpr MenuItem separator() {
    return {MenuItemKind::separator, nullptr, 0, false};
}
// Closes the innermost popup still open. Each popup in the table needs one, or the menus after it
// would land inside it.
constexpr MenuItem end() {
    return {MenuItemKind::end, nullptr, 0, false};
}

// Command identifiers of the items that do something.
constexpr uint32_t idExit = 40002;
constexpr uint32_t idNewGame = 40003;
constexpr uint32_t idThreePoints = 40043;
constexpr uint32_t idFivePoints = 40044;
constexpr uint32_t idTenPoints = 40045;
constexpr uint32_t idDarknessOn = 40059;
constexpr uint32_t idDarknessOff = 40060;
// Each player's three values must stay consecutive and in the order of cameraModeDistance's rows,
// because chooseCamera finds the row by subtraction: 40032 - 40030 = 2, the sky camera.
constexpr uint32_t idPlayerOneFirstPerson = 40030;
constexpr uint32_t idPlayerOneThirdPerson = 40031;
constexpr uint32_t idPlayerOneSkyCam = 40032;
constexpr uint32_t idPlayerTwoFirstPerson = 40033;
constexpr uint32_t idPlayerTwoThirdPerson = 40034;
constexpr uint32_t idPlayerTwoSkyCam = 40035;
constexpr uint32_t idPlayerOneSnap = 40036;
constexpr uint32_t idPlayerTwoSnap = 40039;

// The dialog's address may be HOST, HOST:PORT or the host's whole line, code and all.
void joinFromDialog() {
    char address[128], code[64];
    if (!platform::takeJoinDialogAnswer(address, code)) {
        return;
    }
    std::string where = address;
    std::string codeText = code;
    // From a pasted "lightcycle --join box:5000 --code ABC" this leaves "box:5000 --code ABC"; 7
    // is the length of "--join " with its blank.
    const size_t join = where.find("--join ");
    if (join != std::string::npos) {
        where = where.substr(join + 7);
    }
    // Everything after --code becomes the code and replaces the one from the dialog's own field,
    // so in a pasted line it has to follow --join.
    const size_t codeAt = where.find("--code ");
    if (codeAt != std::string::npos) {
        codeText = where.substr(codeAt + 7);
        where = where.substr(0, codeAt);
    }
    // Cutting off --code leaves the blank in front of it: "box --code ABC" becomes "box ", and
    // that blank would end up in the host name.
    while (!where.empty() && (where.back() == ' ' || where.back() == '\t')) {
        where.pop_back();
    }
    while (!where.empty() && (where.front() == ' ' || where.front() == '\t')) {
        where.erase(0, 1);
    }
    uint16_t port = defaultNetworkPort;
    // Split at the last colon, as --join on the command line does; without one the default port
    // stays.
    const size_t colon = where.rfind(':');
    if (colon != std::string::npos) {
        // With no digits after the colon strtol gives 0, and a number too large gives the limit of
        // long, so the range test refuses both.
        const long value = std::strtol(where.c_str() + colon + 1, nullptr, 10);
        if (value < 1 || value > 65535) {
            platform::setMenuBarNote("the port must be 1 to 65535");
            return;
        }
        port = static_cast<uint16_t>(value);
        where = where.substr(0, colon);
    }
    // Both pointers lead into strings that end with this function, so they are good for the length
    // of the call only.
    joinNetworkGame(where.c_str(), port, codeText.c_str());
}

// Program start; whether the player has seen how to play alone is known from then on.
struct MenuHintState {
    // Set by updateMenuBarHint and cleared only by resetMenuBarHint.
    bool playAloneKnown;
};
MenuHintState menuHintState{};

} // namespace

// Menu 101. The texts are laid out with blanks to line up in the menu's font, so every run of
// blanks is part of the text.
const MenuItem menuResource[] = {
    popup("&File"),
    item("E&xit", idExit),
    end(),

    popup("Game"),
    item("New Game", idNewGame),
    separator(),
    popup("Game Options"),
    item("Play Game to:", 40042),
    item("3 Points", idThreePoints),
    item("5 Points", idFivePoints, true),
    item("10 Points", idTenPoints),
    end(),
    separator(),
    popup("Effects"),
    item("Darkness ON", idDarknessOn),
    item("Darkness OFF", idDarknessOff, true),
    end(),
    separator(),
    item("Controls...", idControls),
    end(),

    popup("Players"),
    popup("Player 1 Camera"),
    item("First Person", idPlayerOneFirstPerson),
    item("Third Person", idPlayerOneThirdPerson, true),
    item("Sky Cam", idPlayerOneSkyCam),
    separator(),
    item("Snap Camera", idPlayerOneSnap, true),
    item(" ( When your cycle turns, this feature quickly", 40037),
    item("     rotates your camera in the new direction. )", 40038),
    end(),
    separator(),
    popup("Player 2 Camera"),
    item("First Person", idPlayerTwoFirstPerson),
    item("Third Person", idPlayerTwoThirdPerson, true),
    item("Sky Cam", idPlayerTwoSkyCam),
    separator(),
    item("Snap Camera", idPlayerTwoSnap, true),
    item(" ( When your cycle turns, this feature quickly", 40040),
    item("    rotates your camera in the new direction. )", 40041),
    end(),
    separator(),
    item("Computer Drives Player 1", idComputerDrivesPlayerOne),
    item("Computer Drives Player 2", idComputerDrivesPlayerTwo),
    popup("Computer Skill"),
    item("Easy", idComputerEasy),
    item("Normal", idComputerNormal, true),
    item("Hard", idComputerHard),
    end(),
    end(),

    popup("Help"),
    popup("Instuctions"),
    item("    ", 40016),
    item("PLAYER 1 CONTROLS                      PLAYER 2 CONTROLS", 40016),
    item("Camera:      Mouse move                    Camera:       Pad/Analog Stick", 40017),
    // The rows that name keys show the keys in force (app/instructions).
    item(instructionKeyRows.text[0], 40018),
    item(instructionKeyRows.text[1], 40019),
    item(instructionKeyRows.text[2], 40021),
    item("                                                                          OR  (if no "
         "joystick)",
         40021),
    item(instructionKeyRows.text[3], 40022),
    item(instructionKeyRows.text[4], 40022),
    item(instructionKeyRows.text[5], 40022),
    item(instructionKeyRows.text[6], 40023),
    item(instructionKeyRows.text[7], 40024),
    item(" ", 40024),
    separator(),
    item("                                           RULES OF PLAY", 40022),
    separator(),
    item("You are a program inside the computer, riding a light cycle on the game grid.", 40046),
    item("Your cycle is pushed forward without pause: it never stops and never slows down.", 40047),
    item("All you can do is turn, a quarter turn to the left or to the right.", 40048),
    item("Behind it, your cycle leaves a wall of energy, and so does your opponent's.", 40024),
    item("The walls stay on the grid until somebody crashes.", 40050),
    item("Ride into your own walls, into your opponent's walls or into one of", 40051),
    item("the four walls around the grid, and your opponent gains one point.", 40052),
    item("Then the walls sink into the grid and the next round begins.", 40053),
    item("The points needed to win are chosen under Game, Game Options;", 40054),
    item("a game is played to 5 points unless you choose otherwise.", 40055),
    item("The first player to reach that score wins the game.", 40056),
    item("The loser is deleted.", 40057),
    item("Keep your cycle on the grid and make the other program crash first.", 40058),
    end(),
    end(),

    popup("Credits..."),
    item("lightcycle", 40062),
    item("A light-cycle duel for two players on one split screen", 40063),
    separator(),
    item("Written by the lightcycle developers", 40064),
    item("Images and sounds drawn and synthesised by our own asset generator", 40065),
    separator(),
    item("Built with:", 40066),
    item("    SDL2: the window, the input devices and the sound", 40067),
    item("    Dear ImGui: this menu bar", 40068),
    item("    Mesa OpenGL and GLU: the grid, the cycles and the walls", 40069),
    item("    GoogleTest: the tests", 40070),
    item("    Google Benchmark: the speed measurements", 40071),
    item("    nlohmann-json: the replay scripts", 40072),
    separator(),
    item("Thanks for playing, and mind the walls!", 40073),
    separator(),
    item("Free software under the MIT licence; see LICENSE", idLicenceNote),
    end(),

    popup("Network"),
    item("Host a Game...", idHostGame),
    item("Join a Game...", idJoinGame),
    item("Leave the Network Game", idLeaveNetworkGame),
    end(),
};

// Counted from the table itself, so a new entry needs no change here; separators and ends count
// too.
const int menuResourceCount = static_cast<int>(sizeof menuResource / sizeof menuResource[0]);

namespace {

void checkItem(uint32_t identifier, bool checked) {
    platform::checkMenuItem(appContext.menu, identifier, checked);
}

// A new target only above both scores, so no point can ever carry a score past it.
void choosePointsToWin(uint32_t identifier, int32_t points) {
    // At 4 to 2, a game to 3 is refused and the old mark stays, while 5 and 10 are still accepted.
    if (!(matchState.score[0] < points && matchState.score[1] < points)) {
        return;
    }
    gameOptions.pointsToWin = points;
    // Comparing each item with the chosen one checks that one and clears the other two.
    checkItem(idThreePoints, identifier == idThreePoints);
    checkItem(idFivePoints, identifier == idFivePoints);
    checkItem(idTenPoints, identifier == idTenPoints);
}

// The two items work as a pair, one checked and one cleared. Choosing the state already in force
// leaves everything as it was.
void setDarkness(bool on) {
    checkItem(on ? idDarknessOn : idDarknessOff, true);
    checkItem(on ? idDarknessOff : idDarknessOn, false);
    gameOptions.darkness = on ? 1 : 0;
}

// The three camera items of a player sit on consecutive identifiers: first, third, sky.
void chooseCamera(int player, uint32_t firstIdentifier, uint32_t identifier) {
    // Goes through all three items, so the earlier choice loses its mark without having to be
    // known.
    for (uint32_t id = firstIdentifier; id < firstIdentifier + 3; ++id) {
        checkItem(id, id == identifier);
    }
    // The offset picks the row and the player the column: player 2's Third Person is 40034 - 40033
    // = 1, so cameraModeDistance[1][1]. The frame rules hand the distance on in each frame, so the
    // view follows without a further call.
    gameOptions.cameraDistance[player] = cameraModeDistance[identifier - firstIdentifier][player];
}

// The option decides, not the mark: 1 becomes 0 and 0 becomes 1, and the mark is set to match.
void toggleSnapCamera(int player, uint32_t identifier) {
    if (gameOptions.snapCamera[player] == 1) {
        checkItem(identifier, false);
        gameOptions.snapCamera[player] = 0;
    } else if (gameOptions.snapCamera[player] == 0) {
        checkItem(identifier, true);
        gameOptions.snapCamera[player] = 1;
    }
}

void toggleComputer(int player, uint32_t identifier) {
    // The new state comes from the option, not from the mark; a value other than 1 counts as off
    // and is switched on.
    const bool on = computerOptions.drives[player] != 1;
    checkItem(identifier, on);
    setComputerDrives(player, on);
}

// One skill for both drivers, radio style: exactly one of the three is checked.
void chooseComputerSkill(ComputerSkill skill) {
    // chosenSkill is what checkComputerItems reads, so it must be set before that call; the two
    // skill entries are the drivers' own.
    computerOptions.chosenSkill = skill;
    computerOptions.skill[0] = skill;
    computerOptions.skill[1] = skill;
    checkComputerItems();
}

} // namespace

// handleMenuCommand refuses these while a network game runs, so a new item that changes the
// computer's play has to be added here too.
bool isComputerMenuItem(uint32_t identifier) {
    return identifier == idComputerDrivesPlayerOne || identifier == idComputerDrivesPlayerTwo ||
           identifier == idComputerEasy || identifier == idComputerNormal ||
           identifier == idComputerHard;
}

// Sets all five marks from computerOptions alone, so it can also bring the menu in line with a
// change made elsewhere, such as --computer or --skill.
void checkComputerItems() {
    checkItem(idComputerDrivesPlayerOne, computerOptions.drives[0] == 1);
    checkItem(idComputerDrivesPlayerTwo, computerOptions.drives[1] == 1);
    const ComputerSkill skill = computerOptions.chosenSkill;
    checkItem(idComputerEasy, skill == ComputerSkill::easy);
    checkItem(idComputerNormal, skill == ComputerSkill::normal);
    checkItem(idComputerHard, skill == ComputerSkill::hard);
}

// What the player has done is noted before the pause test, so that it counts while the game is
// being played: once player 2's trail has opened in a round, the next pause no longer suggests
// playing alone.
void updateMenuBarHint() {
    // One way only: once someone plays player 2 or the computer has driven, the player knows.
    if (computerOptions.drives[0] == 1 || computerOptions.drives[1] == 1 ||
        trails[1].openIndex > 0) {
        menuHintState.playAloneKnown = true;
    }
    // While the game is played no hint text is passed at all.
    if (matchState.paused == 0) {
        platform::setMenuBarHint(nullptr, nullptr, nullptr);
        return;
    }
    // In a network game the opponent sits at the other machine, so neither the computer player nor
    // a second machine is suggested.
    const bool alone = !menuHintState.playAloneKnown && !networkGameRuns();
    // The bytes C2 B7 are a middle dot in UTF-8. The blank after them also ends the hex escape,
    // which would otherwise take in the F of "F1".
    platform::setMenuBarHint("ESC play \xC2\xB7 F1 quit \xC2\xB7 F11 fullscreen",
                             alone ? "alone? Players > Computer Drives Player 2" : nullptr,
                             networkGameRuns() ? nullptr : "two computers? Network > Host a Game");
}

// Back to the state at program start, so that the hint about playing alone can show again.
void resetMenuBarHint() {
    menuHintState = {};
}

// A range test: a new network command needs a number between these two, and no other command may
// have one there.
bool isNetworkMenuItem(uint32_t identifier) {
    return identifier >= idHostGame && identifier <= idJoinAnswered;
}

void handleMenuCommand(uintptr_t identifier) {
    // A network game's rules are the two machines' own: no new game, points or computer
    // switch from one side while it runs.
    const bool changesRules = identifier == idNewGame || identifier == idThreePoints ||
                              identifier == idFivePoints || identifier == idTenPoints ||
                              isComputerMenuItem(static_cast<uint32_t>(identifier));
    // Refused before the switch, so neither an option nor a check mark has moved. Camera, snap and
    // darkness commands are not in the list and still work.
    if (changesRules && networkGameRuns()) {
        platform::setMenuBarNote("not during a network game");
        return;
    }
    switch (identifier) {
    case idHostGame:
        // The dialog opens only once hosting has begun; otherwise there is no game for it to show.
        if (hostNetworkGame(defaultNetworkPort)) {
            showHostDialog();
        }
        break;
    case idJoinGame:
        // The answer does not come back from this call: the dialog is given idJoinAnswered as the
        // command to send, and joinFromDialog then fetches the text.
        platform::openJoinDialog(idJoinAnswered);
        break;
    case idJoinAnswered:
        joinFromDialog();
        break;
    case idLeaveNetworkGame:
        platform::closeHostDialog();
        // The argument is worked out before the call, so networkGameRuns still speaks of the game
        // being left; with none running, no message is passed.
        leaveNetworkGame(networkGameRuns() ? "you left the network game" : nullptr);
        break;
    case idControls:
        platform::openControlsDialog();
        break;
    case idExit:
        // The cursor is given back before the window goes, whether playing or paused.
        platform::showCursor(true);
        platform::clipCursor(nullptr);
        platform::postMessage(appContext.window, platform::MessageId::destroy, 0, 0);
        break;
    case idNewGame:
        // The next frame resets; a crash not yet scored still counts in the new game.
        matchState.resetRequested = 1;
        // The scores go to 0 here and not with the reset, so a points choice made right after is
        // measured against the new game: 3 points is possible again after 4 to 2.
        matchState.score[0] = 0;
        matchState.score[1] = 0;
        break;
    case idThreePoints:
        choosePointsToWin(idThreePoints, 3);
        break;
    case idFivePoints:
        choosePointsToWin(idFivePoints, 5);
        break;
    case idTenPoints:
        choosePointsToWin(idTenPoints, 10);
        break;
    case idDarknessOn:
        setDarkness(true);
        break;
    case idDarknessOff:
        setDarkness(false);
        break;
    case idPlayerOneFirstPerson:
    case idPlayerOneThirdPerson:
    case idPlayerOneSkyCam:
        // The group's first identifier goes along, so one call serves all three cameras.
        chooseCamera(0, idPlayerOneFirstPerson, static_cast<uint32_t>(identifier));
        break;
    case idPlayerTwoFirstPerson:
    case idPlayerTwoThirdPerson:
    case idPlayerTwoSkyCam:
        chooseCamera(1, idPlayerTwoFirstPerson, static_cast<uint32_t>(identifier));
        break;
    case idPlayerOneSnap:
        toggleSnapCamera(0, idPlayerOneSnap);
        break;
    case idPlayerTwoSnap:
        toggleSnapCamera(1, idPlayerTwoSnap);
        break;
    case idComputerDrivesPlayerOne:
        toggleComputer(0, idComputerDrivesPlayerOne);
        break;
    case idComputerDrivesPlayerTwo:
        toggleComputer(1, idComputerDrivesPlayerTwo);
        break;
    case idComputerEasy:
        chooseComputerSkill(ComputerSkill::easy);
        break;
    case idComputerNormal:
        chooseComputerSkill(ComputerSkill::normal);
        break;
    case idComputerHard:
        chooseComputerSkill(ComputerSkill::hard);
        break;
    default:
        // Text lines and unknown identifiers.
        break;
    }
}
