#include "platform/menu.h"

#include <SDL.h>
#include <imgui.h>

#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/controls.h"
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
    int openRequest = -1;               // a top-level popup asked for by its Alt+letter, by row
    bool closeRequest = false;          // ESC while a menu is open closes it at the next frame
    std::vector<MenuColumnRow> columns; // per row, laid out with the first frame's font
    char note[160] = {};                // dimmed at the bar's right end; empty for none
    char hint[2][96] = {};              // shown there instead while there is no note
    bool joinOpen = false;              // the join dialog shows
    bool joinAnswered = false;          // Join was pressed, the texts not yet taken
    uint32_t joinCommand = 0;
    char joinAddress[128] = {};
    char joinCode[64] = {};
    bool controlsOpen = false;   // the controls dialog shows
    int capturing = -1;          // the action whose key is being asked for; -1 for none
    char controlsNote[320] = {}; // what the last change did, or why a key was refused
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

// A binding changed in the dialog is in force at once and kept in the player's file.
void changeControls(const Controls& next) {
    menuBarState.capturing = -1;
    if (sameControls(next, controls)) {
        return;
    }
    controls = next;
    std::string why;
    if (saveControls(controls, why)) {
        std::snprintf(menuBarState.controlsNote, sizeof menuBarState.controlsNote, "Kept in %s",
                      controlsPath().c_str());
    } else {
        std::snprintf(menuBarState.controlsNote, sizeof menuBarState.controlsNote,
                      "In force until the game ends, not kept: %s", why.c_str());
        std::fprintf(stderr, "lightcycle: the controls are not kept: %s\n", why.c_str());
    }
}

