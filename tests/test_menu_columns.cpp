// The help's control table, laid out from the game's own menu rows: every cell of a column at
// one x, the words of each row kept in order, and prose, headings and the credits left alone.
#include "platform/menu_columns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/menu.h"

namespace {

using platform::MenuColumnRow;
using platform::MenuItemKind;

// As the bar's font sets them: letters 7 wide, blanks narrower.
float fakeWidth(const char* begin, const char* end) {
    // The range is half-open and needs no terminator, so part of a caption can be measured: "a b"
    // gives 7 + 4 + 7 = 18.
    float w = 0;
    for (const char* c = begin; c < end; ++c) {
        w += *c == ' ' ? 4.0f : 7.0f;
    }
    return w;
}

// Splits at any run of whitespace, so two texts compare equal when their words and order match,
// however wide the gaps between them.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// Finds the first row whose caption contains the text anywhere, not just at its start, so the text
// must be specific enough to miss earlier rows. Without a match the test fails but carries on with
// row 0, which keeps the caller's index usable.
int rowOf(const char* captionStart) {
    for (int i = 0; i < menuResourceCount; ++i) {
        const char* caption = menuResource[i].caption;
        if (caption != nullptr && std::strstr(caption, captionStart) != nullptr) {
            return i;
        }
    }
    ADD_FAILURE() << "no row " << captionStart;
    return 0;
}

class MenuColumns : public ::testing::Test {
  protected:
    void SetUp() override {
        // The layout writes through a bare pointer, so there must be one element for each menu row
        // beforehand.
        rows.assign(static_cast<size_t>(menuResourceCount), MenuColumnRow{});
        platform::layOutMenuColumns(menuResource, 0, menuResourceCount, fakeWidth, 14, rows.data());
    }
    const MenuColumnRow& at(const char* captionStart) {
        return rows[static_cast<size_t>(rowOf(captionStart))];
    }
    std::vector<MenuColumnRow> rows;
};

TEST_F(MenuColumns, ControlRowsShareTheirColumnsAndKeepTheirWords) {
    // -1 marks a column not met yet; the first cell found in it sets the x that later rows must
    // match.
    float columnX[platform::menuColumnCount] = {-1, -1, -1, -1};
    int tableRows = 0;
    for (int i = 0; i < menuResourceCount; ++i) {
        const MenuColumnRow& row = rows[static_cast<size_t>(i)];
        if (row.count == 0) {
            continue;
        }
        ++tableRows;
        SCOPED_TRACE(menuResource[i].caption);
        std::string joined;
        float lastX = -1;
        for (int c = 0; c < row.count; ++c) {
            const platform::MenuCell& cell = row.cells[c];
            // These two stop the test on failure, because the column indexes columnX next.
            ASSERT_GE(cell.column, 0);
            ASSERT_LT(cell.column, platform::menuColumnCount);
            if (columnX[cell.column] < 0) {
                columnX[cell.column] = cell.x;
            }
            EXPECT_EQ(cell.x, columnX[cell.column]) << "column " << cell.column;
            EXPECT_GT(cell.x, lastX) << "cells overlap or run backwards";
            lastX = cell.x;
            // The added blank keeps the last word of one cell from fusing with the first of the
            // next.
            joined += std::string(cell.begin, cell.end) + " ";
        }
        EXPECT_EQ(words(joined), words(menuResource[i].caption));
    }
    EXPECT_EQ(tableRows, 11); // the heading, four rows for both players, six for player 2
    // This also catches a later column that no row used: its x is still -1, which cannot exceed
    // the one before.
    for (int c = 1; c < platform::menuColumnCount; ++c) {
        EXPECT_GT(columnX[c], columnX[c - 1]);
    }
}

TEST_F(MenuColumns, EachTextLandsInItsPlayersColumn) {
    struct Case {
        const char* row;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {"PLAYER 1 CONTROLS", {0, 2}},
        {"Camera:      Mouse move", {0, 1, 2, 3}},
        {"Turn Right: Mouse Button 2", {0, 1, 2, 3}}, // one blank after the label is enough
        {"OR  (if no", {3}},                          // further in than player 2's labels
        {"Camera up: W", {2, 3}},
        {"Turn Left:    < or", {2, 3}},
    };
    for (const Case& c : cases) {
        const MenuColumnRow& row = at(c.row);
        // A cell's index is not its column: the two cells of "PLAYER 1 CONTROLS" have indices 0
        // and 1 but columns 0 and 2.
        std::vector<int> columns;
        for (int i = 0; i < row.count; ++i) {
            columns.push_back(row.cells[i].column);
        }
        EXPECT_EQ(columns, c.columns) << c.row;
    }
}

TEST_F(MenuColumns, ProseHeadingsAndListsStayAsWritten) {
    for (const char* row :
         {"RULES OF PLAY", "Your cycle is pushed forward without pause", "SDL2: the window",
          "Dear ImGui: this menu bar", "Built with:", "( When your cycle turns"}) {
        EXPECT_EQ(at(row).count, 0) << row;
    }
}

} // namespace
