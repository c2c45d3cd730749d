#include "platform/menu.h"

#include <SDL.h>
#include <imgui.h>

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/menu_columns.h"
#include "platform/window_internal.h"

namespace platform {

struct Menu {
    const MenuItem* items;
    int count;
    std::vector<bool> checked; // per row
};

namespace {

// Dear ImGui's default font and frame padding give a bar of this many points.
constexpr int barHeightPoints = 19;

// Program start; the menu bar is set up with the first frame's context.
struct MenuBarState {
    Menu menu{};
    bool loaded = false;
    bool imguiReady = false;
    // Set up on a GL context and drawn; else its frames run undrawn.
    bool drawn = false;
    int openRequest = -1;                 // a top-level popup asked for by its Alt+letter, by row
    bool closeRequest = false;            // ESC while a menu is open closes it at the next frame
    std::vector<MenuColumnRow> columns;   // per row, laid out with the first frame's font
    char note[160] = {};                  // dimmed at the bar's right end; empty for none
    char hint[menuBarHintParts][96] = {}; // shown there instead while there is no note
};
MenuBarState menuBarState;

// The caption as shown: '&' marks the mnemonic and is not drawn ("&&" draws one '&').
void menuLabel(const MenuItem& item, int row, char* out, size_t size) {
    size_t n = 0;
    for (const char* c = item.caption; *c != '\0' && n + 1 < size; ++c) {
        if (*c == '&') {
            if (c[1] != '&') {
                continue;
            }
            ++c;
        }
        out[n++] = *c;
    }
    out[n] = '\0';
    // Rows of the same text (or the same identifier) stay apart: the id is the row.
    std::snprintf(out + n, size - n, "##%d", row);
}

// The letter after a single '&' in a caption, lower-cased; 0 if there is none.
char mnemonicOf(const char* caption) {
    for (const char* c = caption; *c != '\0'; ++c) {
        if (*c == '&') {
            if (c[1] == '&') {
                ++c;
                continue;
            }
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c[1])));
        }
    }
    return 0;
}

// Alt+letter opens the top-level popup whose caption marks that letter.
void requestMnemonic(const Menu& menu, char letter) {
    int depth = 0;
    for (int row = 0; row < menu.count; ++row) {
        const MenuItem& item = menu.items[row];
        if (item.kind == MenuItemKind::popup) {
            if (depth == 0 && mnemonicOf(item.caption) == letter) {
                menuBarState.openRequest = row;
                return;
            }
            ++depth;
        } else if (item.kind == MenuItemKind::end) {
            --depth;
        }
    }
}

// The menu's texts line up their columns with runs of blanks, as set in a proportional font. In
// the bar's fixed-width font a blank as wide as a letter would make the help lines wider than
// the window, so the blank is given about half a letter's width.
void narrowTheBlank(ImFontAtlas* fonts) {
    constexpr float blankAdvance = 4.0f;
    ImFont* font = fonts->AddFontDefault();
    fonts->Build();
    for (ImFontGlyph& glyph : font->Glyphs) {
        if (glyph.Codepoint == ' ') {
            glyph.AdvanceX = blankAdvance;
        }
    }
    if (font->IndexAdvanceX.Size > ' ') {
        font->IndexAdvanceX[' '] = blankAdvance;
    }
}

float textWidth(const char* begin, const char* end) {
    return ImGui::CalcTextSize(begin, end).x;
}

// A popup taller than the window would scroll: its rows move closer together, as much as it
// takes to show them all (the help is such a popup at the game's 640 x 480).
float rowSpacingToFit(const Menu& menu, int firstRow) {
    const ImGuiStyle& style = ImGui::GetStyle();
    int items = 0, separators = 0, depth = 0;
    for (int row = firstRow; row < menu.count && depth >= 0; ++row) {
        MenuItemKind kind = menu.items[row].kind;
        if (depth == 0 && (kind == MenuItemKind::item || kind == MenuItemKind::popup)) {
            ++items;
        } else if (depth == 0 && kind == MenuItemKind::separator) {
            ++separators;
        }
        depth += kind == MenuItemKind::popup ? 1 : kind == MenuItemKind::end ? -1 : 0;
    }
    float rows = static_cast<float>(items + separators);
    float fixed = static_cast<float>(items) * ImGui::GetFontSize() +
                  static_cast<float>(separators) + 2 * style.WindowPadding.y;
    float room = ImGui::GetIO().DisplaySize.y - static_cast<float>(barHeightPoints);
    if (rows == 0 || fixed + rows * style.ItemSpacing.y <= room) {
        return style.ItemSpacing.y;
    }
    return std::max(0.0f, std::floor((room - fixed) / rows));
}

