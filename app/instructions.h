// The rows of Help > Instructions that name keys: the keys in force, as the controls dialog and
// controls.ini bind them; with the game's own keys, the game's own text.
#pragma once

constexpr int instructionKeyRowCount = 8;
constexpr int instructionKeyRowBytes = 256; // room for two of the longest key names in a row

// The menu table's captions of those rows point here.
struct InstructionKeyRows {
    char text[instructionKeyRowCount][instructionKeyRowBytes];
};
extern InstructionKeyRows instructionKeyRows;

// Once a pass: writes the rows again when the keys in force changed since they were written.
void updateInstructionKeys();