void captureKey(SDL_Scancode scancode) {
    if (scancode == SDL_SCANCODE_ESCAPE) {
        menuBarState.capturing = -1;
        menuBarState.controlsNote[0] = '\0';
        return;
    }
    if (!bindableScancode(scancode)) {
        std::snprintf(menuBarState.controlsNote, sizeof menuBarState.controlsNote, "%s",
                      scancode == SDL_SCANCODE_F1 || scancode == SDL_SCANCODE_F11
                          ? "F1 and F11 are the game's own keys: press another"
                          : "That key cannot be kept: press another");
        return;
    }
    Controls next = controls;
    next.scancode[menuBarState.capturing] = scancode;
    menuBarState.controlsNote[0] = '\0';
    changeControls(next);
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

bool feedMenuBarEvent(const SDL_Event& event) {
    if (!menuBarState.imguiReady) {
        return false;
    }
    // A key asked for by the controls dialog is the dialog's alone: no menu, pause or quit.
    if (event.type == SDL_KEYDOWN && menuBarState.controlsOpen && menuBarState.capturing >= 0) {
        if (event.key.repeat == 0) {
            captureKey(event.key.keysym.scancode);
        }
        return true;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type != SDL_KEYDOWN) {
        return false;
    }
    // ESC closes a dialog first, then an open menu, as on any desktop; not the pause.
    if (event.key.keysym.sym == SDLK_ESCAPE && menuBarState.joinOpen) {
        menuBarState.joinOpen = false;
        return true;
    }
    if (event.key.keysym.sym == SDLK_ESCAPE && menuBarState.controlsOpen) {
        menuBarState.controlsOpen = false;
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

// Drawn over the views while open; the bar's own ImGui frame holds it.
void drawJoinDialog(Window* window) {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(view->Pos.x + view->Size.x * 0.5f, view->Pos.y + view->Size.y * 0.4f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Join a Game", &menuBarState.joinOpen,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        ImGui::TextUnformatted("The host's address and the code it shows:");
        if (ImGui::IsWindowAppearing()) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("address", menuBarState.joinAddress, sizeof menuBarState.joinAddress);
        ImGui::InputText("code", menuBarState.joinCode, sizeof menuBarState.joinCode,
                         ImGuiInputTextFlags_CharsUppercase);
        if (ImGui::Button("Join")) {
            menuBarState.joinOpen = false;
            menuBarState.joinAnswered = true;
            postMessage(window, MessageId::command, menuBarState.joinCommand, 0);
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) {
            menuBarState.joinOpen = false;
        }
    }
    ImGui::End();
}

constexpr const char* hintJoint = " \xC2\xB7 ";

// Dimmed text at the bar's right end, with more after it when more is not null, if it fits;
// false when it does not.
bool drawAtRightEnd(const char* text, const char* more) {
    float width = ImGui::CalcTextSize(text).x;
    if (more != nullptr) {
        width += ImGui::CalcTextSize(hintJoint).x + ImGui::CalcTextSize(more).x;
    }
    const float right = ImGui::GetWindowWidth() - width - ImGui::GetStyle().ItemSpacing.x;
    // Never over the menus: a text too long for the room left is not shown.
    if (right <= ImGui::GetCursorPosX()) {
        return false;
    }
    ImGui::SetCursorPosX(right);
    if (more != nullptr) {
        ImGui::TextDisabled("%s%s%s", text, hintJoint, more);
    } else {
        ImGui::TextDisabled("%s", text);
    }
    return true;
}

// The note, or else the hint (not over a dialog): both of its parts when they fit side by side, or
// else each in turn for a few seconds, so a narrow window still shows the whole of it.
void drawRightEnd() {
    const MenuBarState& m = menuBarState;
    if (m.note[0] != '\0') {
        drawAtRightEnd(m.note, nullptr);
        return;
    }
    // ESC closes an open dialog first: the hint would say otherwise.
    if (m.hint[0][0] == '\0' || m.joinOpen || m.controlsOpen) {
        return;
    }
    if (m.hint[1][0] == '\0') {
        drawAtRightEnd(m.hint[0], nullptr);
        return;
    }
    if (drawAtRightEnd(m.hint[0], m.hint[1])) {
        return;
    }
    constexpr int64_t secondsEach = 4;
    const int64_t frequency = std::max<int64_t>(queryPerformanceFrequency(), 1);
    const int64_t turn = queryPerformanceCounter() / frequency / secondsEach;
    drawAtRightEnd(m.hint[turn % 2 == 0 ? 0 : 1], nullptr);
}

// Each player's actions in rows: the action, its key (a button: click it, then press a key),
// and the button that does it too.
void drawControlsDialog() {
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(view->Pos.x + view->Size.x * 0.5f, view->Pos.y + view->Size.y * 0.5f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Controls", &menuBarState.controlsOpen,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        ImGui::TextUnformatted("Click a key, then press a key to change it.");
        const float keyColumn = ImGui::CalcTextSize("camera rightMM").x;
        const float keyWidth = ImGui::CalcTextSize("press a key...MM").x;
        char name[64], label[96];
        for (int p = 0; p < 2; ++p) {
            ImGui::Separator();
            ImGui::TextUnformatted(p == 0 ? "Player 1 (upper view)" : "Player 2 (lower view)");
            for (int a = 0; a < actionCount; ++a) {
                const ActionInfo& info = actionInfo(actionAt(a));
                if (info.player != p) {
                    continue;
                }
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(info.label);
                ImGui::SameLine(keyColumn);
                if (menuBarState.capturing == a) {
                    std::snprintf(name, sizeof name, "press a key...");
                } else {
                    scancodeShownName(controls.scancode[a], name, sizeof name);
                }
                std::snprintf(label, sizeof label, "%s##key%d", name, a);
                if (ImGui::Button(label, ImVec2(keyWidth, 0))) {
                    menuBarState.capturing = a;
                    menuBarState.controlsNote[0] = '\0';
                }
                if (info.alsoBy != nullptr) {
                    ImGui::SameLine();
                    ImGui::TextDisabled("or %s", info.alsoBy);
                }
            }
        }
        ImGui::Separator();
        if (menuBarState.capturing >= 0) {
            const ActionInfo& info = actionInfo(actionAt(menuBarState.capturing));
            ImGui::AlignTextToFramePadding();
            ImGui::Text("Player %d's %s: press a key (ESC: leave it)", info.player + 1, info.label);
            ImGui::SameLine();
            if (ImGui::Button("No Key")) {
                Controls next = controls;
                next.scancode[menuBarState.capturing] = 0;
                changeControls(next);
            }
        }
        Clash clashes[actionCount];
        const int clashCount = findClashes(controls, clashes);
        for (int c = 0; c < clashCount; ++c) {
            const ActionInfo& first = actionInfo(actionAt(clashes[c].first));
            const ActionInfo& second = actionInfo(actionAt(clashes[c].second));
            scancodeShownName(controls.scancode[clashes[c].first], name, sizeof name);
            ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f),
                               "Clash: %s is both player %d's %s and player %d's %s", name,
                               first.player + 1, first.label, second.player + 1, second.label);
        }
        if (menuBarState.controlsNote[0] != '\0') {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + keyColumn + keyWidth * 2.5f);
            ImGui::TextUnformatted(menuBarState.controlsNote);
            ImGui::PopTextWrapPos();
        }
        if (ImGui::Button("Reset to Defaults")) {
            changeControls(defaultControls());
        }
        ImGui::SameLine();
        if (ImGui::Button("Close")) {
            menuBarState.controlsOpen = false;
        }
    }
    ImGui::End();
    if (!menuBarState.controlsOpen) {
        menuBarState.capturing = -1;
    }
}

