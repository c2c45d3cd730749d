// The rows of a menu table, as the game writes them and the menu bar reads them.
#pragma once
#include <cstdint>

namespace platform {

enum class MenuItemKind : uint8_t { popup, item, separator, end };

// One row of a menu resource, in order; a popup's rows follow it up to its matching end row.
struct MenuItem {
    MenuItemKind kind;
    const char* caption; // '&' marks the mnemonic letter
    uint32_t identifier; // 0 for popups, separators and ends
    bool checked;        // initial check mark
};

} // namespace platform
