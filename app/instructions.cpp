#include "app/instructions.h"

#include <cstdint>

#include "platform/controls.h"
#include "platform/menu.h"

namespace {

using platform::Action;

// A row is text with the keys of some actions in it. A key piece shows the game's own text while
// its action is on the game's own key.
struct Piece {
    const char* text;  // the text, or the key piece's own text
    int action;        // -1 for text
    bool besideButton; // the action is a mouse button's: a key is named after it, "or" between
};
constexpr Piece text(const char* t) {
    return {t, -1, false};
}
constexpr Piece key(Action a, const char* own) {
    return {own, static_cast<int>(a), false};
}
constexpr Piece keyBesideButton(Action a) {
    return {"", static_cast<int>(a), true};
}

constexpr int maxPieces = 6;
struct Row {
    Piece pieces[maxPieces]; // up to the first with no text
};

// Player 2's keyboard rows start under the values of the rows above.
constexpr const char* indent = "                                                            ";

constexpr Row rows[instructionKeyRowCount] = {
    {{text("Turn Left:   Mouse Button 1"), keyBesideButton(Action::oneTurnLeft),
      text("                Turn Left:     Joystick Button A (1)")}},
    {{text("Turn Right: Mouse Button 2"), keyBesideButton(Action::oneTurnRight),
      text("                Turn Right:  Joystick Button B (2)")}},
    {{text("Zoom In:     "), key(Action::oneZoom, "NumPad +"),
      text("                        Zoom In:      Joystick Button D (4)")}},
    {{text(indent), text("Camera up: "), key(Action::twoLookUp, "W"), text("    Camera down: "),
      key(Action::twoLookDown, "S")}},
    {{text(indent), text("Camera left: "), key(Action::twoLookLeft, "A"),
      text("     Camera right:  "), key(Action::twoLookRight, "D"), text(" ")}},
    {{text(indent), text("Turn Left:    "), key(Action::twoTurnLeft, "< or  ,")}},
    {{text(indent), text("Turn Right:  "), key(Action::twoTurnRight, "> or  .")}},
    {{text(indent), text("Zoom In:     "), key(Action::twoZoom, "Space bar")}},
};

// Appends as much of `s` as fits, the row kept terminated; '&' doubled when `escape`, since a
// caption's single '&' marks a mnemonic.
constexpr void append(char (&row)[instructionKeyRowBytes], int& length, const char* s,
                      bool escape = false) {
    for (; *s != '\0'; ++s) {
        const int needed = escape && *s == '&' ? 2 : 1;
        if (length + needed >= instructionKeyRowBytes) {
            break;
        }
        for (int k = 0; k < needed; ++k) {
            row[length++] = *s;
        }
    }
    row[length] = '\0';
}

// Program start: the game's own keys are written.
struct InstructionsState {
    platform::Controls written;
};
InstructionsState instructionsState{platform::defaultControls()};

void appendKey(char (&row)[instructionKeyRowBytes], int& length, const Piece& piece,
               int32_t scancode) {
    const platform::ActionInfo& info = platform::actionInfo(platform::actionAt(piece.action));
    if (scancode == info.defaultScancode) {
        append(row, length, piece.text);
        return;
    }
    if (scancode == 0) {
        append(row, length, piece.besideButton ? "" : "no key");
        return;
    }
    char name[64];
    platform::scancodeShownName(scancode, name, sizeof name);
    append(row, length, piece.besideButton ? " or " : "");
    append(row, length, name, true);
}

// The row with the keys `bound`; with none, the game's own text (so also while the program is
// compiled).
constexpr void writeRow(const Row& r, const platform::Controls* bound,
                        char (&row)[instructionKeyRowBytes]) {
    int length = 0;
    row[0] = '\0';
    for (const Piece& piece : r.pieces) {
        if (piece.text == nullptr) {
            break;
        }
        if (piece.action < 0 || bound == nullptr) {
            append(row, length, piece.text);
        } else {
            appendKey(row, length, piece, bound->scancode[piece.action]);
        }
    }
}

constexpr InstructionKeyRows ownKeyRows() {
    InstructionKeyRows own{};
    for (int i = 0; i < instructionKeyRowCount; ++i) {
        writeRow(rows[i], nullptr, own.text[i]);
    }
    return own;
}

} // namespace

constinit InstructionKeyRows instructionKeyRows = ownKeyRows();

void updateInstructionKeys() {
    const platform::Controls& bound = platform::controls;
    if (platform::sameControls(bound, instructionsState.written)) {
        return;
    }
    instructionsState.written = bound;
    for (int i = 0; i < instructionKeyRowCount; ++i) {
        writeRow(rows[i], &bound, instructionKeyRows.text[i]);
    }
    platform::menuCaptionsChanged();
}