// The one thing of an undrawn bar that reaches the game: a hint of two parts, which shows them
// in turn by the clock when they do not fit side by side (drawRightEnd), and only the layout
// knows whether they fit. No other frame of the bar reads or posts anything without input.
bool hintMayTakeTurns() {
    const MenuBarState& m = menuBarState;
    return m.note[0] == '\0' && m.hint[0][0] != '\0' && m.hint[1][0] != '\0' && !m.joinOpen &&
           !m.controlsOpen;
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
    if (menuBarState.joinOpen) {
        drawJoinDialog(window);
    }
    if (menuBarState.controlsOpen) {
        drawControlsDialog();
    }
    menuBarState.closeRequest = false;
    ImGui::Render();
    // The backend saves and restores the GL state it touches, so the views' state is kept.
    if (menuBarState.drawn) {
        ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    }
}

void openJoinDialog(uint32_t answerCommand) {
    menuBarState.joinOpen = true;
    menuBarState.joinCommand = answerCommand;
}

bool joinDialogOpen() {
    return menuBarState.joinOpen;
}

void openControlsDialog() {
    menuBarState.controlsOpen = true;
    menuBarState.capturing = -1;
    menuBarState.controlsNote[0] = '\0';
}

bool controlsDialogOpen() {
    return menuBarState.controlsOpen;
}

bool takeJoinDialogAnswer(char (&address)[128], char (&code)[64]) {
    if (!menuBarState.joinAnswered) {
        return false;
    }
    menuBarState.joinAnswered = false;
    std::snprintf(address, sizeof address, "%s", menuBarState.joinAddress);
    std::snprintf(code, sizeof code, "%s", menuBarState.joinCode);
    return true;
}

void setMenuBarNote(const char* text) {
    std::snprintf(menuBarState.note, sizeof menuBarState.note, "%s", text != nullptr ? text : "");
}

const char* menuBarNote() {
    return menuBarState.note;
}

void setMenuBarHint(const char* text, const char* more) {
    std::snprintf(menuBarState.hint[0], sizeof menuBarState.hint[0], "%s",
                  text != nullptr ? text : "");
    std::snprintf(menuBarState.hint[1], sizeof menuBarState.hint[1], "%s",
                  more != nullptr && text != nullptr ? more : "");
}

const char* menuBarHint(int part) {
    return menuBarState.hint[part == 0 ? 0 : 1];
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
