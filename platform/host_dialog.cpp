/*
 * Keeps the dialog's texts and open flag in one static state that the functions here share.
 * openHostDialog fills it, drawHostDialog builds the window from it each frame, and the close box,
 * the Close button or closeHostDialog clears the flag. Drawing does not test the flag, so callers
 * must ask hostDialogOpen first.
 */
#include "platform/host_dialog.h"

#include <imgui.h>

#include <cstdio>

namespace platform {

namespace {

// Program start: closed.
struct HostDialogState {
    bool open = false;
    bool copied = false; // the line went to the clipboard since the dialog opened
    char code[32] = {};
    char line[160] = {};
    char reach[320] = {};
};
HostDialogState hostDialogState;

constexpr float codeScale = 2.5f; // the code is read aloud or copied by hand: large

} // namespace

void drawHostDialog() {
    HostDialogState& d = hostDialogState;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // Centred halfway across and 40% down the view, but only on appearing, so that the player can
    // drag it afterwards.
    ImGui::SetNextWindowPos(
        ImVec2(view->Pos.x + view->Size.x * 0.5f, view->Pos.y + view->Size.y * 0.4f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(view->Size.x * 0.95f, FLT_MAX));
    if (ImGui::Begin("Host a Game", &d.open,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        ImGui::TextUnformatted("Waiting for a player. The join code:");
        ImGui::SetWindowFontScale(codeScale);
        ImGui::TextUnformatted(d.code);
        ImGui::SetWindowFontScale(1.0f);
        ImGui::TextUnformatted("The other player runs, or pastes into Network > Join a Game...:");
        // Wraps long texts that would otherwise widen the auto-sized window: in a view 1000 wide,
        // at 900, within the 950 limit above.
        ImGui::PushTextWrapPos(view->Size.x * 0.9f);
        ImGui::TextUnformatted(d.line);
        ImGui::TextUnformatted(d.reach);
        ImGui::PopTextWrapPos();
        if (ImGui::Button("Copy the line")) {
            ImGui::SetClipboardText(d.line);
            d.copied = true;
        }
        ImGui::SameLine();
        if (ImGui::Button("Close")) {
            d.open = false;
        }
        if (d.copied) {
            ImGui::SameLine();
            ImGui::TextUnformatted("copied");
        }
    }
    // Needed even when Begin returns false, so it stands outside the if.
    ImGui::End();
}

void openHostDialog(const char* code, const char* line, const char* reach) {
    HostDialogState& d = hostDialogState;
    d.open = true;
    d.copied = false;
    // Longer texts are cut, still terminated: line keeps at most 159 characters.
    std::snprintf(d.code, sizeof d.code, "%s", code);
    std::snprintf(d.line, sizeof d.line, "%s", line);
    std::snprintf(d.reach, sizeof d.reach, "%s", reach);
}

bool hostDialogOpen() {
    return hostDialogState.open;
}

void closeHostDialog() {
    hostDialogState.open = false;
}

} // namespace platform