// A row set out in columns: the item itself (it is clicked as any other), then its cells.
bool drawColumnRow(const MenuColumnRow& columns, const char* id, bool checked) {
    bool pressed = ImGui::MenuItem(id, nullptr, checked);
    float left = ImGui::GetStyle().WindowPadding.x;
    for (int c = 0; c < columns.count; ++c) {
        const MenuCell& cell = columns.cells[c];
        ImGui::SameLine();
        ImGui::SetCursorPosX(left + cell.x);
        ImGui::TextUnformatted(cell.begin, cell.end);
    }
    return pressed;
}

// Draws rows from `row` up to the end of the enclosing popup; returns the row after it.
int drawRows(Menu& menu, Window* window, int row, bool visible) {
    char label[256];
    while (row < menu.count) {
        const MenuItem& item = menu.items[row];
        switch (item.kind) {
        case MenuItemKind::end:
            return row + 1;
        case MenuItemKind::popup: {
            menuLabel(item, row, label, sizeof label);
            if (row == menuBarState.openRequest) {
                ImGui::OpenPopup(label);
                menuBarState.openRequest = -1;
            }
            bool open = visible && ImGui::BeginMenu(label);
            if (open) {
                ImGui::PushStyleVar(
                    ImGuiStyleVar_ItemSpacing,
                    ImVec2(ImGui::GetStyle().ItemSpacing.x, rowSpacingToFit(menu, row + 1)));
            }
            int next = drawRows(menu, window, row + 1, open);
            if (open) {
                ImGui::PopStyleVar();
                if (menuBarState.closeRequest) {
                    ImGui::CloseCurrentPopup();
                }
                ImGui::EndMenu();
            }
            row = next;
            break;
        }
        case MenuItemKind::separator:
            if (visible) {
                ImGui::Separator();
            }
            ++row;
            break;
        case MenuItemKind::item:
            if (visible) {
                const MenuColumnRow& columns = menuBarState.columns[static_cast<size_t>(row)];
                bool pressed = false;
                if (columns.count > 0) {
                    std::snprintf(label, sizeof label, "##%d", row);
                    pressed = drawColumnRow(columns, label, menu.checked[row]);
                } else {
                    menuLabel(item, row, label, sizeof label);
                    pressed = ImGui::MenuItem(label, nullptr, menu.checked[row]);
                }
                if (pressed) {
                    postMenuCommand(window, item.identifier);
                }
            }
            ++row;
            break;
        }
    }
    return row;
}

} // namespace

Menu* loadMenu(const MenuItem* items, int count) {
    Menu& menu = menuBarState.menu;
    menu.items = items;
    menu.count = count;
    menu.checked.assign(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
        menu.checked[static_cast<size_t>(i)] = items[i].checked;
    }
    menuBarState.loaded = true;
    menuBarState.columns.clear(); // laid out again at the next frame
    return &menu;
}

void checkMenuItem(Menu* menu, uint32_t identifier, bool checked) {
    if (menu == nullptr) {
        return;
    }
    for (int i = 0; i < menu->count; ++i) {
        if (menu->items[i].kind == MenuItemKind::item && menu->items[i].identifier == identifier) {
            menu->checked[static_cast<size_t>(i)] = checked;
        }
    }
}

bool menuItemChecked(const Menu* menu, uint32_t identifier) {
    if (menu == nullptr) {
        return false;
    }
    for (int i = 0; i < menu->count; ++i) {
        if (menu->items[i].kind == MenuItemKind::item && menu->items[i].identifier == identifier) {
            return menu->checked[static_cast<size_t>(i)];
        }
    }
    return false;
}

