/*
 * Draws the dialog and keeps its state in one static object between frames, so typed texts are
 * still there at the next opening. Opening stores a command number; Join closes the dialog, marks
 * an answer as waiting and posts that number, after which the texts can be taken once. Cancel and
 * closeJoinDialog only clear the open flag, so they yield no answer.
 */
#include "platform/join_dialog.h"

#include <imgui.h>

#include <cstdio>

namespace platform {

namespace {

// Program start: closed, nothing typed.
struct JoinDialogState {
    bool open = false;     // the dialog shows
    bool answered = false; // Join was pressed, the texts not yet taken
    uint32_t command = 0;
    char address[128] = {};
    char code[64] = {};
};
JoinDialogState joinDialogState;

} // namespace

void drawJoinDialog(Window* window) {
    JoinDialogState& d = joinDialogState;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    // Places the dialog's centre, not its corner: a 640 x 480 view at the origin gives (320, 192).
    ImGui::SetNextWindowPos(
        ImVec2(view->Pos.x + view->Size.x * 0.5f, view->Pos.y + view->Size.y * 0.4f),
        ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Join a Game", &d.open,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
        ImGui::TextUnformatted("The host's address and the code it shows:");
        if (ImGui::IsWindowAppearing()) {
            // Focus goes to the next widget, so this has to come before the address field.
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("address", d.address, sizeof d.address);
        ImGui::InputText("code", d.code, sizeof d.code, ImGuiInputTextFlags_CharsUppercase);
        if (ImGui::Button("Join")) {
            d.open = false;
            d.answered = true;
            postMessage(window, MessageId::command, d.command, 0);
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) {
            d.open = false;
        }
    }
    // Dear ImGui wants End after every Begin, even one that returned false.
    ImGui::End();
}

void openJoinDialog(uint32_t answerCommand) {
    joinDialogState.open = true;
    joinDialogState.command = answerCommand;
}

bool joinDialogOpen() {
    return joinDialogState.open;
}

void closeJoinDialog() {
    joinDialogState.open = false;
}

bool takeJoinDialogAnswer(char (&address)[128], char (&code)[64]) {
    if (!joinDialogState.answered) {
        return false;
    }
    joinDialogState.answered = false;
    std::snprintf(address, sizeof address, "%s", joinDialogState.address);
    std::snprintf(code, sizeof code, "%s", joinDialogState.code);
    return true;
}

} // namespace platform
