// Menu rows whose captions set out columns with runs of blanks (the help's control table), as
// cells at shared x positions, so that the columns line up in any font.
#pragma once
#include <cstdint>

#include "platform/menu_item.h"

namespace platform {

constexpr int menuColumnCount = 4; // player 1's labels and values, then player 2's
constexpr int maxMenuCells = 4;    // cells in one row

struct MenuCell {
    const char* begin; // into the caption
    const char* end;
    int column; // 0..menuColumnCount-1
    float x;    // from the row's left edge, in the width function's units
};

struct MenuColumnRow {
    int count; // 0: the row is drawn as its caption, unchanged
    MenuCell cells[maxMenuCells];
};

using TextWidth = float (*)(const char* begin, const char* end);

// Lays out rows [first, last) of a popup: each block of rows between separators that sets out
// columns gets shared column positions, `gap` apart at least; every other row gets count 0.
void layOutMenuColumns(const MenuItem* items, int first, int last, TextWidth width, float gap,
                       MenuColumnRow* rows);

} // namespace platform