bool menuRowChecked(const Menu* menu, int row) {
    return menu != nullptr && row >= 0 && row < menu->count &&
           menu->checked[static_cast<size_t>(row)];
}

int menuBarHeight() {
    return barHeightPoints;
}

void menuCaptionsChanged() {
    menuBarState.columns.clear(); // laid out again at the next frame
}

bool feedMenuBarEvent(const SDL_Event& event) {
    if (!menuBarState.imguiReady) {
        return false;
    }
    if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
        controlsDialogTakesKey(event.type == SDL_KEYDOWN, event.key.keysym.scancode,
                               event.key.repeat != 0)) {
        return true;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type != SDL_KEYDOWN) {
        return false;
    }
    // ESC closes a dialog first, then an open menu, as on any desktop; not the pause.
    if (event.key.keysym.sym == SDLK_ESCAPE && joinDialogOpen()) {
        closeJoinDialog();
        return true;
    }
    if (event.key.keysym.sym == SDLK_ESCAPE && hostDialogOpen()) {
        closeHostDialog();
        return true;
    }
    if (event.key.keysym.sym == SDLK_ESCAPE && controlsDialogOpen()) {
        closeControlsDialog();
        return true;
    }
    if (event.key.keysym.sym == SDLK_ESCAPE &&
        (menuBarState.closeRequest || ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopup))) {
        menuBarState.closeRequest = true;
        return true;
    }
    // While playing, the pointer belongs to the game, so a menu opened by its letter could not
    // be used.
    if ((event.key.keysym.mod & KMOD_ALT) != 0 && event.key.keysym.sym >= SDLK_a &&
        event.key.keysym.sym <= SDLK_z && menuBarState.loaded && !cursorClipped()) {
        requestMnemonic(menuBarState.menu, static_cast<char>(event.key.keysym.sym));
    }
    return false;
}

namespace {

constexpr const char* hintJoint = " \xC2\xB7 ";

// Dimmed text at the bar's right end, the parts joined, if it fits; false when it does not.
bool drawAtRightEnd(const char* const* parts, int count) {
    char text[sizeof MenuBarState::hint + sizeof MenuBarState::note];
    size_t length = 0;
    text[0] = '\0';
    for (int i = 0; i < count && length + 1 < sizeof text; ++i) {
        const int n = std::snprintf(text + length, sizeof text - length, "%s%s",
                                    i > 0 ? hintJoint : "", parts[i]);
        length = std::min(sizeof text - 1, length + static_cast<size_t>(std::max(n, 0)));
    }
    const float right =
        ImGui::GetWindowWidth() - ImGui::CalcTextSize(text).x - ImGui::GetStyle().ItemSpacing.x;
    // Never over the menus: a text too long for the room left is not shown.
    if (right <= ImGui::GetCursorPosX()) {
        return false;
    }
    ImGui::SetCursorPosX(right);
    // #999999 on the bar's #242424: a contrast of 5.4:1, above the 4.5:1 asked of small text,
    // and still dimmer than the menus' white.
    ImGui::TextColored(ImVec4(0.6f, 0.6f, 0.6f, 1.0f), "%s", text);
    return true;
}

// No hint to show, or a dialog over it: ESC closes an open dialog first, and the hint would say
// otherwise. Both the drawn bar and the undrawn one ask this, so they stay in step.
bool hintCovered() {
    return menuBarState.hint[0][0] == '\0' || joinDialogOpen() || controlsDialogOpen() ||
           hostDialogOpen();
}

// The note, or else the hint (not over a dialog): all of its parts when they fit side by side;
// or else its first part beside each other in turn; or else each part in turn, for a few seconds
// each, so a narrow window still shows the whole of it.
void drawRightEnd() {
    const MenuBarState& m = menuBarState;
    if (m.note[0] != '\0') {
        const char* note = m.note;
        drawAtRightEnd(&note, 1);
        return;
    }
    if (hintCovered()) {
        return;
    }
    const char* parts[menuBarHintParts];
    int count = 0;
    for (const char* part : m.hint) {
        if (part[0] != '\0') {
            parts[count++] = part;
        }
    }
    if (drawAtRightEnd(parts, count) || count == 1) {
        return;
    }
    constexpr int64_t secondsEach = 4;
    const int64_t frequency = std::max<int64_t>(queryPerformanceFrequency(), 1);
    const int64_t turn = queryPerformanceCounter() / frequency / secondsEach;
    if (count > 2) {
        const char* pair[2] = {parts[0], parts[1 + turn % (count - 1)]};
        if (drawAtRightEnd(pair, 2)) {
            return;
        }
    }
    drawAtRightEnd(&parts[turn % count], 1);
}

// The one thing of an undrawn bar that reaches the game: a hint of two parts or more, which
// shows them in turn by the clock when they do not fit side by side (drawRightEnd), and only the
// layout knows whether they fit. No other frame of the bar reads or posts anything without input.
bool hintMayTakeTurns() {
    const MenuBarState& m = menuBarState;
    if (m.note[0] != '\0' || hintCovered()) {
        return false;
    }
    int parts = 0;
    for (const char* part : m.hint) {
        parts += part[0] != '\0' ? 1 : 0;
    }
    return parts >= 2;
}

} // namespace

