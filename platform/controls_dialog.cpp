#include "platform/controls_dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <cstdio>
#include <string>

#include "platform/controls.h"

namespace platform {

namespace {

// Program start: closed, asking for no key.
struct ControlsDialogState {
    bool open = false;        // the dialog shows
    int capturing = -1;       // the action whose key is being asked for; -1 for none
    char note[320] = {};      // what the last change did, or why a key was refused
    int32_t answeredHeld = 0; // the key that answered, until it is released; 0 for none
};
ControlsDialogState controlsDialogState;

// A binding changed in the dialog is in force at once and kept in the player's file.
void changeControls(const Controls& next) {
    ControlsDialogState& d = controlsDialogState;
    d.capturing = -1;
    if (sameControls(next, controls)) {
        return;
    }
    controls = next;
    std::string why;
    if (saveControls(controls, why)) {
        std::snprintf(d.note, sizeof d.note, "Kept in %s", controlsPath().c_str());
    } else {
        std::snprintf(d.note, sizeof d.note, "In force until the game ends, not kept: %s",
                      why.c_str());
        std::fprintf(stderr, "lightcycle: the controls are not kept: %s\n", why.c_str());
    }
}

void captureKey(SDL_Scancode scancode) {
    ControlsDialogState& d = controlsDialogState;
    if (scancode == SDL_SCANCODE_ESCAPE) {
        d.capturing = -1;
        d.note[0] = '\0';
        return;
    }
    if (!bindableScancode(scancode)) {
        std::snprintf(d.note, sizeof d.note, "%s",
                      scancode == SDL_SCANCODE_F1 || scancode == SDL_SCANCODE_F11
                          ? "F1 and F11 are the game's own keys: press another"
                          : "That key cannot be kept: press another");
        return;
    }
    Controls next = controls;
    next.scancode[d.capturing] = scancode;
    d.note[0] = '\0';
    changeControls(next);
}

} // namespace

bool controlsDialogTakesKey(bool pressed, int32_t scancode, bool repeat) {
    ControlsDialogState& d = controlsDialogState;
    // The key that answered stays the dialog's until released, and so does every key pressed
    // with it: Alt+F binds Left Alt and opens no File menu.
    if (d.answeredHeld != 0 && pressed && !repeat && scancode == d.answeredHeld) {
        d.answeredHeld = 0; // its release went elsewhere (the window lost the keyboard)
    }
    if (d.answeredHeld != 0) {
        if (!pressed && scancode == d.answeredHeld) {
            d.answeredHeld = 0;
        }
        return true;
    }
    // A key asked for by the dialog is the dialog's alone: no menu, pause or quit.
    if (!pressed || !d.open || d.capturing < 0) {
        return false;
    }
    if (!repeat) {
        captureKey(static_cast<SDL_Scancode>(scancode));
        if (d.capturing < 0) {
            d.answeredHeld = scancode;
        }
    }
    return true;
}

void askControlsDialogKey(int action) {
    controlsDialogState.capturing = action;
    controlsDialogState.note[0] = '\0';
}

// Each player's actions in rows: the action, its key (a button: click it, then press a key),
// and the button that does it too.
void drawControlsDialog() {
    ControlsDialogState& d = controlsDialogState;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(
        ImVec2(view->Pos.x + view->Size.x * 0.5f, view->Pos.y + view->Size.y * 0.5f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Controls", &d.open,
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
                if (d.capturing == a) {
                    std::snprintf(name, sizeof name, "press a key...");
                } else {
                    scancodeShownName(controls.scancode[a], name, sizeof name);
                }
                std::snprintf(label, sizeof label, "%s##key%d", name, a);
                if (ImGui::Button(label, ImVec2(keyWidth, 0))) {
                    askControlsDialogKey(a);
                }
                if (info.alsoBy != nullptr) {
                    ImGui::SameLine();
                    ImGui::TextDisabled("or %s", info.alsoBy);
                }
            }
        }
        ImGui::Separator();
        if (d.capturing >= 0) {
            const ActionInfo& info = actionInfo(actionAt(d.capturing));
            ImGui::AlignTextToFramePadding();
            ImGui::Text("Player %d's %s: press a key (ESC: leave it)", info.player + 1, info.label);
            ImGui::SameLine();
            if (ImGui::Button("No Key")) {
                Controls next = controls;
                next.scancode[d.capturing] = 0;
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
        if (d.note[0] != '\0') {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + keyColumn + keyWidth * 2.5f);
            ImGui::TextUnformatted(d.note);
            ImGui::PopTextWrapPos();
        }
        if (ImGui::Button("Reset to Defaults")) {
            changeControls(defaultControls());
        }
        ImGui::SameLine();
        if (ImGui::Button("Close")) {
            d.open = false;
        }
    }
    ImGui::End();
    if (!d.open) {
        d.capturing = -1;
    }
}

void openControlsDialog() {
    controlsDialogState.open = true;
    controlsDialogState.capturing = -1;
    controlsDialogState.note[0] = '\0';
    controlsDialogState.answeredHeld = 0;
}

bool controlsDialogOpen() {
    return controlsDialogState.open;
}

void closeControlsDialog() {
    controlsDialogState.open = false;
}

} // namespace platform
