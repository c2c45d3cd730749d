#include "platform/menu_columns.h"

#include <algorithm>

namespace platform {

namespace {

// The captions were set out in a proportional font, where a blank is narrower than a letter:
// a long run of blanks parts player 1's half of a row from player 2's, and a row that starts
// far in has its text in player 2's half.
constexpr long halfBreakBlanks = 8;
constexpr int secondHalfLead = 30;

struct Group {
    const char* begin;
    const char* end;
    const char* labelEnd; // just past "Label:", or null when the group has no label
};

constexpr int maxLabelWords = 3;

// "Label:" and then a value: a colon after a word or three, followed by a blank and more text.
const char* findLabelEnd(const char* begin, const char* end) {
    int words = 1;
    for (const char* c = begin; c + 1 < end && words <= maxLabelWords; ++c) {
        words += (*c == ' ' && c[1] != ' ') ? 1 : 0;
        if (*c == ':' && c[1] == ' ') {
            const char* value = c + 1;
            while (value < end && *value == ' ') {
                ++value;
            }
            return value < end ? c + 1 : nullptr;
        }
    }
    return nullptr;
}

// The caption's leading blanks and its groups of text; -1 for a caption that does not set out
// columns this way (more than two groups, or a mnemonic).
int splitGroups(const char* caption, int& lead, Group (&groups)[2]) {
    const char* p = caption;
    lead = 0;
    while (*p == ' ') {
        ++p;
        ++lead;
    }
    int count = 0;
    const char* start = p;
    const char* run = nullptr; // start of the current run of blanks
    for (const char* c = p;; ++c) {
        if (*c == '&') {
            return -1;
        }
        if (*c == ' ') {
            run = run != nullptr ? run : c;
            continue;
        }
        if (*c == '\0' || (run != nullptr && c - run >= halfBreakBlanks)) {
            const char* end = run != nullptr ? run : c;
            if (end > start) {
                if (count == 2) {
                    return -1;
                }
                groups[count++] = {start, end, findLabelEnd(start, end)};
            }
            if (*c == '\0') {
                break;
            }
            start = c;
        }
        run = nullptr;
    }
    return count;
}

struct Parsed {
    int groups; // -1: no columns
    int lead;
    int firstHalf; // 0 or 1: the half of the first group
    Group group[2];
};

Parsed parse(const MenuItem& item) {
    Parsed p{};
    if (item.kind != MenuItemKind::item || item.caption == nullptr) {
        p.groups = -1;
        return p;
    }
    p.groups = splitGroups(item.caption, p.lead, p.group);
    p.firstHalf = p.lead >= secondHalfLead ? 1 : 0;
    if (p.groups == 2 && p.firstHalf == 1) {
        p.groups = -1;
    }
    return p;
}

bool setsOutColumns(const Parsed& p) {
    return p.groups == 2 || (p.groups == 1 && p.group[0].labelEnd != nullptr);
}

// One block of rows [first, last) that share their columns.
void layOutBlock(const MenuItem* items, int first, int last, TextWidth width, float gap,
                 MenuColumnRow* rows) {
    // Player 2's labels start at one indent; a row of player 2's without a label that starts
    // further in belongs under the values.
    int labelLead = 1 << 30;
    for (int r = first; r < last; ++r) {
        Parsed p = parse(items[r]);
        if (p.groups > 0 && p.firstHalf == 1 && p.group[0].labelEnd != nullptr) {
            labelLead = std::min(labelLead, p.lead);
        }
    }
    float labelWidth[2] = {0, 0};
    float valueWidth[2] = {0, 0};
    float spanWidth[2] = {0, 0};
    for (int r = first; r < last; ++r) {
        MenuColumnRow& row = rows[r - first];
        row.count = 0;
        Parsed p = parse(items[r]);
        for (int g = 0; g < p.groups; ++g) {
            const Group& group = p.group[g];
            int half = g == 0 ? p.firstHalf : 1;
            if (group.labelEnd != nullptr) {
                const char* value = group.labelEnd;
                while (*value == ' ') {
                    ++value;
                }
                row.cells[row.count++] = {group.begin, group.labelEnd, 2 * half, 0};
                row.cells[row.count++] = {value, group.end, 2 * half + 1, 0};
                labelWidth[half] = std::max(labelWidth[half], width(group.begin, group.labelEnd));
                valueWidth[half] = std::max(valueWidth[half], width(value, group.end));
            } else {
                bool underValues = half == 1 && p.lead > labelLead && g == 0;
                row.cells[row.count++] = {group.begin, group.end, 2 * half + (underValues ? 1 : 0),
                                          0};
                if (!underValues) {
                    spanWidth[half] = std::max(spanWidth[half], width(group.begin, group.end));
                }
            }
        }
    }
    float x[menuColumnCount];
    x[0] = 0;
    x[1] = labelWidth[0] + gap;
    float firstHalfEnd = std::max(valueWidth[0] > 0 ? x[1] + valueWidth[0] : 0, spanWidth[0]);
    x[2] = firstHalfEnd > 0 ? firstHalfEnd + 2 * gap : 0;
    x[3] = x[2] + labelWidth[1] + gap;
    for (int r = first; r < last; ++r) {
        MenuColumnRow& row = rows[r - first];
        for (int c = 0; c < row.count; ++c) {
            row.cells[c].x = x[row.cells[c].column];
        }
    }
}

} // namespace

void layOutMenuColumns(const MenuItem* items, int first, int last, TextWidth width, float gap,
                       MenuColumnRow* rows) {
    for (int r = first; r < last; ++r) {
        rows[r - first].count = 0;
    }
    // Blocks end at separators and at popups' edges; within one, the rows from the first that
    // sets out columns to the last share them.
    int r = first;
    while (r < last) {
        int blockEnd = r;
        while (blockEnd < last && items[blockEnd].kind == MenuItemKind::item) {
            ++blockEnd;
        }
        int firstColumns = -1, lastColumns = -1, rowsWithColumns = 0;
        bool bothHalves = false;
        for (int i = r; i < blockEnd; ++i) {
            Parsed p = parse(items[i]);
            if (setsOutColumns(p)) {
                firstColumns = firstColumns < 0 ? i : firstColumns;
                lastColumns = i;
                ++rowsWithColumns;
                bothHalves = bothHalves || p.groups == 2;
            }
        }
        // A table has rows for both players; a sentence with a colon in it, or a list of
        // "name: what for" lines, is no table.
        if (rowsWithColumns >= 2 && bothHalves) {
            layOutBlock(items, firstColumns, lastColumns + 1, width, gap,
                        rows + (firstColumns - first));
        }
        r = std::max(blockEnd, r + 1);
    }
}

} // namespace platform