void drawMenuBar(Window* window, SDL_GLContext context) {
    Menu* menu = windowMenu(window);
    if (menu == nullptr || (context == nullptr && !hintMayTakeTurns())) {
        return;
    }
    if (!menuBarState.imguiReady) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr; // the game writes nothing to disk
        io.LogFilename = nullptr;
        ImGui::StyleColorsDark();
        narrowTheBlank(io.Fonts);
        ImGui_ImplSDL2_InitForOpenGL(sdlWindow(window), context);
        menuBarState.drawn = context != nullptr;
        if (menuBarState.drawn) {
            ImGui_ImplOpenGL2_Init();
        }
        menuBarState.imguiReady = true;
    }
    // While the players play, the mouse buttons turn the cycles: the bar must not take them.
    ImGuiIO& io = ImGui::GetIO();
    if (cursorClipped()) {
        io.ConfigFlags |= ImGuiConfigFlags_NoMouse;
    } else {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouse;
    }
    if (menuBarState.drawn) {
        ImGui_ImplOpenGL2_NewFrame();
    }
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (menuBarState.columns.size() != static_cast<size_t>(menu->count)) {
        menuBarState.columns.assign(static_cast<size_t>(menu->count), MenuColumnRow{});
        // A blank between columns: the widths are the font's, so the columns line up.
        layOutMenuColumns(menu->items, 0, menu->count, textWidth, ImGui::CalcTextSize("MM").x,
                          menuBarState.columns.data());
    }
    if (ImGui::BeginMainMenuBar()) {
        drawRows(*menu, window, 0, true);
        drawRightEnd();
        ImGui::EndMainMenuBar();
    }
    if (joinDialogOpen()) {
        drawJoinDialog(window);
    }
    if (hostDialogOpen()) {
        drawHostDialog();
    }
    if (controlsDialogOpen()) {
        drawControlsDialog();
    }
    menuBarState.closeRequest = false;
    ImGui::Render();
    // The backend saves and restores the GL state it touches, so the views' state is kept.
    if (menuBarState.drawn) {
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    }
}

void setMenuBarNote(const char* text) {
    std::snprintf(menuBarState.note, sizeof menuBarState.note, "%s", text != nullptr ? text : "");
}

const char* menuBarNote() {
    return menuBarState.note;
}

void setMenuBarHint(const char* text, const char* more, const char* evenMore) {
    const char* parts[menuBarHintParts] = {text, more, evenMore};
    for (int i = 0; i < menuBarHintParts; ++i) {
        const char* part = parts[i] != nullptr && text != nullptr ? parts[i] : "";
        std::snprintf(menuBarState.hint[i], sizeof menuBarState.hint[i], "%s", part);
    }
}

const char* menuBarHint(int part) {
    return menuBarState.hint[part >= 0 && part < menuBarHintParts ? part : 0];
}

void shutdownMenuBar() {
    if (!menuBarState.imguiReady) {
        return;
    }
    if (menuBarState.drawn) {
        ImGui_ImplOpenGL2_Shutdown();
    }
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    menuBarState.imguiReady = false;
}

} // namespace platform
